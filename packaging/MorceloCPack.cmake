# CPack: `cpack -G DEB` in the build folder gives the Debian package of the window and the
# command line, `cpack -G ZIP` in the Windows build the archive of morcelo.exe and
# morcelo-cli.exe.
set(CPACK_PACKAGE_NAME morcelo)
set(CPACK_PACKAGE_VENDOR "Morcelo")
set(CPACK_PACKAGE_CONTACT
    "Morcelo maintainers <maintainers@users.noreply.c-seed-1234d94c.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "cut a file into numbered pieces and join them back")
set(CPACK_STRIP_FILES ON)
# Folders as Debian wants them whatever the umask of whoever builds the package.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
         "Morcelo cuts a file into pieces of a chosen size (BASE.001, BASE.002, ...) and\n"
         "joins them back byte for byte. A window and a command line, in French.")
  # Libraries come from the binaries (dpkg-shlibdeps); Qt loads its platform plugins and its
  # SVG icon engine at run time, so those the window needs to open with its icon are named here.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6svg6")
  # libcrypto is loaded at run time too, where dpkg-shlibdeps cannot see it: its package by name.
  if(MORCELO_LIBCRYPTO_FILE)
    execute_process(COMMAND dpkg-query -S "${MORCELO_LIBCRYPTO_FILE}"
                    OUTPUT_VARIABLE crypto_owner RESULT_VARIABLE crypto_unknown
                    ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(crypto_unknown EQUAL 0 AND crypto_owner MATCHES "^([^:, ]+)")
      string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", ${CMAKE_MATCH_1}")
    else()
      message(WARNING "no Debian package holds ${MORCELO_LIBCRYPTO_FILE}: the package will not "
                      "name the one libcrypto comes in")
    endif()
  endif()
endif()

include(CPack)
