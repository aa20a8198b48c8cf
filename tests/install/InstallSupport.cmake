# Helpers of the install test scripts (cmake -P), given the variables of CMakeLists.txt beside it.
foreach(_var BUILD_DIR SOURCE_DIR WORK_DIR CXX VERSION SOVERSION LIBDIR)
  if(NOT DEFINED ${_var})
    message(FATAL_ERROR "${CMAKE_SCRIPT_MODE_FILE} needs -D${_var}=...")
  endif()
endforeach()

# Run(NAME COMMAND...) runs a command, fails the test when it fails, and keeps its output in NAME.
function(Run name)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "failed (${_rc}): ${ARGN}\n${_out}\n${_err}")
  endif()
  set(${name} "${_out}" PARENT_SCOPE)
endfunction()

# Fails(WHAT COMMAND...) runs a command that must fail.
function(Fails what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  if(_rc EQUAL 0)
    message(FATAL_ERROR "${what} did not fail: ${ARGN}\n${_out}\n${_err}")
  endif()
endfunction()

# InstallPrefix(PREFIX): a fresh install of the build into PREFIX. A build configured with
# CMAKE_SKIP_INSTALL_RPATH installs binaries without RUNPATH, as into a system folder: programs of
# the test then find the libraries through LD_LIBRARY_PATH.
function(InstallPrefix prefix)
  file(REMOVE_RECURSE ${prefix})
  Run(_ignored ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
  if(SKIP_RPATH)
    set(ENV{LD_LIBRARY_PATH} ${prefix}/${LIBDIR})
  endif()
endfunction()

separate_arguments(CXX_FLAGS_LIST UNIX_COMMAND "${CXX_FLAGS}")
