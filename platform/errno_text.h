// The system's error err as the user reads it: the common ones in Japanese,
// any other by its name and number, in a Japanese sentence too.
#pragma once

#include <string>

std::string ErrnoText(int err);
