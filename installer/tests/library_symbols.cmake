# cmake -DLIBRARY=<liborvdl.so> -DEXPECTED=<name,name,...> -P library_symbols.cmake
# The library defines exactly the expected dynamic symbols, and none of the code linked
# into it has a dynamic initialiser: those run after the library's load function, which
# would then find their objects unbuilt.
execute_process(COMMAND nm -D --defined-only ${LIBRARY} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
set(names)
foreach(line ${lines})
  string(REGEX REPLACE "^.* " "" name "${line}")
  list(APPEND names ${name})
endforeach()
list(SORT names)
string(REPLACE "," ";" expected "${EXPECTED}")
list(SORT expected)
if(NOT names STREQUAL expected)
  message(FATAL_ERROR "exported: ${names}\nexpected: ${expected}")
endif()

execute_process(COMMAND nm -C ${LIBRARY} OUTPUT_VARIABLE all RESULT_VARIABLE rc)
string(REGEX MATCHALL "_GLOBAL__sub_I_[^\n]*" initialisers "${all}")
if(initialisers)
  message(FATAL_ERROR "dynamic initialisers run after the load function: ${initialisers}\n"
                      "make those objects constant-initialised or function-local statics")
endif()
