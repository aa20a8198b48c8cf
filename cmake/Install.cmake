# Installation and package export: `cmake --install` puts the plug-in, the platform layer, their
# public headers (under include/ffsearch, keeping the source folders), a CMake package and two
# pkg-config files, the documents, the library schemas and the reference host into the prefix.
# Both package files are relocatable.
#   ffsearch::platform, ffsearch-platform.pc  the platform layer alone: what a host links that opens
#                                             the plug-in with dlopen
#   ffsearch::ffsearch, ffsearch.pc           the plug-in with the platform layer: what a host links
#                                             that calls the providers' constructors directly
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

# The plug-in finds the platform layer beside it, and the tool finds both, wherever the prefix lies.
# These binaries carry their install RUNPATH from the start: rewriting it at install time would
# have CMake end the build tree's RUNPATH with an empty entry, which the loader reads as the
# current folder.
set_target_properties(ffsearch ffsearch_platform PROPERTIES
  VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR} INSTALL_RPATH "$ORIGIN"
  BUILD_WITH_INSTALL_RPATH ON)

install(TARGETS ffsearch ffsearch_platform EXPORT ffsearchTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# Public headers. A header is public when it declares something the plug-in or the platform layer
# exports (it names FFS_EXPORT or FFS_PLATFORM_API), or when a public header includes it; the rest
# (implementation records, test fixtures, helpers of one source) stays in the source tree.
file(GLOB_RECURSE _ffs_headers RELATIVE ${PROJECT_SOURCE_DIR} CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/host/*.h ${PROJECT_SOURCE_DIR}/config/*.h ${PROJECT_SOURCE_DIR}/xml/*.h
  ${PROJECT_SOURCE_DIR}/rules/*.h ${PROJECT_SOURCE_DIR}/providers/*.h ${PROJECT_SOURCE_DIR}/cache/*.h
  ${PROJECT_SOURCE_DIR}/module/*.h)
set(FFS_PUBLIC_HEADERS)
foreach(_header ${_ffs_headers})
  file(STRINGS ${PROJECT_SOURCE_DIR}/${_header} _exports REGEX "FFS_EXPORT|FFS_PLATFORM_API")
  if(_exports)
    list(APPEND FFS_PUBLIC_HEADERS ${_header})
  endif()
endforeach()
set(_ffs_pending ${FFS_PUBLIC_HEADERS})
while(_ffs_pending)
  list(POP_FRONT _ffs_pending _header)
  file(STRINGS ${PROJECT_SOURCE_DIR}/${_header} _includes REGEX "^#include <ffsearch/")
  foreach(_line ${_includes})
    string(REGEX REPLACE "^#include <ffsearch/([^>]+)>.*" "\\1" _included "${_line}")
    if(NOT _included IN_LIST FFS_PUBLIC_HEADERS)
      if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${_included})
        message(FATAL_ERROR "${_header} includes <ffsearch/${_included}>, which does not exist")
      endif()
      list(APPEND FFS_PUBLIC_HEADERS ${_included})
      list(APPEND _ffs_pending ${_included})
    endif()
  endforeach()
endwhile()
list(SORT FFS_PUBLIC_HEADERS)
foreach(_header ${FFS_PUBLIC_HEADERS})
  get_filename_component(_dir ${_header} DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/${_header} DESTINATION ${FFS_INSTALL_INCLUDEDIR}/${_dir})
endforeach()
# The list, one header a line, for the API reference (make docs).
string(REPLACE ";" "\n" _ffs_list "${FFS_PUBLIC_HEADERS}")
file(WRITE ${PROJECT_BINARY_DIR}/public-headers.txt "${_ffs_list}\n")

install(EXPORT ffsearchTargets NAMESPACE ffsearch:: DESTINATION ${FFS_INSTALL_CMAKEDIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/ffsearchConfig.cmake.in
  ${PROJECT_BINARY_DIR}/ffsearchConfig.cmake INSTALL_DESTINATION ${FFS_INSTALL_CMAKEDIR}
  PATH_VARS FFS_INSTALL_DOCDIR FFS_INSTALL_DATADIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ffsearchConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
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
install(FILES ${_ffs_docs} ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${FFS_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/dlopen-host DESTINATION ${FFS_INSTALL_DOCDIR}/examples)
install(FILES ${PROJECT_SOURCE_DIR}/platform/libdb/schema/central-library.sql
  ${PROJECT_SOURCE_DIR}/platform/libdb/schema/parts-database.sql DESTINATION ${FFS_INSTALL_DATADIR})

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
