# Fails when a binary of FILES (a list, passed with -D) has an empty entry in its RUNPATH or RPATH:
# the loader reads an empty entry as the current folder. READ_ELF gives the entries as a list.
foreach(_file IN LISTS FILES)
  file(READ_ELF "${_file}" RUNPATH _runpath RPATH _rpath)
  if(_runpath MATCHES "(^;|;;|;$)" OR _rpath MATCHES "(^;|;;|;$)")
    message(FATAL_ERROR "${_file}: library search path \"${_runpath}${_rpath}\" has an empty entry")
  endif()
  message(STATUS "${_file}: RUNPATH \"${_runpath}\"")
endforeach()
