# Installation and package export: `cmake --install` puts the plug-in, the platform layer, their
# public headers (under include/ffsearch, keeping the source folders), a CMake package and two
# pkg-config files, the documents, the library schemas, the demo library and the reference host
# into the prefix. Both package files are relocatable.
#   component platform: ffsearch::platform, ffsearch-platform.pc  the platform layer alone: what a
#                       host links that opens the plug-in with dlopen (no other package needed)
#   component ffsearch: ffsearch::ffsearch, ffsearch.pc  the plug-in with the platform layer: what a
#                       host links that calls the providers' constructors directly
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(FFS_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/ffsearch)
set(FFS_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/ffsearch)
set(FFS_INSTALL_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/ffsearch)
set(FFS_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/ffsearch)
set(FFS_LICENSE "Apache-2.0")

# The same names in the build tree, so that a project can add this one as a subdirectory.
add_library(ffsearch::platform ALIAS ffsearch_platform)
add_library(ffsearch::ffsearch ALIAS ffsearch)
set_target_properties(ffsearch_platform PROPERTIES EXPORT_NAME platform)

# Compatibility: from 1.0 on, the releases of one major version keep the binary interface, and the
# SONAME is libffsearch.so.MAJOR; in 0.x only the releases of one minor version do, and the SONAME
# is libffsearch.so.0.MINOR. The package version check (below) follows the same rule.
if(PROJECT_VERSION_MAJOR EQUAL 0)
  set(FFS_SOVERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
  set(FFS_COMPATIBILITY SameMinorVersion)
else()
  set(FFS_SOVERSION ${PROJECT_VERSION_MAJOR})
  set(FFS_COMPATIBILITY SameMajorVersion)
endif()
# The plug-in's file as a host opens it: the SONAME link, which a patch release keeps.
set(FFS_PLUGIN_FILE ${CMAKE_SHARED_LIBRARY_PREFIX}ffsearch${CMAKE_SHARED_LIBRARY_SUFFIX}.${FFS_SOVERSION})

# The plug-in finds the platform layer beside it, and the tool finds both, wherever the prefix lies.
# These binaries carry their install RUNPATH from the start (in the build tree the tool's relative
# entry leads to the libraries through a link, below): rewriting it at install time would have
# CMake end the build tree's RUNPATH with an empty entry, which the loader reads as the current
# folder. A packager's CMAKE_SKIP_INSTALL_RPATH (see CMakeLists.txt) strips the RUNPATH from the
# installed copies only.
set_target_properties(ffsearch ffsearch_platform PROPERTIES
  VERSION ${PROJECT_VERSION} SOVERSION ${FFS_SOVERSION} INSTALL_RPATH "$ORIGIN" BUILD_WITH_INSTALL_RPATH ON)
# ffs_strip_install_rpath(TARGET DESTINATION): with FFS_SKIP_INSTALL_RPATH, removes the RUNPATH of
# TARGET's installed file in DESTINATION (below the prefix).
function(ffs_strip_install_rpath target destination)
  if(FFS_SKIP_INSTALL_RPATH)
    install(CODE "file(RPATH_REMOVE FILE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/$<TARGET_FILE_NAME:${target}>\")")
  endif()
endfunction()

install(TARGETS ffsearch_platform EXPORT ffsearchPlatformTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS ffsearch EXPORT ffsearchTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
ffs_strip_install_rpath(ffsearch_platform ${CMAKE_INSTALL_LIBDIR})
ffs_strip_install_rpath(ffsearch ${CMAKE_INSTALL_LIBDIR})

# Public headers: every header of the folders below, except the private ones, whose first line
# says so ("// Private header of ffsearch: ..."): implementation records and helpers of the
# library's own sources, which stay in the source tree like everything under platform/, tools/,
# testsupport/, bench/ and fuzz/. The install fails when an installed header includes a header
# that is not installed (cmake/CheckInstalledHeaders.cmake).
file(GLOB_RECURSE _ffs_headers RELATIVE ${PROJECT_SOURCE_DIR} CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/host/*.h ${PROJECT_SOURCE_DIR}/config/*.h ${PROJECT_SOURCE_DIR}/xml/*.h
  ${PROJECT_SOURCE_DIR}/rules/*.h ${PROJECT_SOURCE_DIR}/providers/*.h ${PROJECT_SOURCE_DIR}/cache/*.h
  ${PROJECT_SOURCE_DIR}/module/*.h)
set(FFS_PUBLIC_HEADERS)
foreach(_header ${_ffs_headers})
  file(STRINGS ${PROJECT_SOURCE_DIR}/${_header} _first LIMIT_COUNT 1)
  if(NOT _first MATCHES "^// Private header of ffsearch")
    list(APPEND FFS_PUBLIC_HEADERS ${_header})
  endif()
endforeach()
list(SORT FFS_PUBLIC_HEADERS)
foreach(_header ${FFS_PUBLIC_HEADERS})
  get_filename_component(_dir ${_header} DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/${_header} DESTINATION ${FFS_INSTALL_INCLUDEDIR}/${_dir})
endforeach()
install(CODE "set(FFS_INCLUDEDIR \"${FFS_INSTALL_INCLUDEDIR}\")"
  SCRIPT ${CMAKE_CURRENT_LIST_DIR}/CheckInstalledHeaders.cmake)
# The list, one header a line, for the API reference (make docs).
string(REPLACE ";" "\n" _ffs_list "${FFS_PUBLIC_HEADERS}")
file(WRITE ${PROJECT_BINARY_DIR}/public-headers.txt "${_ffs_list}\n")

# The CMake package: one export file for each library, so that a dlopen host, which asks for the
# platform component alone, needs neither Boost's nor libxml2's package.
install(EXPORT ffsearchPlatformTargets NAMESPACE ffsearch:: DESTINATION ${FFS_INSTALL_CMAKEDIR})
install(EXPORT ffsearchTargets NAMESPACE ffsearch:: DESTINATION ${FFS_INSTALL_CMAKEDIR})
set(FFS_INSTALL_PLUGIN ${CMAKE_INSTALL_LIBDIR}/${FFS_PLUGIN_FILE})
set(FFS_BOOST_VERSION ${Boost_MAJOR_VERSION}.${Boost_MINOR_VERSION}.${Boost_SUBMINOR_VERSION})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/ffsearchConfig.cmake.in
  ${PROJECT_BINARY_DIR}/ffsearchConfig.cmake INSTALL_DESTINATION ${FFS_INSTALL_CMAKEDIR}
  PATH_VARS FFS_INSTALL_DOCDIR FFS_INSTALL_DATADIR FFS_INSTALL_PLUGIN)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ffsearchConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY ${FFS_COMPATIBILITY})
install(FILES ${PROJECT_BINARY_DIR}/ffsearchConfig.cmake ${PROJECT_BINARY_DIR}/ffsearchConfigVersion.cmake
  DESTINATION ${FFS_INSTALL_CMAKEDIR})

# pkg-config: the prefix is found from the .pc file's own place, so the file holds no absolute path.
file(RELATIVE_PATH FFS_PC_TO_PREFIX /ffs-prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /ffs-prefix)
string(REGEX REPLACE "/$" "" FFS_PC_TO_PREFIX "${FFS_PC_TO_PREFIX}")
foreach(_pc ffsearch ffsearch-platform)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${_pc}.pc.in ${PROJECT_BINARY_DIR}/${_pc}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${_pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()

# Documents for integrators and librarians, the example host, and the schemas of the library files.
file(GLOB _ffs_docs ${PROJECT_SOURCE_DIR}/docs/*.md)
install(FILES ${_ffs_docs} ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
  DESTINATION ${FFS_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/dlopen-host DESTINATION ${FFS_INSTALL_DOCDIR}/examples)
install(FILES ${PROJECT_SOURCE_DIR}/platform/libdb/schema/central-library.sql
  ${PROJECT_SOURCE_DIR}/platform/libdb/schema/parts-database.sql DESTINATION ${FFS_INSTALL_DATADIR})
# The demo library, for a new host to point at (share/ffsearch/demo/Demo.clb with its files).
install(DIRECTORY ${PROJECT_BINARY_DIR}/demo/library/ DESTINATION ${FFS_INSTALL_DATADIR}/demo)

# The reference host.
if(TARGET ffsearch_tool)
  set_target_properties(ffsearch_tool PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}"
    BUILD_WITH_INSTALL_RPATH ON)
  # In the build tree the same relative path leads from the tool's folder to the libraries.
  get_filename_component(_ffs_tool_libdir ${PROJECT_BINARY_DIR}/tools/${CMAKE_INSTALL_LIBDIR} DIRECTORY)
  file(MAKE_DIRECTORY ${_ffs_tool_libdir})
  if(NOT EXISTS ${PROJECT_BINARY_DIR}/tools/${CMAKE_INSTALL_LIBDIR})
    file(CREATE_LINK ${PROJECT_BINARY_DIR} ${PROJECT_BINARY_DIR}/tools/${CMAKE_INSTALL_LIBDIR} SYMBOLIC)
  endif()
  install(TARGETS ffsearch_tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  ffs_strip_install_rpath(ffsearch_tool ${CMAKE_INSTALL_BINDIR})
  install(FILES ${FFS_MANPAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${FFS_BASH_COMPLETION} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
    RENAME ffsearch)
endif()

if(FFS_BUILD_TESTS)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/install ${PROJECT_BINARY_DIR}/tests/install)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/library-from-docs ${PROJECT_BINARY_DIR}/tests/library-from-docs)
  add_test(NAME BuildTree.LibrarySearchPathsHaveNoEmptyEntry
    COMMAND ${CMAKE_COMMAND} "-DFILES=$<TARGET_FILE:ffsearch>;$<TARGET_FILE:ffsearch_platform>;$<$<TARGET_EXISTS:ffsearch_tool>:$<TARGET_FILE:ffsearch_tool>>;$<TARGET_FILE:ffs_xml_tests>"
            -P ${CMAKE_CURRENT_LIST_DIR}/CheckRunpath.cmake)
endif()
