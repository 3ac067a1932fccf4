// Paths, starting programs, and the web browser's command line.
#pragma once

#include <functional>
#include <string>
#include <vector>

class QObject;

// The path without its last "/" and what follows; the path itself when it
// holds no "/". On Linux the byte "/" never occurs inside a character of the
// code page (second bytes start at 0x40) nor of UTF-8, so the last such byte
// is the separator.
std::string GetDirectory(const std::string& path);

// Starts the program of a command line, split by SplitString at blanks and
// tabs with double-quote grouping (quotes stripped), detached and without a
// shell, in the caller's environment and directory. Returns 1 when it was
// started; else reports "... を実行できません (error code N)" with errno
// and returns 0.
int RunCommand(const char* commandLine);
inline constexpr char kCommandSeparators[] = " \t";
// The same for arguments already split; commandLine is what a failure shows.
int RunArguments(const std::vector<std::string>& args, const char* commandLine);

// Looks up the browser's command line without waiting for it: $BROWSER when
// set (its first entry, "%s" as "%1"), else the Exec line of the desktop's
// default handler of x-scheme-handler/http as xdg-mime reports it, with %u/%U
// as "%1"; empty when there is none or it does not fit a command line. done
// gets it once, later, on context's thread, unless context is gone by then.
void LookUpBrowserCommand(QObject* context, std::function<void(const std::string& command)> done);
