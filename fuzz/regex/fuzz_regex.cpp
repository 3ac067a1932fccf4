// The engine against the plain reference on one pattern and a few texts.
// Input: a mode byte (bit 0: wrap the pattern as the search does; bit 1:
// pattern and texts are UTF-8, else CP932), the pattern up to the first zero
// byte, then texts separated by zero bytes.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/regex/engine_pair.h"

namespace {

constexpr std::size_t kMaxPattern = 48;
constexpr std::size_t kMaxText = 2000;
constexpr int kMaxTexts = 8;
constexpr long kBudget = 100000;  // reference steps; beyond, a text is skipped

void Check(const std::string& difference)
{
    if (difference.empty())
        return;
    std::fprintf(stderr, "engine and reference differ: %s\n", difference.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    if (size == 0)
        return 0;
    bool wrap = data[0] & 1;
    const Encoding enc = data[0] & 2 ? Encoding::Utf8 : Encoding::Cp932;
    std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    std::size_t cut = input.find('\0');
    std::string pattern = input.substr(0, cut);
    if (pattern.size() > kMaxPattern)
        return 0;

    EnginePair pair(enc);
    if (wrap)
        pattern = pair.engine().WrapPattern(pattern.c_str());
    Check(pair.Compile(pattern));
    if (!pair.compiled() || cut == std::string::npos)
        return 0;
    std::size_t at = cut + 1;
    for (int k = 0; k < kMaxTexts && at <= input.size(); ++k) {
        std::size_t next = input.find('\0', at);
        if (next == std::string::npos)
            next = input.size();
        if (next - at <= kMaxText)
            Check(pair.Match(input.substr(at, next - at), kBudget));
        at = next + 1;
    }
    return 0;
}
