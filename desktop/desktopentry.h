// Desktop entry files (.desktop) of installed applications: finding one by its
// id and turning its Exec line into a command line for RunCommand.
#pragma once

#include <string>

// The path of the desktop entry named id (e.g. "firefox.desktop") in
// $XDG_DATA_HOME/applications, then in each $XDG_DATA_DIRS/applications (an
// id "vendor-name.desktop" also as vendor/name.desktop);
// empty when there is none.
std::string FindDesktopEntry(const std::string& id);

// The Exec value of the file's [Desktop Entry] group, with the value escapes
// (\s \n \t \r \\) resolved; empty when the file or the key is missing.
std::string ReadDesktopExec(const std::string& path);

// Rewrites an Exec value as a command line of blank-separated tokens, double
// quotes around those holding blanks: %u and %U become "%1", %% a percent sign,
// and the other field codes are dropped, with arguments that held nothing
// else. Empty when the value is malformed (a quote left open) or an argument
// holds a double quote, which a command line cannot carry.
std::string ExecToCommandLine(const std::string& exec);
