# cmake -P script of the install test; see CMakeLists.txt beside it for the variables it is given.
foreach(_var BUILD_DIR WORK_DIR CONSUMER_DIR EXAMPLE_DIR CXX DEMO_DIR VERSION)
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
    lib/pkgconfig/ffsearch.pc
    lib/pkgconfig/ffsearch-platform.pc
    share/doc/ffsearch/LICENSE
    share/doc/ffsearch/integrating.md
    share/doc/ffsearch/library-format.md
    share/doc/ffsearch/symbol-files.md
    share/doc/ffsearch/configuration.md
    share/doc/ffsearch/examples/dlopen-host/main.cpp
    share/ffsearch/central-library.sql
    share/ffsearch/parts-database.sql)
  if(NOT EXISTS ${_prefix}/${_file})
    message(FATAL_ERROR "not installed: ${_file}")
  endif()
endforeach()
# Test fixtures, implementation records and sources stay out of the prefix.
foreach(_file
    include/ffsearch/testsupport
    include/ffsearch/tools
    include/ffsearch/platform
    include/ffsearch/providers/parts/CPdbDataProviderImpl.h
    include/ffsearch/providers/parts/PartsProviderTest.h
    include/ffsearch/providers/symbols/CSymbolDataProviderImpl.h
    include/ffsearch/providers/symbols/NameMemo.h
    include/ffsearch/providers/symbols/SymbolDataSource.h
    include/ffsearch/providers/symbols/SymbolFileGrammar.h
    include/ffsearch/providers/symbols/SymbolFileReader.h
    include/ffsearch/providers/symbols/SymbolRows.h
    include/ffsearch/providers/symbols/SymbolSearch.h)
  if(EXISTS ${_prefix}/${_file})
    message(FATAL_ERROR "installed, though private: ${_file}")
  endif()
endforeach()
file(GLOB_RECURSE _sources ${_prefix}/include/*.cpp)
if(_sources)
  message(FATAL_ERROR "sources installed as headers: ${_sources}")
endif()

# Every installed header compiles on its own, warning-free, against the installed package.
file(GLOB_RECURSE _headers RELATIVE ${_prefix}/include ${_prefix}/include/ffsearch/*.h)
set(_header_dir ${WORK_DIR}/headers)
set(_header_sources)
foreach(_header ${_headers})
  string(MAKE_C_IDENTIFIER "${_header}" _name)
  file(WRITE ${_header_dir}/${_name}.cpp "#include <${_header}>\n")
  list(APPEND _header_sources ${_name}.cpp)
endforeach()
file(WRITE ${_header_dir}/CMakeLists.txt "cmake_minimum_required(VERSION 3.16)
project(ffsearch_headers LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 17)
find_package(ffsearch REQUIRED)
add_library(headers OBJECT ${_header_sources})
target_compile_options(headers PRIVATE -Wall -Wextra -Werror)
target_link_libraries(headers PRIVATE ffsearch::ffsearch)
")
Run(_ignored ${CMAKE_COMMAND} -S ${_header_dir} -B ${_header_dir}/build -DCMAKE_PREFIX_PATH=${_prefix}
    -DCMAKE_CXX_COMPILER=${CXX})
Run(_ignored ${CMAKE_COMMAND} --build ${_header_dir}/build -j 4)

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

# The example host links the platform layer alone and opens the installed plug-in; it is built
# with find_package and with pkg-config, and searches the demo library.
set(_plugin ${_prefix}/lib/libffsearch.so)
function(CheckExampleHost what program)
  Run(_out ${program} ${_plugin} ${_library} ${DEMO_DIR}/search.db "nand gate")
  foreach(_expected
      "^ffsearch ${VERSION}\n"
      "\nParts:Resistors: 0 of 4 rows, [0-9]+ columns added \\(([0-9]+) reported\\)\n"
      "\nParts:ICs: 1 of 4 rows,"
      "\n  Part Number: IC-74HC00-SOIC\n"
      "\n  PlaceInfo: Cell=Cell; DSName=ICs; DSType=Parts; Part=Part Number; Symbol=Symbol\n"
      "\n  Symbol: Digital:74hc00.1, Digital:74hc00.2\n"
      "\nSymbols:Digital: 2 of 3 rows,"
      "\n  PlaceInfo: DSName=Digital; DSType=Symbols; Symbol=Symbol\n"
      "\n3 rows found\n$")
    if(NOT _out MATCHES "${_expected}")
      message(FATAL_ERROR "${what} printed:\n${_out}\nwhich lacks: ${_expected}")
    endif()
  endforeach()
endfunction()

Run(_ignored ${CMAKE_COMMAND} -S ${EXAMPLE_DIR} -B ${WORK_DIR}/example-build -DCMAKE_PREFIX_PATH=${_prefix}
    -DCMAKE_CXX_COMPILER=${CXX} "-DCMAKE_CXX_FLAGS=${CXX_FLAGS} -Wall -Wextra -Werror"
    "-DCMAKE_EXE_LINKER_FLAGS=-Wl,--no-as-needed")
Run(_ignored ${CMAKE_COMMAND} --build ${WORK_DIR}/example-build)
CheckExampleHost("the example host built with find_package" ${WORK_DIR}/example-build/dlopen-host)

Run(_flags pkg-config --cflags --libs ffsearch-platform)
if(_flags MATCHES "-lffsearch( |\n|$)")
  message(FATAL_ERROR "ffsearch-platform.pc links the plug-in: ${_flags}")
endif()
string(STRIP "${_flags}" _flags)
separate_arguments(_flags UNIX_COMMAND "${_flags}")
Run(_ignored ${CXX} -std=c++17 ${_cxx_flags} ${EXAMPLE_DIR}/main.cpp ${_flags} -ldl -Wl,-rpath,${_libdir}
    -Wl,--no-as-needed -o ${WORK_DIR}/dlopen-host-pc)
CheckExampleHost("the example host built with pkg-config" ${WORK_DIR}/dlopen-host-pc)
# Built either way, the example host does not load the plug-in at start.
find_program(_readelf readelf)
if(_readelf)
  foreach(_program ${WORK_DIR}/example-build/dlopen-host ${WORK_DIR}/dlopen-host-pc)
    Run(_needed ${_readelf} -d ${_program})
    if(_needed MATCHES "libffsearch\\.so")
      message(FATAL_ERROR "${_program} needs the plug-in:\n${_needed}")
    endif()
  endforeach()
endif()

# The installed tool finds the installed libraries.
Run(_out ${_prefix}/bin/ffsearch list --library ${_library})
if(NOT _out MATCHES "Parts +Resistors")
  message(FATAL_ERROR "the installed ffsearch printed:\n${_out}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
