# Packages made with CPack from an installed build: `cpack -G DEB` in a
# Release build configured with CMAKE_INSTALL_PREFIX=/usr gives four Debian
# packages, one per install component; `cpack -G ZIP` in a Windows build gives
# one zip with everything a Windows host developer needs. scripts/package.sh
# makes both.
set(CPACK_PACKAGE_NAME tgaiff)
set(CPACK_PACKAGE_VENDOR "tgaiff")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Each Debian package has its summary of its own, the first line of its
# description below; the zip's is this one.
if(WIN32)
    set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "TGA image-file plug-in: reads and writes TGA files line by line")
endif()
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_CONTACT "tgaiff maintainers <maintainers@tgaiff.invalid>")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)

set(CPACK_COMPONENTS_ALL runtime development tool python)
set(CPACK_COMPONENT_RUNTIME_DISPLAY_NAME "Plug-in")
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
    "The tgaiff plug-in: a shared library whose six entry points read and write TGA images one line at a time.")
set(CPACK_COMPONENT_DEVELOPMENT_DISPLAY_NAME "Development files")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
    "What a host is built with: the header tgaiff.h, the library link, a pkg-config file and a CMake package.")
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS runtime)
set(CPACK_COMPONENT_TOOL_DISPLAY_NAME "tgaiff tool")
set(CPACK_COMPONENT_TOOL_DESCRIPTION
    "The tgaiff command: information on, checks of and conversions of TGA files (PNG, Netpbm) through the plug-in.")
set(CPACK_COMPONENT_TOOL_DEPENDS runtime)
set(CPACK_COMPONENT_PYTHON_DISPLAY_NAME "Python package")
set(CPACK_COMPONENT_PYTHON_DESCRIPTION
    "The Python package tgaiff: TGA images as numpy arrays through the plug-in, a Pillow plug-in and dask arrays.")
set(CPACK_COMPONENT_PYTHON_DEPENDS runtime)

# Debian: libtgaiff0 (the library, named by its SONAME as Debian names
# library packages), libtgaiff-dev, tgaiff and python3-tgaiff. Dependencies on the system's
# libraries are computed from the binaries; the tool loads the plug-in at run
# time, which no tool can see, so that dependency is stated.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://tgaiff.invalid/")
set(TGAIFF_DEB_EXACT "libtgaiff${PROJECT_VERSION_MAJOR} (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libtgaiff${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# A shlibs file, so that packages built against the library depend on it, and the ldconfig trigger.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# The loader's cache is refreshed by dpkg's ldconfig trigger. CPack writes
# maintainer scripts that call ldconfig unless the extra control files name a
# postinst and a postrm; naming them without making them (CPack copies only
# the files that exist) leaves the package without scripts.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_LIST_DIR}/debian/triggers ${PROJECT_BINARY_DIR}/no-maintainer-scripts/postinst
    ${PROJECT_BINARY_DIR}/no-maintainer-scripts/postrm)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libtgaiff-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${TGAIFF_DEB_EXACT}")
set(CPACK_DEBIAN_TOOL_PACKAGE_NAME tgaiff)
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_TOOL_PACKAGE_DEPENDS "${TGAIFF_DEB_EXACT}")
# The Python package is pure Python, for every architecture; numpy and cffi
# are what it imports, Pillow and dask what its optional modules import.
set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-tgaiff)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "${TGAIFF_DEB_EXACT}, python3:any, python3-numpy, python3-cffi")
set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS "python3-pil, python3-dask, python3-distributed")
# A summary line each, then what sets the package apart from the others.
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "TGA image-file plug-in (shared library)
The tgaiff plug-in reads and writes TGA (Truevision Targa) images one line
at a time through six plain C entry points, in a host application's own
pixel layout. This package holds the shared library that hosts load.")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "TGA image-file plug-in (development files)
What a host application of the tgaiff plug-in is built with: the C header
tgaiff.h, the link to the shared library, a pkg-config file and a CMake
package with the imported target tgaiff::tgaiff.")
set(CPACK_DEBIAN_TOOL_DESCRIPTION "command-line tool for TGA files through the tgaiff plug-in
The tgaiff command describes and checks TGA images and converts them to and
from PNG and Netpbm, one file or many at once, reading and writing every TGA
file through the tgaiff plug-in.")
set(CPACK_DEBIAN_PYTHON_DESCRIPTION "Python package for TGA images through the tgaiff plug-in
The Python package tgaiff reads and writes TGA images as numpy arrays
through the tgaiff plug-in, many rows a call, from paths, file objects and
bytes; a Pillow plug-in that reads and writes TGA files for Pillow; and dask
arrays of images and sets of images larger than one process.")

# Every Debian package carries the licence and a changelog in its
# documentation folder, as Debian requires of each package.
if(NOT WIN32)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
    find_program(TGAIFF_GZIP gzip REQUIRED)
    add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/debian/changelog.gz
        COMMAND ${TGAIFF_GZIP} -9 -n -c ${PROJECT_BINARY_DIR}/debian/changelog > ${PROJECT_BINARY_DIR}/debian/changelog.gz
        DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog)
    add_custom_target(tgaiff_debian_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog.gz)
    foreach(component IN ITEMS RUNTIME DEVELOPMENT TOOL PYTHON)
        string(TOLOWER ${component} install_component)
        install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_${component}_PACKAGE_NAME}
            COMPONENT ${install_component})
    endforeach()
endif()

# Windows: one zip, the DLL and the tool in bin/, the import libraries and the
# module-definition file in lib/, the header in include/.
if(WIN32)
    set(CPACK_GENERATOR ZIP)
else()
    set(CPACK_GENERATOR DEB)
    if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
        message(STATUS "Debian packages want CMAKE_INSTALL_PREFIX=/usr (the multiarch library folder); "
                       "this build installs into ${CMAKE_INSTALL_PREFIX}")
    endif()
    set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
endif()

include(CPack)
