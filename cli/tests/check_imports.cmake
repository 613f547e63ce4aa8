# Fails when the executable imports a library that loads user32: a console process with user32
# loaded gets no logoff or shutdown event, and would be ended without removing its temporaries.
# cmake -DOBJDUMP=... -DEXECUTABLE=... -P check_imports.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND "${OBJDUMP}" -p "${EXECUTABLE}" OUTPUT_VARIABLE headers
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${EXECUTABLE} failed: ${result}")
endif()
string(REGEX MATCHALL "DLL Name: [^\r\n]+" lines "${headers}")
if(NOT lines)
  message(FATAL_ERROR "no import table in ${EXECUTABLE}")
endif()

# user32 itself, and the libraries that load it when they are loaded.
set(loading_user32 user32 gdi32 shell32 shlwapi ole32 oleaut32 comctl32 comdlg32 imm32)
set(found "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^DLL Name: " "" dll "${line}")
  string(TOLOWER "${dll}" dll)
  string(REGEX REPLACE "\\.dll$" "" stem "${dll}")
  message(STATUS "imports ${dll}")
  if(stem IN_LIST loading_user32)
    list(APPEND found "${dll}")
  endif()
endforeach()
if(found)
  message(FATAL_ERROR "${EXECUTABLE} imports ${found}, and with it user32")
endif()
