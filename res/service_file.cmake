# Install step: the activation file of the installed zabo, under
# share/dbus-1/services, with Exec= its absolute path in the install prefix.
# Set before: ZABO_SERVICE_TOOL (the tool that writes it), ZABO_WORK (a folder
# to write it in first), ZABO_BINDIR and ZABO_DATADIR (relative to the prefix).
# Installs into different prefixes or DESTDIRs may run at once: each writes
# its own copy first.
string(MD5 _where "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(_dir "${ZABO_WORK}/service-${_where}")
file(MAKE_DIRECTORY "${_dir}")
execute_process(COMMAND "${ZABO_SERVICE_TOOL}" "${CMAKE_INSTALL_PREFIX}/${ZABO_BINDIR}/zabo"
                        "${_dir}/Zabo.Server.service"
                RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "cannot write the activation file")
endif()
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${ZABO_DATADIR}/dbus-1/services" TYPE FILE
     FILES "${_dir}/Zabo.Server.service")
file(REMOVE_RECURSE "${_dir}")
