# The Windows archive: `cpack -G ZIP` gives one folder holding morcelo-cli.exe, which runs,
# morcelo-cli.txt, the README's "Command line" section as it stands, with Windows line ends, and
# with WINDOW on the window, morcelo.exe.
# cmake -DCPACK=... -DBUILD_DIR=... -DSCRATCH=... -DEMULATOR=... -DREADME=... -DVERSION=...
#       -DWINDOW=ON|OFF -P windows_archive_test.cmake
file(REMOVE_RECURSE "${SCRATCH}")
execute_process(COMMAND "${CPACK}" -G ZIP --config "${BUILD_DIR}/CPackConfig.cmake" -B "${SCRATCH}"
                RESULT_VARIABLE result OUTPUT_VARIABLE log ERROR_VARIABLE log)
set(folder morcelo-${VERSION}-win64)
set(archive "${SCRATCH}/${folder}.zip")
if(NOT result EQUAL 0 OR NOT EXISTS "${archive}")
  message(FATAL_ERROR "cpack -G ZIP did not write ${archive}:\n${log}")
endif()
file(SIZE "${archive}" archive_size)
message(STATUS "${folder}.zip: ${archive_size} bytes")

execute_process(COMMAND "${CMAKE_COMMAND}" -E tar tf "${archive}" OUTPUT_VARIABLE listing
                RESULT_VARIABLE result)
string(REGEX REPLACE "\n$" "" listing "${listing}")
string(REPLACE "\n" ";" entries "${listing}")
list(FILTER entries EXCLUDE REGEX "/$")
list(SORT entries)
set(expected "${folder}/morcelo-cli.exe;${folder}/morcelo-cli.txt")
if(WINDOW)
  list(APPEND expected "${folder}/morcelo.exe")
endif()
if(NOT entries STREQUAL "${expected}")
  message(FATAL_ERROR "the archive holds: ${listing}")
endif()

file(MAKE_DIRECTORY "${SCRATCH}/unpacked")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar xf "${archive}"
                WORKING_DIRECTORY "${SCRATCH}/unpacked" RESULT_VARIABLE result)
set(unpacked "${SCRATCH}/unpacked/${folder}")

# The program from the archive runs on its own (it is linked statically).
execute_process(COMMAND ${EMULATOR} "${unpacked}/morcelo-cli.exe" --version
                OUTPUT_VARIABLE version_line RESULT_VARIABLE result)
string(STRIP "${version_line}" version_line)
if(NOT result EQUAL 0 OR NOT version_line STREQUAL "morcelo-cli ${VERSION}")
  message(FATAL_ERROR "morcelo-cli.exe --version from the archive: ${result} '${version_line}'")
endif()

# The text: every line ends in CR LF, and without them it is the README's section, from its
# heading to the next heading of the same level (or the end), whole.
# (Read as bytes: file(READ) drops carriage returns from text.)
file(READ "${unpacked}/morcelo-cli.txt" bytes HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\1 " bytes "${bytes}")
if(bytes MATCHES "(^|([1-9a-f][0-9a-f]|0[0-9a-ce-f]) )0a " OR NOT bytes MATCHES "0d 0a $")
  message(FATAL_ERROR "morcelo-cli.txt does not have Windows line ends throughout")
endif()
file(READ "${unpacked}/morcelo-cli.txt" text)
string(REPLACE "\r" "" text "${text}")
if(NOT text MATCHES "^## Command line\n")
  message(FATAL_ERROR "morcelo-cli.txt does not begin with the section's heading")
endif()
file(READ "${README}" readme)
string(FIND "${readme}" "\n${text}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "morcelo-cli.txt is not the README's section as it stands")
endif()
string(LENGTH "\n${text}" length)
math(EXPR after "${at} + ${length}")
string(SUBSTRING "${readme}" ${after} -1 rest)
if(NOT rest MATCHES "^(\n*## |\n*$)")
  message(FATAL_ERROR "morcelo-cli.txt stops before the end of the README's section")
endif()
file(REMOVE_RECURSE "${SCRATCH}")
