# What `cmake --install` puts in place: the header, the plug-in with a
# versioned SONAME, the tgaiff tool with its manual page, a pkg-config file
# and a CMake package with the imported target tgaiff::tgaiff. Each file
# belongs to one component, which the packages follow: runtime (the plug-in
# itself), development (what a host is built with), tool, and python (the
# Python package).
include(CMakePackageConfigHelpers)

# The six entry points are the whole interface; the SONAME changes with the major version.
set_target_properties(tgaiff PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
# Consumers of the installed library find the header in the installed tree.
set_property(TARGET tgaiff PROPERTY INTERFACE_INCLUDE_DIRECTORIES
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

install(TARGETS tgaiff EXPORT tgaiffTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
install(FILES ${PROJECT_SOURCE_DIR}/include/tgaiff.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
if(TARGET tgaiff_tool)
    install(TARGETS tgaiff_tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
    if(NOT WIN32)
        install(FILES ${TGAIFF_MANUAL_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tool)
    endif()
endif()

if(WIN32)
    # A Windows host built with another toolchain links the DLL by its
    # module-definition file, or by an import library in the Microsoft format
    # made from it, beside MinGW's libtgaiff.dll.a.
    install(FILES ${PROJECT_BINARY_DIR}/tgaiff.def DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
    find_program(TGAIFF_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 ${TGAIFF_MINGW_TRIPLET}-dlltool
        DOC "makes tgaiff.lib from tgaiff.def")
    if(TGAIFF_DLLTOOL)
        if(CMAKE_SIZEOF_VOID_P EQUAL 8)
            set(TGAIFF_DLLTOOL_MACHINE i386:x86-64)
        else()
            set(TGAIFF_DLLTOOL_MACHINE i386)
        endif()
        add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/tgaiff.lib
            COMMAND ${TGAIFF_DLLTOOL} -m ${TGAIFF_DLLTOOL_MACHINE} -D tgaiff.dll -d ${PROJECT_BINARY_DIR}/tgaiff.def
                    -l ${PROJECT_BINARY_DIR}/tgaiff.lib
            DEPENDS ${PROJECT_BINARY_DIR}/tgaiff.def
            COMMENT "Making the import library tgaiff.lib from tgaiff.def")
        add_custom_target(tgaiff_import_library ALL DEPENDS ${PROJECT_BINARY_DIR}/tgaiff.lib)
        install(FILES ${PROJECT_BINARY_DIR}/tgaiff.lib DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
    else()
        message(STATUS "no dlltool found: the package has no tgaiff.lib (README: making it with lib.exe)")
    endif()
endif()

set(TGAIFF_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tgaiff)
install(EXPORT tgaiffTargets NAMESPACE tgaiff:: DESTINATION ${TGAIFF_CMAKE_DIR} COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/tgaiffConfig.cmake.in
    ${PROJECT_BINARY_DIR}/tgaiffConfig.cmake INSTALL_DESTINATION ${TGAIFF_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tgaiffConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/tgaiffConfig.cmake ${PROJECT_BINARY_DIR}/tgaiffConfigVersion.cmake
    DESTINATION ${TGAIFF_CMAKE_DIR} COMPONENT development)

# The pkg-config file names the prefix the tree is installed under, plainly,
# so that pkg-config recognises the system's folders and leaves them out of
# the flags (`-ltgaiff` alone under /usr). The prefix is known only at install
# time (cmake --install --prefix, CPack's staging), so the file is finished then.
set(TGAIFF_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
foreach(folder IN ITEMS INCLUDEDIR LIBDIR)
    if(IS_ABSOLUTE "${CMAKE_INSTALL_${folder}}")
        set(TGAIFF_PC_${folder} "${CMAKE_INSTALL_${folder}}")
    else()
        set(TGAIFF_PC_${folder} "\${prefix}/${CMAKE_INSTALL_${folder}}")
    endif()
endforeach()
set(TGAIFF_PC_PREFIX "@CMAKE_INSTALL_PREFIX@")
configure_file(${CMAKE_CURRENT_LIST_DIR}/tgaiff.pc.in ${PROJECT_BINARY_DIR}/tgaiff.pc.in @ONLY)
install(CODE "configure_file(\"${PROJECT_BINARY_DIR}/tgaiff.pc.in\" \"${PROJECT_BINARY_DIR}/tgaiff.pc\" @ONLY)"
    COMPONENT development)
install(FILES ${PROJECT_BINARY_DIR}/tgaiff.pc DESTINATION ${TGAIFF_PC_DIR} COMPONENT development)

# The Python package, pure Python, component python: on Windows in bin/ beside the DLL, where the
# package looks for the library first; elsewhere in a folder that the system's python3 reads, from
# which it takes the library by its SONAME. Debian's python3 reads lib/python3/dist-packages under /usr
# only (the Debian package's folder); for any other prefix the folder is the one it reads below its
# local prefix, /usr/local (lib/python3.X/dist-packages), as its sysconfig names it.
if(WIN32)
    set(TGAIFF_PYTHON_DEFAULT_DIR ${CMAKE_INSTALL_BINDIR})
elseif(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(TGAIFF_PYTHON_DEFAULT_DIR lib/python3/dist-packages)
else()
    set(TGAIFF_PYTHON_DEFAULT_DIR lib/python3/dist-packages)
    if(EXISTS /usr/bin/python3)
        execute_process(COMMAND /usr/bin/python3 -c
                "import os, sysconfig; print(os.path.relpath(sysconfig.get_path('purelib'), sysconfig.get_path('data')))"
            OUTPUT_VARIABLE TGAIFF_PYTHON_LOCAL_DIR OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE TGAIFF_PYTHON_RESULT)
        # A relative folder below the prefix, or the plain default.
        if(TGAIFF_PYTHON_RESULT EQUAL 0 AND TGAIFF_PYTHON_LOCAL_DIR MATCHES "^lib/python3[^/]*/[a-z-]+-packages$")
            set(TGAIFF_PYTHON_DEFAULT_DIR ${TGAIFF_PYTHON_LOCAL_DIR})
        endif()
    endif()
endif()
set(TGAIFF_PYTHON_INSTALL_DIR ${TGAIFF_PYTHON_DEFAULT_DIR} CACHE STRING "where the Python package tgaiff is installed")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/python/tgaiff DESTINATION ${TGAIFF_PYTHON_INSTALL_DIR} COMPONENT python
    FILES_MATCHING PATTERN "*.py" PATTERN "__pycache__" EXCLUDE)
