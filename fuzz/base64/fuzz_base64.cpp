// Decodes arbitrary text into an output area of exactly 3 bytes per 4 kept
// characters, the size callers are told to pass; encodes arbitrary bytes and
// decodes them back.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/quiet_messages.h"
#include "text/base64.h"

namespace {

bool Kept(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/'
           || c == '=';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QuietMessages();

    const std::string text(reinterpret_cast<const char*>(data), size);
    size_t kept = 0;
    for (const char* p = text.c_str(); *p; ++p)
        kept += Kept(static_cast<unsigned char>(*p));
    const size_t area = 3 * (std::min<size_t>(kept, kBase64MaxKept) / 4);
    std::unique_ptr<unsigned char[]> out(new unsigned char[area]);
    int n = Base64Decode(out.get(), text.c_str());
    if (n < -1 || (n >= 0 && static_cast<size_t>(n) > area) || (kept > kBase64MaxKept && n != -1))
        std::abort();

    // Any bytes survive a round trip.
    const int len = static_cast<int>(std::min<size_t>(size, 3000));
    std::unique_ptr<char[]> encoded(new char[4 * ((len + 2) / 3) + 1]);
    int chars = Base64Encode(encoded.get(), data, len);
    if (chars != 4 * ((len + 2) / 3))
        std::abort();
    encoded[chars] = 0;
    std::unique_ptr<unsigned char[]> back(new unsigned char[chars / 4 * 3]);
    if (Base64Decode(back.get(), encoded.get()) != len || std::memcmp(back.get(), data, len) != 0)
        std::abort();
    return 0;
}
