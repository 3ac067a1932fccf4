// Splits arbitrary text at arbitrary separators. The first byte picks how many
// of the following bytes (0 to 3) are separators and whether to strip.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/quiet_messages.h"
#include "text/splitstring.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QuietMessages();
    if (size == 0)
        return 0;

    const size_t nSeps = std::min<size_t>(data[0] & 3, size - 1);
    const bool strip = data[0] & 4;
    const std::string seps(reinterpret_cast<const char*>(data + 1), nSeps);
    const std::string text(reinterpret_cast<const char*>(data + 1 + nSeps), size - 1 - nSeps);

    std::vector<std::string> out{"unchanged"};
    int n = SplitString(out, text.c_str(), seps.c_str(), strip);
    if (n == -1) {
        if (out.size() != 1 || out[0] != "unchanged")
            std::abort();
        return 0;
    }
    if (n < 0 || n > kSplitMaxTokens || static_cast<size_t>(n) != out.size())
        std::abort();
    size_t total = 0;
    for (const std::string& token : out) {
        if (token.empty())
            std::abort();
        total += token.size();
    }
    if (total > text.size())
        std::abort();
    return 0;
}
