// The command line that opens an address in the web browser.
#pragma once

#include <string>

inline constexpr int kMaxCommandLine = 511;

// Puts address in place of the first "%1" of the browser command, or after it
// and one blank when it holds none; every other byte is kept as it is. A
// result longer than kMaxCommandLine bytes is refused with a message and
// gives the empty text, so the caller starts nothing.
std::string BuildBrowserCommand(const std::string& browser, const std::string& address);
