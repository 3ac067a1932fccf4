// SIGTERM, SIGINT and SIGHUP close the main window as the user would, so that
// the window position, the options and the instance counter are written back.
// A second such signal ends the process at once.
#pragma once

void CloseOnTerminationSignals();
