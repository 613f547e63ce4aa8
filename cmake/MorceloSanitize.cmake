# MORCELO_SANITIZE=ON builds every target with AddressSanitizer and UndefinedBehaviorSanitizer:
# the second build of scripts/test.sh, in build-sanitize/. A finding ends the program at once
# (no recovery), so that the test that provoked it fails.
option(MORCELO_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(MORCELO_SANITIZE)
  if(MSVC OR CMAKE_CROSSCOMPILING)
    message(FATAL_ERROR "MORCELO_SANITIZE needs GCC or Clang building for this machine")
  endif()
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
