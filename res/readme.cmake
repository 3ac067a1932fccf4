# Build step: the readme as zabo shows it, in Shift_JIS (CP932) with CR LF
# line ends.  cmake -DIN=readme.txt -DOUT=dir/readme.txt -P readme.cmake
execute_process(COMMAND iconv -f UTF-8 -t CP932 "${IN}"
                OUTPUT_VARIABLE text RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "readme.txt: cannot convert to CP932: ${err}")
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUT}" "${text}")
