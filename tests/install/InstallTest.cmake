# cmake -P script of the install test; see CMakeLists.txt beside it for the variables it is given.
# It installs the build into a temporary prefix and checks: the files and the headers (each compiles
# alone; none includes one that is not installed; private ones stay out); the exported names of both
# libraries; the package files (include folder listed once, SONAME plug-in path, 0.x version rule,
# Boost version, private link dependencies, pkg-config plug-in variable); a linking host built with
# find_package and with pkg-config; the example dlopen host built with the platform component alone
# (no Boost or libxml2 package) and with pkg-config, searching the installed demo library, also
# after a patch-level upgrade of the libraries; a host that links nothing of ffsearch and unloads
# the plug-in; the installed tool and manual page.
cmake_policy(VERSION 3.16)
include(${CMAKE_CURRENT_LIST_DIR}/InstallSupport.cmake)
foreach(_var CONSUMER_DIR EXAMPLE_DIR UNLOAD_HOST)
  if(NOT DEFINED ${_var})
    message(FATAL_ERROR "InstallTest.cmake needs -D${_var}=...")
  endif()
endforeach()

function(ExpectOutput what actual expected)
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "${what} printed:\n${actual}\nexpected:\n${expected}")
  endif()
endfunction()

set(_prefix ${WORK_DIR}/prefix)
set(_libdir ${_prefix}/${LIBDIR})
file(REMOVE_RECURSE ${WORK_DIR})
InstallPrefix(${_prefix})

set(_plugin_file libffsearch.so.${SOVERSION})
foreach(_file
    include/ffsearch/providers/parts/CPdbDataProvider.h
    include/ffsearch/providers/symbols/CSymbolDataProviderCL.h
    include/ffsearch/config/DSConfiguration.h
    include/ffsearch/host/IDataProviderBase.h
    include/ffsearch/host/Version.h
    include/ffsearch/module/ModuleStartup.h
    bin/ffsearch
    ${LIBDIR}/libffsearch.so
    ${LIBDIR}/${_plugin_file}
    ${LIBDIR}/libffsearch.so.${VERSION}
    ${LIBDIR}/libffsearch_platform.so.${SOVERSION}
    ${LIBDIR}/cmake/ffsearch/ffsearchConfig.cmake
    ${LIBDIR}/pkgconfig/ffsearch.pc
    ${LIBDIR}/pkgconfig/ffsearch-platform.pc
    share/doc/ffsearch/LICENSE
    share/doc/ffsearch/README.md
    share/doc/ffsearch/integrating.md
    share/doc/ffsearch/library-format.md
    share/doc/ffsearch/symbol-files.md
    share/doc/ffsearch/configuration.md
    share/doc/ffsearch/ffsearch-output.md
    share/doc/ffsearch/examples/dlopen-host/main.cpp
    share/ffsearch/central-library.sql
    share/ffsearch/parts-database.sql
    share/ffsearch/demo/Demo.clb
    share/ffsearch/demo/search.db
    share/ffsearch/demo/DataSources.xml
    share/man/man1/ffsearch.1)
  if(NOT EXISTS ${_prefix}/${_file})
    message(FATAL_ERROR "not installed: ${_file}")
  endif()
endforeach()
# Test fixtures, private headers and sources stay out of the prefix.
file(GLOB_RECURSE _source_headers RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.h)
set(_private)
foreach(_header ${_source_headers})
  file(STRINGS ${SOURCE_DIR}/${_header} _first LIMIT_COUNT 1)
  if(_first MATCHES "^// Private header of ffsearch")
    list(APPEND _private include/ffsearch/${_header})
  endif()
endforeach()
if(NOT _private)
  message(FATAL_ERROR "no header of the source tree is marked private")
endif()
# The provider's own records are private by their marker; these must be among them.
foreach(_file
    include/ffsearch/providers/parts/CPdbDataProviderImpl.h
    include/ffsearch/providers/symbols/CSymbolDataProviderImpl.h
    include/ffsearch/providers/symbols/NameMemo.h
    include/ffsearch/providers/symbols/SymbolDataSource.h
    include/ffsearch/providers/symbols/SymbolFileGrammar.h
    include/ffsearch/providers/symbols/SymbolFileReader.h
    include/ffsearch/providers/symbols/SymbolRows.h
    include/ffsearch/providers/symbols/SymbolSearch.h)
  if(NOT _file IN_LIST _private)
    message(FATAL_ERROR "not marked private: ${_file}")
  endif()
endforeach()
foreach(_file include/ffsearch/testsupport include/ffsearch/tools include/ffsearch/platform ${_private})
  if(EXISTS ${_prefix}/${_file})
    message(FATAL_ERROR "installed, though private: ${_file}")
  endif()
endforeach()
file(GLOB_RECURSE _sources ${_prefix}/include/*.cpp)
if(_sources)
  message(FATAL_ERROR "sources installed as headers: ${_sources}")
endif()

# The install step fails when an installed header includes one that is not installed.
set(_bad ${WORK_DIR}/bad-prefix)
file(WRITE ${_bad}/include/ffsearch/host/Public.h "#pragma once\n#include <ffsearch/providers/Private.h>\n")
Fails("the header check of the install step"
  ${CMAKE_COMMAND} -DCMAKE_INSTALL_PREFIX=${_bad} -DFFS_INCLUDEDIR=include/ffsearch
  -P ${SOURCE_DIR}/cmake/CheckInstalledHeaders.cmake)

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
target_compile_options(headers PRIVATE -Wall -Wextra -Wpedantic -Werror)
target_link_libraries(headers PRIVATE ffsearch::ffsearch)
")
Run(_ignored ${CMAKE_COMMAND} -S ${_header_dir} -B ${_header_dir}/build -DCMAKE_PREFIX_PATH=${_prefix}
    -DCMAKE_CXX_COMPILER=${CXX})
Run(_ignored ${CMAKE_COMMAND} --build ${_header_dir}/build -j 4)

# The version macros alone, without linking anything: a compile-time check of a host.
string(REPLACE "." ", " _so_args "${SOVERSION}")
file(WRITE ${WORK_DIR}/version-check.cpp "#include <ffsearch/host/Version.h>
#include <cstring>
static_assert(FFSEARCH_VERSION_COMPATIBLE(${_so_args}), \"\");
static_assert(!FFSEARCH_VERSION_COMPATIBLE(FFSEARCH_VERSION_MAJOR + 1, FFSEARCH_VERSION_MINOR), \"\");
static_assert(FFSEARCH_VERSION == FFSEARCH_VERSION_MAJOR * 10000 + FFSEARCH_VERSION_MINOR * 100 + FFSEARCH_VERSION_PATCH, \"\");
int main() { return std::strcmp(FFSEARCH_VERSION_STRING, \"${VERSION}\") == 0 ? 0 : 1; }
")
Run(_ignored ${CXX} -std=c++17 -Wall -Werror -I${_prefix}/include ${WORK_DIR}/version-check.cpp
    -o ${WORK_DIR}/version-check)
Run(_ignored ${WORK_DIR}/version-check)

# Only public API names leave the libraries: no std or Boost template instance, no nested Impl,
# and every name's outermost namespace or class is one that the installed headers declare; the
# platform layer exports no variable.
find_program(_nm nm)
if(_nm)
  file(GLOB_RECURSE _all_headers ${_prefix}/include/ffsearch/*.h)
  set(_header_text "")
  foreach(_header ${_all_headers})
    file(READ ${_header} _text)
    string(APPEND _header_text "${_text}")
  endforeach()
  foreach(_lib libffsearch.so libffsearch_platform.so)
    Run(_symbols ${_nm} -DC --defined-only --format=posix ${_libdir}/${_lib})
    string(REPLACE ";" "," _symbols "${_symbols}")
    string(REPLACE "\n" ";" _symbols "${_symbols}")
    set(_faults "")
    set(_known "")
    foreach(_line IN LISTS _symbols)
      if(_line STREQUAL "")
        continue()
      endif()
      # posix format: NAME TYPE VALUE SIZE; the name may hold blanks, the last three fields do not.
      string(REGEX REPLACE " [A-Za-z] [0-9a-f]+( [0-9a-f]+)?$" "" _name "${_line}")
      string(REGEX MATCH " ([A-Za-z]) [0-9a-f]+( [0-9a-f]+)?$" _ignored "${_line}")
      # The platform layer binds its own names to itself (-Bsymbolic): an exported variable would
      # exist twice, once in a host's copy relocation and once in the library.
      if(_lib STREQUAL "libffsearch_platform.so" AND CMAKE_MATCH_1 MATCHES "^[BDGS]$")
        string(APPEND _faults "\n  ${_name} (a variable)")
      endif()
      string(REGEX REPLACE "^(typeinfo name for |typeinfo for |vtable for |VTT for |construction vtable for |(non-)?virtual thunk to |covariant return thunk to |guard variable for )" "" _entity "${_name}")
      string(REGEX MATCH "^[A-Za-z_][A-Za-z0-9_]*" _outer "${_entity}")
      if(_outer MATCHES "^(std|boost|__gnu_cxx|__cxxabiv1|void|bool|char|int|unsigned|long|short|double|float)$"
         OR _entity MATCHES "::Impl(::|$| )" OR _entity MATCHES "anonymous namespace")
        string(APPEND _faults "\n  ${_name}")
      elseif(NOT _outer IN_LIST _known)
        if(NOT _header_text MATCHES "[^A-Za-z0-9_]${_outer}[^A-Za-z0-9_]")
          string(APPEND _faults "\n  ${_name} (no installed header declares ${_outer})")
        endif()
        list(APPEND _known ${_outer})
      endif()
    endforeach()
    if(_faults)
      message(FATAL_ERROR "${_lib} exports names that are not public API:${_faults}")
    endif()
  endforeach()
endif()

# The package files: the include folder once; the plug-in path is the SONAME link; 0.x versions of
# another minor version are refused; the Boost of the build; no Boost or libxml2 on the link line.
file(GLOB _targets ${_libdir}/cmake/ffsearch/*Targets.cmake)
set(_includes 0)
foreach(_file ${_targets})
  file(STRINGS ${_file} _lines REGEX "INTERFACE_INCLUDE_DIRECTORIES")
  string(REGEX MATCHALL "_IMPORT_PREFIX}/include" _found "${_lines}")
  list(LENGTH _found _count)
  math(EXPR _includes "${_includes} + ${_count}")
endforeach()
if(NOT _includes EQUAL 1)
  message(FATAL_ERROR "the exported targets name the include folder ${_includes} times")
endif()
set(_probe ${WORK_DIR}/probe)
file(WRITE ${_probe}/CMakeLists.txt "cmake_minimum_required(VERSION 3.16)
project(probe LANGUAGES CXX)
find_package(ffsearch \${REQUEST} REQUIRED)
file(WRITE \${CMAKE_BINARY_DIR}/vars.txt \"\${ffsearch_PLUGIN}\\n\${ffsearch_BOOST_VERSION}\\n\")
")
Run(_ignored ${CMAKE_COMMAND} -S ${_probe} -B ${_probe}/ok -DCMAKE_PREFIX_PATH=${_prefix} -DREQUEST=${SOVERSION})
file(STRINGS ${_probe}/ok/vars.txt _vars)
list(GET _vars 0 _plugin)
list(GET _vars 1 _boost)
if(NOT _plugin STREQUAL "${_libdir}/${_plugin_file}")
  message(FATAL_ERROR "ffsearch_PLUGIN is ${_plugin}, not the SONAME link ${_libdir}/${_plugin_file}")
endif()
Run(_readelf_plugin readelf -d ${_plugin})
if(NOT _readelf_plugin MATCHES "SONAME\\)[^\n]*\\[${_plugin_file}\\]"
   OR NOT _readelf_plugin MATCHES "libboost_filesystem\\.so\\.${_boost}\\]")
  message(FATAL_ERROR "the plug-in's SONAME or its Boost differ from the package (${_plugin_file}, Boost ${_boost}):\n${_readelf_plugin}")
endif()
if(SOVERSION MATCHES "^0\\.([0-9]+)$")
  math(EXPR _other "${CMAKE_MATCH_1} + 1")
  Fails("find_package of another 0.x minor version" ${CMAKE_COMMAND} -S ${_probe} -B ${_probe}/other
    -DCMAKE_PREFIX_PATH=${_prefix} -DREQUEST=0.${_other})
  if(CMAKE_MATCH_1 GREATER 0)
    math(EXPR _older "${CMAKE_MATCH_1} - 1")
    Fails("find_package of an older 0.x minor version" ${CMAKE_COMMAND} -S ${_probe} -B ${_probe}/older
      -DCMAKE_PREFIX_PATH=${_prefix} -DREQUEST=0.${_older})
  endif()
endif()

# CMake's package-finding mode, which enables no language, finds the package.
Run(_found ${CMAKE_COMMAND} --find-package -DNAME=ffsearch -DCOMPILER_ID=GNU -DLANGUAGE=CXX -DMODE=EXIST
    -DCMAKE_PREFIX_PATH=${_prefix})
if(NOT _found MATCHES "ffsearch found")
  message(FATAL_ERROR "cmake --find-package printed: ${_found}")
endif()

set(ENV{PKG_CONFIG_PATH} ${_libdir}/pkgconfig)
Run(_libs pkg-config --libs ffsearch)
Run(_static pkg-config --static --libs ffsearch)
Run(_pc_plugin pkg-config --variable=plugin ffsearch-platform)
Run(_pc_boost pkg-config --variable=boost_version ffsearch)
string(STRIP "${_pc_plugin}" _pc_plugin)
string(STRIP "${_pc_boost}" _pc_boost)
if(_libs MATCHES "boost|xml2|sqlite" OR NOT _static MATCHES "-lboost_filesystem" OR NOT _static MATCHES "-lxml2")
  message(FATAL_ERROR "Boost and libxml2 belong to Libs.private: --libs gives ${_libs}, --static ${_static}")
endif()
get_filename_component(_pc_plugin_real ${_pc_plugin} REALPATH)
get_filename_component(_plugin_real ${_plugin} REALPATH)
if(NOT _pc_plugin MATCHES "/${_plugin_file}$" OR NOT _pc_plugin_real STREQUAL _plugin_real OR NOT _pc_boost STREQUAL _boost)
  message(FATAL_ERROR "ffsearch-platform.pc names the plug-in ${_pc_plugin} and Boost ${_pc_boost}")
endif()
Run(_ignored pkg-config --validate ffsearch)
Run(_ignored pkg-config --validate ffsearch-platform)

# A linking host, with find_package and with pkg-config.
set(_demo ${_prefix}/share/ffsearch/demo)
set(_library ${_demo}/Demo.clb)
set(_expected "Parts:Capacitors 3 rows\nParts:ICs 4 rows\nParts:Resistors 4 rows\nSymbols:Analog 2 rows\n"
              "Symbols:Digital 3 rows\nSymbols:Discrete 3 rows\nsymbol column of Parts:Resistors: Symbol\n")
string(REPLACE ";" "" _expected "${_expected}")
Run(_ignored ${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/cmake-build -DCMAKE_PREFIX_PATH=${_prefix}
    -DCMAKE_CXX_COMPILER=${CXX} "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}")
Run(_ignored ${CMAKE_COMMAND} --build ${WORK_DIR}/cmake-build)
Run(_out ${WORK_DIR}/cmake-build/consumer ${_library} ${_demo}/search.db)
ExpectOutput("the host built with find_package" "${_out}" "${_expected}")

Run(_flags pkg-config --cflags --libs ffsearch)
string(STRIP "${_flags}" _flags)
separate_arguments(_flags UNIX_COMMAND "${_flags}")
Run(_ignored ${CXX} -std=c++17 ${CXX_FLAGS_LIST} ${CONSUMER_DIR}/main.cpp -I${CMAKE_CURRENT_LIST_DIR} ${_flags} -Wl,-rpath,${_libdir}
    -o ${WORK_DIR}/consumer-pc)
Run(_out ${WORK_DIR}/consumer-pc ${_library} ${_demo}/search.db)
ExpectOutput("the host built with pkg-config" "${_out}" "${_expected}")

# The example host links the platform layer alone and opens the installed plug-in through the path
# that the package gives; with CMake it asks for the platform component only, and configures with
# Boost's and libxml2's packages out of reach. Both builds link with --as-needed, as Debian does.
function(CheckExampleHost what program)
  Run(_out ${program} ${_library} ${_demo}/search.db "nand gate")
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
    "-DCMAKE_EXE_LINKER_FLAGS=-Wl,--as-needed"
    -DCMAKE_DISABLE_FIND_PACKAGE_Boost=ON -DCMAKE_DISABLE_FIND_PACKAGE_LibXml2=ON)
Run(_ignored ${CMAKE_COMMAND} --build ${WORK_DIR}/example-build)
CheckExampleHost("the example host built with find_package" ${WORK_DIR}/example-build/dlopen-host)

Run(_flags pkg-config --cflags --libs ffsearch-platform)
if(_flags MATCHES "-lffsearch( |\n|$)")
  message(FATAL_ERROR "ffsearch-platform.pc links the plug-in: ${_flags}")
endif()
string(STRIP "${_flags}" _flags)
separate_arguments(_flags UNIX_COMMAND "${_flags}")
Run(_ignored ${CXX} -std=c++17 ${CXX_FLAGS_LIST} ${EXAMPLE_DIR}/main.cpp ${_flags} -ldl
    "-DDLOPEN_HOST_PLUGIN=\"${_pc_plugin}\"" -Wl,-rpath,${_libdir} -Wl,--as-needed -o ${WORK_DIR}/dlopen-host-pc)
CheckExampleHost("the example host built with pkg-config" ${WORK_DIR}/dlopen-host-pc)
# Built either way, the example host does not load the plug-in at start.
foreach(_program ${WORK_DIR}/example-build/dlopen-host ${WORK_DIR}/dlopen-host-pc)
  Run(_needed readelf -d ${_program})
  if(_needed MATCHES "libffsearch\\.so")
    message(FATAL_ERROR "${_program} needs the plug-in:\n${_needed}")
  endif()
endforeach()

# A host that links nothing of ffsearch loads the plug-in with the platform layer it needs; after
# dlclose the plug-in is gone, and the platform layer, which hooks SQLite for the process, stays.
Run(_ignored ${CXX} -std=c++17 ${CXX_FLAGS_LIST} -Wall -Wextra -Werror ${UNLOAD_HOST} -I${_prefix}/include
    -ldl -Wl,--as-needed -o ${WORK_DIR}/unload-host)
Run(_out ${WORK_DIR}/unload-host ${_plugin} ${_library})
ExpectOutput("the host that links nothing of ffsearch" "${_out}"
  "symbol data sources: 3\nloaded: plug-in 1, platform 1\nafter dlclose: plug-in 0, platform 1\n")

# A patch-level upgrade replaces the libraries' files but keeps their SONAME links: the hosts built
# above, which name the plug-in by its SONAME link, run on.
foreach(_lib libffsearch libffsearch_platform)
  file(RENAME ${_libdir}/${_lib}.so.${VERSION} ${_libdir}/${_lib}.so.${SOVERSION}.999)
  file(REMOVE ${_libdir}/${_lib}.so.${SOVERSION} ${_libdir}/${_lib}.so)
  file(CREATE_LINK ${_lib}.so.${SOVERSION}.999 ${_libdir}/${_lib}.so.${SOVERSION} SYMBOLIC)
  file(CREATE_LINK ${_lib}.so.${SOVERSION} ${_libdir}/${_lib}.so SYMBOLIC)
endforeach()
CheckExampleHost("the example host after a patch upgrade" ${WORK_DIR}/example-build/dlopen-host)
CheckExampleHost("the pkg-config example host after a patch upgrade" ${WORK_DIR}/dlopen-host-pc)
InstallPrefix(${_prefix})

# Installed binaries carry their relative RUNPATH, or none for a packager's build.
foreach(_file ${_libdir}/${_plugin_file} ${_libdir}/libffsearch_platform.so.${SOVERSION} ${_prefix}/bin/ffsearch)
  file(READ_ELF ${_file} RUNPATH _runpath)
  if(SKIP_RPATH AND _runpath)
    message(FATAL_ERROR "${_file} has RUNPATH ${_runpath}, though CMAKE_SKIP_INSTALL_RPATH is set")
  elseif(NOT SKIP_RPATH AND NOT _runpath MATCHES "^\\$ORIGIN")
    message(FATAL_ERROR "${_file} has RUNPATH '${_runpath}'")
  endif()
endforeach()

# The installed tool finds the installed libraries; its manual page is dated.
Run(_out ${_prefix}/bin/ffsearch list --library ${_library})
if(NOT _out MATCHES "Parts +Resistors")
  message(FATAL_ERROR "the installed ffsearch printed:\n${_out}")
endif()
file(STRINGS ${_prefix}/share/man/man1/ffsearch.1 _th REGEX "^\\.TH ")
if(NOT _th MATCHES "^\\.TH FFSEARCH 1 \"[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]\" \"ffsearch ${VERSION}\"")
  message(FATAL_ERROR "the manual page's title line lacks its date or version: ${_th}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
