# Install step: the files whose Exec line names the installed zabo by its
# absolute path in the install prefix: the activation file under
# share/dbus-1/services and the desktop entry under share/applications.
# Set before: ZABO_EXEC_TOOL (the tool that writes them), ZABO_WORK (a folder
# to write them in first), ZABO_DESKTOP_ENTRY (the entry to start from),
# ZABO_BINDIR and ZABO_DATADIR (relative to the prefix). Installs into
# different prefixes or DESTDIRs may run at once: each writes its own copies
# first.
string(MD5 _where "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(_dir "${ZABO_WORK}/exec-files-${_where}")
file(MAKE_DIRECTORY "${_dir}")
set(_program "${CMAKE_INSTALL_PREFIX}/${ZABO_BINDIR}/zabo")
function(write_exec_file kind)
  execute_process(COMMAND "${ZABO_EXEC_TOOL}" ${kind} "${_program}" ${ARGN} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot write the ${kind} file that names ${_program}")
  endif()
endfunction()
write_exec_file(service "${_dir}/Zabo.Server.service")
write_exec_file(desktop "${ZABO_DESKTOP_ENTRY}" "${_dir}/zabo.desktop")
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${ZABO_DATADIR}/dbus-1/services" TYPE FILE
     FILES "${_dir}/Zabo.Server.service")
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${ZABO_DATADIR}/applications" TYPE FILE
     FILES "${_dir}/zabo.desktop")
file(REMOVE_RECURSE "${_dir}")
