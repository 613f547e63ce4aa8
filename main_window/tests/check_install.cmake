# Installs the window's component into a scratch prefix and checks that a desktop can list it:
# the executable, a .desktop entry that starts it on the file it is handed and names the icon,
# both installed.
# cmake -DBUILD_DIR=... -DPREFIX=... -P check_install.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                        --component window
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(desktop "${PREFIX}/share/applications/fr.morcelo.Morcelo.desktop")
foreach(installed bin/morcelo share/applications/fr.morcelo.Morcelo.desktop
                  share/icons/hicolor/scalable/apps/morcelo.svg)
  if(NOT EXISTS "${PREFIX}/${installed}")
    message(FATAL_ERROR "not installed: ${installed}")
  endif()
endforeach()

file(STRINGS "${desktop}" exec REGEX "^Exec=")
file(STRINGS "${desktop}" icon REGEX "^Icon=")
if(NOT exec STREQUAL "Exec=morcelo %f" OR NOT icon STREQUAL "Icon=morcelo")
  message(FATAL_ERROR
          "the entry must start morcelo on a file, with the morcelo icon: ${exec} ${icon}")
endif()

find_program(VALIDATE desktop-file-validate)
if(VALIDATE)
  execute_process(COMMAND "${VALIDATE}" "${desktop}" RESULT_VARIABLE valid)
  if(NOT valid EQUAL 0)
    message(FATAL_ERROR "desktop-file-validate refused ${desktop}")
  endif()
endif()
file(REMOVE_RECURSE "${PREFIX}")
