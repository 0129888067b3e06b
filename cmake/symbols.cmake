# cmake -DLIBRARY=libbinimg.so -DLIST=libbinimg.symbols -DMODE=check|update [-DUPDATE=TEXT]
#   -P symbols.cmake
# The library's exported symbols, demangled, sorted and one a line: MODE=check fails when they
# differ from LIST (naming each change and the command UPDATE that rewrites LIST); MODE=update
# writes them to LIST.
if(NOT EXISTS ${LIBRARY})
  message(FATAL_ERROR "${LIBRARY} is not built")
endif()
execute_process(COMMAND nm -D --defined-only ${LIBRARY} COMMAND c++filt
  OUTPUT_VARIABLE table RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm -D ${LIBRARY} failed")
endif()
string(REPLACE ";" "\\;" table "${table}")
string(REPLACE "\n" ";" table "${table}")
set(symbols "")
foreach(line IN LISTS table)
  # "ADDRESS TYPE NAME"; the name may hold spaces.
  if(line MATCHES "^[0-9a-fA-F]+ [A-Za-z] (.+)$")
    list(APPEND symbols "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(REMOVE_DUPLICATES symbols)
list(SORT symbols)
list(JOIN symbols "\n" text)
set(text "${text}\n")

if(MODE STREQUAL "update")
  file(WRITE ${LIST} "${text}")
  return()
endif()
file(READ ${LIST} committed)
if(NOT committed STREQUAL text)
  string(REPLACE ";" "\\;" committed "${committed}")
  string(REPLACE "\n" ";" committed "${committed}")
  set(added ${symbols})
  list(REMOVE_ITEM added ${committed})
  set(removed ${committed})
  list(REMOVE_ITEM removed ${symbols} "")
  set(report "")
  foreach(symbol IN LISTS added)
    string(APPEND report "\n  + ${symbol}")
  endforeach()
  foreach(symbol IN LISTS removed)
    string(APPEND report "\n  - ${symbol}")
  endforeach()
  message(FATAL_ERROR "The exported symbols of ${LIBRARY} differ from ${LIST}:${report}\n"
    "If the change of the ABI is meant, rewrite the list with: ${UPDATE}")
endif()
