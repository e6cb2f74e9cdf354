# Writes a text file for Windows tools, with CR LF line ends. With GROFF
# given, the input is a manual page, rendered first as plain text (ASCII,
# no overstriking) with the number register "windows" set to 1: a page
# gives its Windows words where the systems differ.
#   cmake -DIN=FILE -DOUT=FILE [-DGROFF=PATH] -P windows_text.cmake
if(GROFF)
  execute_process(COMMAND ${GROFF} -man -Tascii -P-cbou -rwindows=1 ${IN}
    OUTPUT_VARIABLE text RESULT_VARIABLE status ERROR_QUIET)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "groff could not render ${IN}")
  endif()
else()
  file(READ ${IN} text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
