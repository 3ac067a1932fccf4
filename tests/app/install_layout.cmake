# Installs the build into a staging folder and checks that every file lands
# under the prefix, with the program, its readme and home page, desktop entry,
# icons, man pages, and the activation file and desktop entry that lead to the
# installed program.
#   cmake -DBUILD=<build dir> -DSTAGE=<empty folder> -P install_layout.cmake
file(REMOVE_RECURSE "${STAGE}")
set(ENV{DESTDIR} "${STAGE}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD}" --prefix /opt/zabo
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()
file(GLOB_RECURSE installed RELATIVE "${STAGE}" "${STAGE}/*")
foreach(f ${installed})
  if(NOT f MATCHES "^opt/zabo/")
    message(FATAL_ERROR "installed outside the prefix: /${f}")
  endif()
endforeach()
foreach(f bin/zabo bin/zabo-tail share/doc/zabo/readme.txt share/doc/zabo/zabo.html
          share/applications/zabo.desktop share/icons/hicolor/48x48/apps/zabo.png
          share/man/man1/zabo.1.gz share/man/man1/zabo-tail.1.gz)
  if(NOT EXISTS "${STAGE}/opt/zabo/${f}")
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
file(READ "${STAGE}/opt/zabo/share/dbus-1/services/Zabo.Server.service" service)
if(NOT service STREQUAL "[D-BUS Service]\nName=Zabo.Server\nExec=/opt/zabo/bin/zabo -Automation\n")
  message(FATAL_ERROR "the activation file does not lead to the installed zabo:\n${service}")
endif()
file(STRINGS "${STAGE}/opt/zabo/share/applications/zabo.desktop" exec REGEX "^Exec=")
if(NOT exec STREQUAL "Exec=/opt/zabo/bin/zabo %f")
  message(FATAL_ERROR "the desktop entry does not start the installed zabo: ${exec}")
endif()
file(REMOVE_RECURSE "${STAGE}")
