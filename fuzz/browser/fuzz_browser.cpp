// Builds a browser command from arbitrary command and address texts (split at
// the first zero byte).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/quiet_messages.h"
#include "desktop/browser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QuietMessages();

    const std::string input(reinterpret_cast<const char*>(data), size);
    // Without a zero byte the whole input becomes the command and the address stays empty.
    const size_t zero = input.find('\0');
    const std::string browser = input.substr(0, zero);
    const std::string address = zero == std::string::npos ? "" : input.substr(zero + 1);

    const std::string command = BuildBrowserCommand(browser, address);
    // Only lengths are compared: 10 and 5 characters must give 13 when the command holds %1, whose
    // two characters vanish, and 16 when it does not.
    const size_t expected = browser.size() + address.size() + (browser.find("%1") == std::string::npos ? 1 : -2);
    if (command.size() > static_cast<size_t>(kMaxCommandLine))
        std::abort();
    if (expected <= static_cast<size_t>(kMaxCommandLine) && command.size() != expected)
        std::abort();
    // A result over the limit must come back empty, not cut short.
    if (expected > static_cast<size_t>(kMaxCommandLine) && !command.empty())
        std::abort();
    return 0;
}
