# Copies a text file with Windows line ends, for the archive that holds morcelo-cli.exe.
# cmake -DINPUT=morcelo-cli.txt -DOUTPUT=build/morcelo-cli.txt -P crlf_text.cmake
file(READ "${INPUT}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUTPUT}" "${text}")
