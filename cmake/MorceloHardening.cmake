# Debian's hardening flags, those `DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags` gives
# on amd64, for every target of a Linux build: checked buffer functions, stack protector and
# stack clash protection, control-flow protection, read-only relocations bound at start. The
# package test checks the installed programs with hardening-check. Left out of the sanitizer and
# fuzzing builds, whose own instrumentation takes their place, and of the Windows build.
option(MORCELO_HARDENING "Build with Debian's hardening flags" ON)
if(MORCELO_HARDENING AND NOT WIN32 AND NOT MORCELO_SANITIZE AND NOT MORCELO_FUZZ)
  # glibc checks buffers only in an optimised build, and warns otherwise.
  add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  add_compile_options(-fstack-protector-strong -fstack-clash-protection -fcf-protection)
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
