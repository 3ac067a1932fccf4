#include "text/codepage.h"

#include <iconv.h>

#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

constexpr char16_t kInvalid = 0xFFFD;

// Two-byte codes map through one table of 64 Ki entries built once from the
// C library's CP932 converter; single bytes need no table.
struct Tables {
    std::vector<char16_t> dbcs = std::vector<char16_t>(65536, kInvalid);
    std::unordered_map<char16_t, uint16_t> reverse;
};

char16_t ConvertPair(iconv_t cd, unsigned char lead, unsigned char trail)
{
    char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    char16_t out[2] = {};
    char* pin = in;
    char* pout = reinterpret_cast<char*>(out);
    size_t nin = 2, nout = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &pin, &nin, &pout, &nout) == static_cast<size_t>(-1) || nin != 0
        || nout != sizeof out - 2)
        return kInvalid;
    return out[0];
}

const Tables& GetTables()
{
    static Tables tables;
    static std::once_flag once;
    std::call_once(once, [] {
        iconv_t cd = iconv_open("UTF-16LE", "CP932");
        if (cd == reinterpret_cast<iconv_t>(-1))
            return;
        for (int lead = 0x81; lead <= 0xFC; ++lead) {
            if (!IsLeadByte(static_cast<unsigned char>(lead)))
                continue;
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                if (trail == 0x7F)
                    continue;
                char16_t u = ConvertPair(cd, lead, trail);
                tables.dbcs[lead * 256 + trail] = u;
                if (u != kInvalid)
                    tables.reverse.emplace(u, static_cast<uint16_t>(lead * 256 + trail));
            }
        }
        iconv_close(cd);
    });
    return tables;
}

char32_t SingleByte(unsigned char c)
{
    if (c < 0x80)
        return c;
    if (c >= 0xA1 && c <= 0xDF)  // half-width katakana
        return 0xFF61 + (c - 0xA1);
    return kInvalid;
}

}  // namespace

int IsLeadByteAt(const char* text, int p)
{
    if (p < 0 || p >= static_cast<int>(std::strlen(text)))
        return 0;
    int run = 0;
    for (int i = p; i >= 0 && IsLeadByte(static_cast<unsigned char>(text[i])); --i)
        ++run;
    return run % 2;
}

int IsTrailByteAt(const char* text, int p)
{
    if (p < 1 || p >= static_cast<int>(std::strlen(text)))
        return 0;
    return IsLeadByteAt(text, p - 1);
}

int PieceLength(const char* p, int limit)
{
    // The run of lead-byte values that ends the piece pairs up from its first
    // byte; an odd run means the last byte begins a character.
    int run = 0;
    for (int i = limit - 1; i >= 0 && IsLeadByte(static_cast<unsigned char>(p[i])); --i)
        ++run;
    return run % 2 ? limit - 1 : limit;
}

int DecodeChar(const char* p, int len, char32_t* cp)
{
    auto c = static_cast<unsigned char>(p[0]);
    if (!IsLeadByte(c)) {
        *cp = SingleByte(c);
        return 1;
    }
    if (len < 2 || p[1] == 0) {
        *cp = kInvalid;
        return 1;
    }
    *cp = GetTables().dbcs[c * 256 + static_cast<unsigned char>(p[1])];
    return 2;
}

QString DecodeText(const char* p, int len)
{
    QString out;
    out.reserve(len);
    for (int i = 0; i < len;) {
        // At a character boundary a run of ASCII bytes stands for itself.
        int ascii = i;
        while (ascii < len && static_cast<unsigned char>(p[ascii]) < 0x80)
            ++ascii;
        if (ascii > i) {
            out.append(QLatin1String(p + i, ascii - i));
            i = ascii;
            continue;
        }
        char32_t cp;
        i += DecodeChar(p + i, len - i, &cp);
        out.append(QChar(static_cast<char16_t>(cp)));
    }
    return out;
}

std::string EncodeText(const QString& text)
{
    const auto& reverse = GetTables().reverse;
    std::string out(2 * static_cast<size_t>(text.size()), '\0');  // two bytes a character at most
    char* o = out.data();
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u < 0x80) {
            *o++ = static_cast<char>(u);
        } else if (u >= 0xFF61 && u <= 0xFF9F) {
            *o++ = static_cast<char>(0xA1 + (u - 0xFF61));
        } else if (auto it = reverse.find(u); it != reverse.end()) {
            *o++ = static_cast<char>(it->second >> 8);
            *o++ = static_cast<char>(it->second & 0xFF);
        } else {
            *o++ = '?';
        }
    }
    out.resize(static_cast<size_t>(o - out.data()));
    return out;
}
