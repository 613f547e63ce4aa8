# Writes the README's "Command line" section as a text file with Windows line ends, for the
# archive that holds morcelo-cli.exe.
# cmake -DREADME=README.md -DOUTPUT=morcelo-cli.txt -P command_line_text.cmake
file(READ "${README}" readme)
string(FIND "${readme}" "\n## Command line\n" start)
if(start EQUAL -1)
  message(FATAL_ERROR "${README} has no \"## Command line\" section")
endif()
math(EXPR start "${start} + 1")
string(SUBSTRING "${readme}" ${start} -1 section)
# The section ends where the next one of the same level begins.
string(FIND "${section}" "\n## " end)
if(NOT end EQUAL -1)
  string(SUBSTRING "${section}" 0 ${end} section)
endif()
string(STRIP "${section}" section)
string(REPLACE "\n" "\r\n" section "${section}\n")
file(WRITE "${OUTPUT}" "${section}")
