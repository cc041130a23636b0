# What `cmake --install` puts in place: the header, the plug-in with a
# versioned SONAME, the tgaiff tool, a pkg-config file and a CMake package
# with the imported target tgaiff::tgaiff.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The six entry points are the whole interface; the SONAME changes with the major version.
set_target_properties(tgaiff PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
# Consumers of the installed library find the header in the installed tree.
set_property(TARGET tgaiff PROPERTY INTERFACE_INCLUDE_DIRECTORIES
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

install(TARGETS tgaiff EXPORT tgaiffTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/tgaiff.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(TARGET tgaiff_tool)
    install(TARGETS tgaiff_tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

set(TGAIFF_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tgaiff)
install(EXPORT tgaiffTargets NAMESPACE tgaiff:: DESTINATION ${TGAIFF_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/tgaiffConfig.cmake.in
    ${PROJECT_BINARY_DIR}/tgaiffConfig.cmake INSTALL_DESTINATION ${TGAIFF_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tgaiffConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/tgaiffConfig.cmake ${PROJECT_BINARY_DIR}/tgaiffConfigVersion.cmake
    DESTINATION ${TGAIFF_CMAKE_DIR})

# The pkg-config file finds its prefix from where it lies, so the tree can be
# installed under any --prefix.
set(TGAIFF_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    set(TGAIFF_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
    file(RELATIVE_PATH TGAIFF_PC_UP ${CMAKE_INSTALL_PREFIX}/${TGAIFF_PC_DIR} ${CMAKE_INSTALL_PREFIX})
    set(TGAIFF_PC_PREFIX "\${pcfiledir}/${TGAIFF_PC_UP}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/tgaiff.pc.in ${PROJECT_BINARY_DIR}/tgaiff.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tgaiff.pc DESTINATION ${TGAIFF_PC_DIR})
