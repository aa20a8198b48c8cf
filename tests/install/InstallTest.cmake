# cmake -P script of the install test; see CMakeLists.txt beside it for the variables it is given.
foreach(_var BUILD_DIR WORK_DIR CONSUMER_DIR CXX DEMO_DIR)
  if(NOT DEFINED ${_var})
    message(FATAL_ERROR "InstallTest.cmake needs -D${_var}=...")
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

function(ExpectOutput what actual expected)
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "${what} printed:\n${actual}\nexpected:\n${expected}")
  endif()
endfunction()

set(_prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
Run(_ignored ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${_prefix})

foreach(_file
    include/ffsearch/providers/parts/CPdbDataProvider.h
    include/ffsearch/providers/symbols/CSymbolDataProviderCL.h
    include/ffsearch/config/DSConfiguration.h
    include/ffsearch/host/IDataProviderBase.h
    include/ffsearch/module/ModuleStartup.h
    bin/ffsearch
    lib/libffsearch.so
    lib/libffsearch_platform.so
    lib/cmake/ffsearch/ffsearchConfig.cmake
    lib/pkgconfig/ffsearch.pc)
  if(NOT EXISTS ${_prefix}/${_file})
    message(FATAL_ERROR "not installed: ${_file}")
  endif()
endforeach()
file(GLOB_RECURSE _sources ${_prefix}/include/*.cpp)
if(_sources)
  message(FATAL_ERROR "sources installed as headers: ${_sources}")
endif()

set(_library ${DEMO_DIR}/Demo.clb)
set(_expected "Parts:Capacitors 3 rows\nParts:ICs 4 rows\nParts:Resistors 4 rows\nSymbols:Analog 2 rows\n"
              "Symbols:Digital 3 rows\nSymbols:Discrete 3 rows\nsymbol column of Parts:Resistors: Symbol\n")
string(REPLACE ";" "" _expected "${_expected}")

# find_package
Run(_ignored ${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/cmake-build -DCMAKE_PREFIX_PATH=${_prefix}
    -DCMAKE_CXX_COMPILER=${CXX} "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}")
Run(_ignored ${CMAKE_COMMAND} --build ${WORK_DIR}/cmake-build)
Run(_out ${WORK_DIR}/cmake-build/consumer ${_library} ${DEMO_DIR}/search.db)
ExpectOutput("the host built with find_package" "${_out}" "${_expected}")

# pkg-config
set(ENV{PKG_CONFIG_PATH} ${_prefix}/lib/pkgconfig)
Run(_flags pkg-config --cflags --libs ffsearch)
Run(_libdir pkg-config --variable=libdir ffsearch)
string(STRIP "${_flags}" _flags)
string(STRIP "${_libdir}" _libdir)
separate_arguments(_flags UNIX_COMMAND "${_flags}")
separate_arguments(_cxx_flags UNIX_COMMAND "${CXX_FLAGS}")
Run(_ignored ${CXX} -std=c++17 ${_cxx_flags} ${CONSUMER_DIR}/main.cpp ${_flags} -Wl,-rpath,${_libdir}
    -o ${WORK_DIR}/consumer-pc)
Run(_out ${WORK_DIR}/consumer-pc ${_library} ${DEMO_DIR}/search.db)
ExpectOutput("the host built with pkg-config" "${_out}" "${_expected}")

# The installed tool finds the installed libraries.
Run(_out ${_prefix}/bin/ffsearch list --library ${_library})
if(NOT _out MATCHES "Parts +Resistors")
  message(FATAL_ERROR "the installed ffsearch printed:\n${_out}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
