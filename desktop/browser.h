// The command line that opens an address in the web browser.
#pragma once

#include <optional>
#include <string>
#include <vector>

inline constexpr int kMaxCommandLine = 511;

// Puts address in place of the first "%1" of the browser command, or after it
// and one blank when it holds none; every other byte is kept as it is. A
// result longer than kMaxCommandLine bytes is refused with a message and
// gives the empty text, so the caller starts nothing.
std::string BuildBrowserCommand(const std::string& browser, const std::string& address);

// The arguments that start the browser on address: the browser command split
// as RunCommand splits it, then the address put in place of the first "%1"
// within its argument, or added as an argument of its own. Whatever the
// address holds, it stays within one argument. nullopt when the command does
// not split (reported).
std::optional<std::vector<std::string>> BrowserArguments(const std::string& browser, const std::string& address);
