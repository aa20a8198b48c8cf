# Module start-up: the plug-in's C entry points, and the test that loads and unloads the plug-in.
target_sources(ffsearch_objects PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ModuleStartup.cpp)
# The version entry point gives the project's version, as the package files do.
target_compile_definitions(ffsearch_objects PRIVATE FFS_VERSION="${PROJECT_VERSION}")
if(FFS_BUILD_TESTS)
  # The test opens the shared plug-in with dlopen, so it links neither the plug-in nor its static
  # copy: only the platform layer, which the plug-in shares with its host.
  add_executable(ffs_module_startup_tests ${CMAKE_CURRENT_LIST_DIR}/ModuleStartup_test.cpp)
  target_include_directories(ffs_module_startup_tests PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(ffs_module_startup_tests PRIVATE ffsearch_platform GTest::gtest_main ${CMAKE_DL_LIBS}
    ffs_warnings)
  target_compile_definitions(ffs_module_startup_tests PRIVATE
    FFS_PLUGIN_PATH="$<TARGET_FILE:ffsearch>" FFS_EXPECTED_VERSION="${PROJECT_VERSION}" FFS_DEMO_DIR="${PROJECT_BINARY_DIR}/demo/library")
  add_dependencies(ffs_module_startup_tests ffsearch ffs_demo_library)
  ffs_discover_tests(ffs_module_startup_tests)
endif()
