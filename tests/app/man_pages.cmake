# Renders each manual page as man does and fails on any warning of the
# formatter (a wrong macro, a character it cannot set, a line it cannot fit).
#   cmake -DPAGES=a.1,b.1 -P man_pages.cmake
string(REPLACE "," ";" pages "${PAGES}")
set(ENV{LC_ALL} C.UTF-8)
set(ENV{MANWIDTH} 80)
foreach(page ${pages})
  execute_process(COMMAND man --warnings -l "${page}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT err STREQUAL "" OR out STREQUAL "")
    message(FATAL_ERROR "${page} (${rc}): ${err}")
  endif()
endforeach()
