# ffs_embed_library_schemas(TARGET [HEADER path] [NAMESPACE name]): gives TARGET the header
# "testsupport/libdb/LibrarySchemas.h" (or HEADER), which embeds the library schemas from their one
# copy in platform/libdb/schema/ in namespace ffstest (or NAMESPACE), so that tests, benchmarks and
# the tool do not depend on the working folder. Editing a schema re-runs CMake.
function(ffs_embed_library_schemas target)
  cmake_parse_arguments(_arg "" "HEADER;NAMESPACE" "" ${ARGN})
  set(FFS_SCHEMA_NAMESPACE ffstest)
  if(_arg_NAMESPACE)
    set(FFS_SCHEMA_NAMESPACE ${_arg_NAMESPACE})
  endif()
  set(_dir ${PROJECT_SOURCE_DIR}/platform/libdb/schema)
  set(_header ${PROJECT_BINARY_DIR}/generated/testsupport/libdb/LibrarySchemas.h)
  if(_arg_HEADER)
    set(_header ${PROJECT_BINARY_DIR}/generated/${_arg_HEADER})
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${_dir}/central-library.sql ${_dir}/parts-database.sql)
  file(READ ${_dir}/central-library.sql FFS_CENTRAL_LIBRARY_SQL)
  file(READ ${_dir}/parts-database.sql FFS_PARTS_DATABASE_SQL)
  foreach(_sql FFS_CENTRAL_LIBRARY_SQL FFS_PARTS_DATABASE_SQL)
    string(FIND "${${_sql}}" ")ffs_schema\"" _end)
    if(NOT _end EQUAL -1)
      message(FATAL_ERROR "a schema in ${_dir} holds the text that ends its embedding")
    endif()
  endforeach()
  configure_file(${PROJECT_SOURCE_DIR}/cmake/LibrarySchemas.h.in ${_header} @ONLY)
  target_include_directories(${target} PRIVATE ${PROJECT_BINARY_DIR}/generated)
endfunction()
