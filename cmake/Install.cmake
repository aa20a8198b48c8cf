# Installation and package export: `cmake --install` puts the plug-in, the platform layer, their
# headers (under include/ffsearch, keeping the source folders), a CMake package (find_package(ffsearch)
# gives ffsearch::ffsearch) and a pkg-config file into the prefix. Both package files are relocatable.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(FFS_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/ffsearch)
set(FFS_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/ffsearch)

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

foreach(_ffs_dir host config xml rules providers cache module)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/${_ffs_dir}/ DESTINATION ${FFS_INSTALL_INCLUDEDIR}/${_ffs_dir}
    FILES_MATCHING PATTERN "*.h")
endforeach()

install(EXPORT ffsearchTargets NAMESPACE ffsearch:: DESTINATION ${FFS_INSTALL_CMAKEDIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/ffsearchConfig.cmake.in
  ${PROJECT_BINARY_DIR}/ffsearchConfig.cmake INSTALL_DESTINATION ${FFS_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ffsearchConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/ffsearchConfig.cmake ${PROJECT_BINARY_DIR}/ffsearchConfigVersion.cmake
  DESTINATION ${FFS_INSTALL_CMAKEDIR})

# pkg-config: the prefix is found from the .pc file's own place, so the file holds no absolute path.
file(RELATIVE_PATH FFS_PC_TO_PREFIX /ffs-prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /ffs-prefix)
string(REGEX REPLACE "/$" "" FFS_PC_TO_PREFIX "${FFS_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/ffsearch.pc.in ${PROJECT_BINARY_DIR}/ffsearch.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/ffsearch.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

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
endif()

if(FFS_BUILD_TESTS)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/install ${PROJECT_BINARY_DIR}/tests/install)
  add_test(NAME BuildTree.LibrarySearchPathsHaveNoEmptyEntry
    COMMAND ${CMAKE_COMMAND} "-DFILES=$<TARGET_FILE:ffsearch>;$<TARGET_FILE:ffsearch_platform>;$<$<TARGET_EXISTS:ffsearch_tool>:$<TARGET_FILE:ffsearch_tool>>;$<TARGET_FILE:ffs_xml_tests>"
            -P ${CMAKE_CURRENT_LIST_DIR}/CheckRunpath.cmake)
endif()
