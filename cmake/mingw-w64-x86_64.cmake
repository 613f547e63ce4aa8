# Cross-compiles for 64-bit Windows with Debian's mingw-w64 and runs the results under Wine.
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DMORCELO_WINDOW=OFF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MORCELO_MINGW_TRIPLE x86_64-w64-mingw32)
# The posix-thread flavour: the win32 one lacks std::thread and std::mutex in GCC 12.
set(CMAKE_C_COMPILER ${MORCELO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MORCELO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MORCELO_MINGW_TRIPLE}-windres)

# Fully static, so that an .exe runs on a bare Windows (or Wine prefix) without the MinGW DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

set(CMAKE_FIND_ROOT_PATH /usr/${MORCELO_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# CTest and test discovery run the .exe files through Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
# Tests are listed when CTest runs, not at build time, so that building needs no Wine server.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
