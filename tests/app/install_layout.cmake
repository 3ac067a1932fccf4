# Installs the build into a staging folder and checks that every file lands
# under the prefix, with the program, its readme, desktop entry and icons.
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
foreach(f bin/zabo share/doc/zabo/readme.txt share/applications/zabo.desktop
          share/icons/hicolor/48x48/apps/zabo.png)
  if(NOT EXISTS "${STAGE}/opt/zabo/${f}")
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
file(REMOVE_RECURSE "${STAGE}")
