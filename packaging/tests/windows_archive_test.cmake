# The Windows archive: `cpack -G ZIP` gives one folder holding morcelo-cli.exe, which runs, the
# text for Windows users and the licences, each with Windows line ends and otherwise as its
# source in packaging/windows; the text speaks of Windows only; and with WINDOW on the window,
# morcelo.exe.
# cmake -DCPACK=... -DBUILD_DIR=... -DSCRATCH=... -DEMULATOR=... -DTEXTS=... -DVERSION=...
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
set(texts LICENCE-winpthreads.txt LICENCE.txt morcelo-cli.txt)
set(expected "${folder}/morcelo-cli.exe")
if(WINDOW)
  list(APPEND expected "${folder}/morcelo.exe")
endif()
foreach(text IN LISTS texts)
  list(APPEND expected "${folder}/${text}")
endforeach()
list(SORT expected)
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

# Each text: every line ends in CR LF, and without them it is its source, whole.
# (Read as bytes: file(READ) drops carriage returns from text.)
foreach(name IN LISTS texts)
  file(READ "${unpacked}/${name}" bytes HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\1 " bytes "${bytes}")
  if(bytes MATCHES "(^|([1-9a-f][0-9a-f]|0[0-9a-ce-f]) )0a " OR NOT bytes MATCHES "0d 0a $")
    message(FATAL_ERROR "${name} does not have Windows line ends throughout")
  endif()
  file(READ "${unpacked}/${name}" text)
  string(REPLACE "\r" "" text "${text}")
  file(READ "${TEXTS}/${name}" source)
  if(NOT text STREQUAL source)
    message(FATAL_ERROR "${name} in the archive is not packaging/windows/${name}")
  endif()
endforeach()

# The users' text names the program as they type it, the statuses Windows gives, and nothing
# of Linux's.
file(READ "${unpacked}/morcelo-cli.txt" text)
foreach(wanted "morcelo-cli.exe decouper" "  130  " "  143  " "Ctrl-C" "%ERRORLEVEL%")
  string(FIND "${text}" "${wanted}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "morcelo-cli.txt does not say '${wanted}'")
  endif()
endforeach()
foreach(linux "build/" "cmake" "flock" "nohup" "SIG" "/usr" "sudo" "apt-get" "terminal" "  129  ")
  string(FIND "${text}" "${linux}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "morcelo-cli.txt speaks of '${linux}', which Windows users do not have")
  endif()
endforeach()
foreach(name LICENCE.txt LICENCE-winpthreads.txt)
  file(READ "${unpacked}/${name}" text)
  string(FIND "${text}" "Permission is hereby granted" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${name} holds no licence text")
  endif()
endforeach()
file(REMOVE_RECURSE "${SCRATCH}")
