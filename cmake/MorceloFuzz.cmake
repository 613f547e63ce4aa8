# MORCELO_FUZZ=ON (with Clang) builds the libFuzzer targets of fuzz/, and every library they
# link, with AddressSanitizer, UndefinedBehaviorSanitizer and libFuzzer's coverage: the fuzzing
# build of scripts/fuzz.sh, in build-fuzz/.
option(MORCELO_FUZZ "Build the libFuzzer targets (Clang)" OFF)
if(MORCELO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "MORCELO_FUZZ needs Clang: -DCMAKE_CXX_COMPILER=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
