# Makes the Debian package from the build, unpacks it and runs what it holds:
# the unpacked zabo and zabo-tail answer, the activation file and the desktop
# entry name the installed zabo, the dependencies that dpkg-shlibdeps found
# name Qt 6, the copyright and the changelog are Debian's, and lintian finds
# no fault.
#   cmake -DBUILD=<build dir> -DWORK=<empty folder> -DVERSION=<x.y> -DMAINTAINER=<Name <address>>
#         -P package.cmake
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
file(GLOB deb "${WORK}/zabo_${VERSION}-*_*.deb")
if(NOT deb)
  message(FATAL_ERROR "no zabo_${VERSION}-RELEASE_ARCH.deb in ${WORK}")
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
string(REGEX MATCH "\n Version: ([^\n]*)" version "${control}")
set(version "${CMAKE_MATCH_1}")
string(FIND "${control}" "\n Maintainer: ${MAINTAINER}\n" maintained)
if(maintained EQUAL -1)
  message(FATAL_ERROR "the control file does not name the maintainer ${MAINTAINER}:\n${control}")
endif()
foreach(field "\n Recommends: [^\n]*qt6-translations-l10n" "\n Description: ." "\n Version: ${VERSION}-[0-9]+\n")
  if(NOT control MATCHES "${field}")
    message(FATAL_ERROR "the control file lacks ${field}:\n${control}")
  endif()
endforeach()

# The copyright file in the machine-readable format, as it stands.
set(doc "${usr}/share/doc/zabo")
file(READ "${doc}/copyright" copyright)
if(NOT copyright MATCHES "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
   OR NOT copyright MATCHES "\n\nFiles: \\*\nCopyright: [^\n]+\nLicense: [^\n]+\n ")
  message(FATAL_ERROR "the copyright file is not machine-readable:\n${copyright}")
endif()
# The changelog as gzip -9n leaves it (no name, no time, the best compression),
# its latest entry for this package's version, signed by its maintainer.
file(READ "${doc}/changelog.Debian.gz" header LIMIT 10 HEX)
if(NOT header MATCHES "^1f8b08000000000002")
  message(FATAL_ERROR "changelog.Debian.gz is not as gzip -9n writes it: ${header}")
endif()
run(gzip -dc "${doc}/changelog.Debian.gz")
set(changelog "${out}")
if(NOT changelog MATCHES "^zabo \\(([^)]+)\\) ")
  message(FATAL_ERROR "the changelog does not begin with an entry of zabo:\n${changelog}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL version)
  message(FATAL_ERROR "the changelog's latest entry is for ${CMAKE_MATCH_1}, the package is ${version}")
endif()
string(REGEX MATCH "\n -- ([^\n]*)  " signature "${changelog}")
if(NOT CMAKE_MATCH_1 STREQUAL MAINTAINER)
  message(FATAL_ERROR "the changelog's latest entry is signed by ${CMAKE_MATCH_1}, not ${MAINTAINER}")
endif()

# Errors and warnings fail; the informational tags are left to the packager.
# The package is not uploaded to Debian, so it has no request-for-packaging
# bug for its first changelog entry to close.
execute_process(COMMAND lintian --fail-on error,warning --tag-display-limit 0
                        --suppress-tags initial-upload-closes-no-bugs "${deb}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "lintian (${rc}):\n${out}${err}")
endif()
file(REMOVE_RECURSE "${WORK}")
