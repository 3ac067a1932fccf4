# Makes the Debian package from the build, unpacks it and runs what it holds:
# the unpacked zabo and zabo-tail answer, the activation file and the desktop
# entry name the installed zabo, and the dependencies that dpkg-shlibdeps
# found name Qt 6.
#   cmake -DBUILD=<build dir> -DWORK=<empty folder> -DVERSION=<x.y> -P package.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed (${rc}): ${out}${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_CPACK_COMMAND} --config "${BUILD}/CPackConfig.cmake" -B "${WORK}")
file(GLOB deb "${WORK}/zabo_${VERSION}_*.deb")
if(NOT deb)
  message(FATAL_ERROR "no zabo_${VERSION}_ARCH.deb in ${WORK}")
endif()
run(dpkg-deb -x "${deb}" "${WORK}/root")
set(usr "${WORK}/root/usr")

run("${usr}/bin/zabo" --version)
if(NOT out STREQUAL "zabo ${VERSION}\n")
  message(FATAL_ERROR "zabo --version printed: ${out}")
endif()
run("${usr}/bin/zabo-tail" --help)
if(NOT out MATCHES "^Usage: zabo-tail FILE\n")
  message(FATAL_ERROR "zabo-tail --help printed: ${out}")
endif()

file(READ "${usr}/share/dbus-1/services/Zabo.Server.service" service)
if(NOT service MATCHES "\nExec=/usr/bin/zabo -Automation\n")
  message(FATAL_ERROR "the activation file does not lead to /usr/bin/zabo:\n${service}")
endif()
file(STRINGS "${usr}/share/applications/zabo.desktop" exec REGEX "^Exec=")
if(NOT exec STREQUAL "Exec=/usr/bin/zabo %f")
  message(FATAL_ERROR "the desktop entry does not start /usr/bin/zabo: ${exec}")
endif()
foreach(f share/icons/hicolor/48x48/apps/zabo.png
          share/doc/zabo/readme.txt share/doc/zabo/zabo.html
          share/man/man1/zabo.1.gz share/man/man1/zabo-tail.1.gz)
  if(NOT EXISTS "${usr}/${f}")
    message(FATAL_ERROR "not in the package: /usr/${f}")
  endif()
endforeach()

run(dpkg-deb -I "${deb}")
set(control "${out}")
string(REGEX MATCH "\n Depends: [^\n]*" depends "${control}")
foreach(lib libqt6core6 libqt6gui6 libqt6widgets6 libqt6dbus6)
  if(NOT depends MATCHES " ${lib} ")
    message(FATAL_ERROR "Depends lacks ${lib}:${depends}")
  endif()
endforeach()
foreach(field "\n Recommends: [^\n]*qt6-translations-l10n" "\n Description: ." "\n Version: ${VERSION}\n")
  if(NOT control MATCHES "${field}")
    message(FATAL_ERROR "the control file lacks ${field}:\n${control}")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
