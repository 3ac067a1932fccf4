// The documents that come with the program: the build puts them beside the
// program file, an installation among the documentation, found relative to
// the program's folder so that any install prefix works.
#pragma once

#include <string>

// Whether path names a regular file (after following links).
bool IsRegularFile(const std::string& path);

// Path of the document name for the program in programDir: beside it when
// there, else the installed one when that exists, else the one beside it.
std::string CompanionDocument(const std::string& programDir, const std::string& name);

// The file:// address of zabo.html for the running program (the default home
// page of the About box). Worked out once; valid for the process's life.
const char* DefaultHomePage();
