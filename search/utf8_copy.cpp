#include "search/utf8_copy.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "text/codepage.h"

namespace {

constexpr int kMarkEvery = 16;
constexpr uint64_t kHighBits = 0x8080808080808080ull;

// What a character of the text becomes: its UTF-8 bytes, how many they are
// (the low two bits of lens) and how many bytes of the text it spans (the
// rest), as the code page decodes it, a lead byte before a line end standing
// alone. Four bytes, written whole: what follows the character's bytes is
// written over by the next.
struct Code {
    char utf8[3];
    uint8_t lens;
    int Bytes() const { return lens & 3; }
    int Spans() const { return lens >> 2; }
};

Code MakeCode(char32_t cp, int spans)
{
    Code code{};
    int n = 1;
    if (cp < 0x80) {
        code.utf8[0] = static_cast<char>(cp);
    } else if (cp < 0x800) {
        code.utf8[0] = static_cast<char>(0xC0 | (cp >> 6));
        code.utf8[1] = static_cast<char>(0x80 | (cp & 0x3F));
        n = 2;
    } else {  // the code page's characters all lie in the first plane
        code.utf8[0] = static_cast<char>(0xE0 | (cp >> 12));
        code.utf8[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        code.utf8[2] = static_cast<char>(0x80 | (cp & 0x3F));
        n = 3;
    }
    code.lens = static_cast<uint8_t>(spans << 2 | n);
    return code;
}

// The code of every byte alone, and of every byte above ASCII with every
// byte after it (that of the byte alone when it is no lead byte).
struct Codes {
    Code single[256];
    Code pair[128 * 256];  // by (first - 0x80) * 256 + second
};

const Codes& GetCodes()
{
    static const Codes* codes = [] {
        auto* c = new Codes;
        for (int b = 0; b < 256; ++b) {
            const char byte = static_cast<char>(b);
            char32_t cp;
            DecodeChar(&byte, 1, &cp);
            c->single[b] = MakeCode(cp, 1);
            if (b < 0x80)
                continue;
            if (!IsLeadByte(static_cast<unsigned char>(b))) {
                std::fill_n(c->pair + (b - 0x80) * 256, 256, c->single[b]);
                continue;
            }
            for (int t = 0; t < 256; ++t) {
                const char bytes[2] = {byte, static_cast<char>(t)};
                if (t == '\n' || t == '\r') {
                    c->pair[(b - 0x80) * 256 + t] = MakeCode(0xFFFD, 1);
                    continue;
                }
                const int spans = DecodeChar(bytes, 2, &cp);
                c->pair[(b - 0x80) * 256 + t] = MakeCode(cp, spans);
            }
        }
        return c;
    }();
    return *codes;
}

// For every character of the first plane, the one code that decodes to it
// (a single byte, or a lead byte and the byte after it), or 0 when none or
// several do.
const std::vector<uint16_t>& UniqueCodes()
{
    static const std::vector<uint16_t>* codes = [] {
        auto* unique = new std::vector<uint16_t>(0x10000, 0);
        std::vector<uint8_t> count(0x10000, 0);
        auto note = [&](const char* bytes, int n) {
            char32_t cp;
            if (DecodeChar(bytes, n, &cp) != n || cp >= 0x10000 || cp == 0xFFFD)
                return;
            if (count[cp] < 2)
                ++count[cp];
            const auto first = static_cast<unsigned char>(bytes[0]);
            (*unique)[cp] = static_cast<uint16_t>(n == 2 ? first << 8 | static_cast<unsigned char>(bytes[1]) : first);
        };
        for (int b = 1; b < 256; ++b) {
            char bytes[2] = {static_cast<char>(b), 0};
            if (!IsLeadByte(static_cast<unsigned char>(b))) {
                note(bytes, 1);
                continue;
            }
            for (int t = 1; t < 256; ++t) {
                bytes[1] = static_cast<char>(t);
                note(bytes, 2);
            }
        }
        for (size_t cp = 0; cp < count.size(); ++cp)
            if (count[cp] != 1)
                (*unique)[cp] = 0;
        return unique;
    }();
    return *codes;
}

// The code of the character at p, of which avail >= 1 bytes are readable.
const Code& CodeAt(const Codes& codes, const char* p, int avail)
{
    const auto c = static_cast<unsigned char>(p[0]);
    if (avail > 1 && c >= 0x80)
        return codes.pair[(c - 0x80) * 256 + static_cast<unsigned char>(p[1])];
    return codes.single[c];
}

// A plain loop that the compiler widens to the processor's vectors.
[[gnu::always_inline]] inline bool AllAscii(const char* text, int len)
{
    unsigned char any = 0;
    for (int i = 0; i < len; ++i)
        any |= static_cast<unsigned char>(text[i]);
    return any < 0x80;
}

__attribute__((target("avx2"))) bool AllAsciiAvx2(const char* text, int len) { return AllAscii(text, len); }

}  // namespace

bool CUtf8Copy::IsAscii(const char* text, int len)
{
    static const bool avx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return avx2 ? AllAsciiAvx2(text, len) : AllAscii(text, len);
}

void CUtf8Copy::Use(const char* text, int len)
{
    m_pText = m_pData = text;
    m_nText = m_nSize = len;
}

void CUtf8Copy::Decode(const char* text, int len)
{
    if (IsAscii(text, len))
        return Use(text, len);
    const Codes& codes = GetCodes();
    m_pText = text;
    m_nText = len;
    m_aMarks.clear();
    // A byte becomes at most three, and the last code writes four.
    m_str.resize(static_cast<size_t>(len) * 3 + 1);
    char* const base = m_str.data();
    char* out = base;
    for (int i = 0; i < len;) {
        m_aMarks.emplace_back(i, static_cast<int>(out - base));
        const int stop = std::min(len, i + kMarkEvery);
        while (i < stop) {
            // ASCII stands for itself, eight bytes at a time where it can.
            uint64_t w;
            if (static_cast<unsigned char>(text[i]) < 0x80) {
                if (i + 8 <= len && (std::memcpy(&w, text + i, 8), !(w & kHighBits))) {
                    std::memcpy(out, &w, 8);
                    out += 8;
                    i += 8;
                } else {
                    *out++ = text[i++];
                }
                continue;
            }
            const Code& code = CodeAt(codes, text + i, len - i);
            std::memcpy(out, &code, sizeof code);
            out += code.Bytes();
            i += code.Spans();
        }
    }
    m_pData = base;
    m_nSize = static_cast<int>(out - base);
}

std::pair<int, int> CUtf8Copy::WalkTo(int target, bool inText) const
{
    auto mark = std::upper_bound(m_aMarks.begin(), m_aMarks.end(), target,
                                 [inText](int t, const std::pair<int, int>& m) {
                                     return t < (inText ? m.first : m.second);
                                 }) - 1;
    const Codes& codes = GetCodes();
    auto [i, pos] = *mark;
    while ((inText ? i : pos) < target && i < m_nText) {
        const Code& code = CodeAt(codes, m_pText + i, m_nText - i);
        i += code.Spans();
        pos += code.Bytes();
    }
    return {i, pos};
}

int CUtf8Copy::ToCopy(int col) const
{
    if (m_pData == m_pText)
        return col;
    return col >= m_nText ? m_nSize : WalkTo(col, true).second;
}

int CUtf8Copy::ToText(int pos) const
{
    if (m_pData == m_pText)
        return pos;
    return pos >= m_nSize ? m_nText : WalkTo(pos, false).first;
}

// For every character of the first plane, whether some bytes of the code
// page, valid or not, decode to it.
const std::vector<bool>& Cp932Decodes()
{
    static const std::vector<bool>* decodes = [] {
        auto* any = new std::vector<bool>(0x10000, false);
        auto note = [&](const char* bytes, int n) {
            char32_t cp;
            DecodeChar(bytes, n, &cp);
            if (cp < 0x10000)
                (*any)[cp] = true;
        };
        (*any)[0xFFFD] = true;
        for (int b = 0; b < 256; ++b) {
            char bytes[2] = {static_cast<char>(b), 0};
            note(bytes, 1);
            for (int t = 0; t < 256 && IsLeadByte(static_cast<unsigned char>(b)); ++t) {
                bytes[1] = static_cast<char>(t);
                note(bytes, 2);
            }
        }
        return any;
    }();
    return *decodes;
}

std::string CUtf8Copy::UniqueCp932Run(std::string_view utf8)
{
    const std::vector<uint16_t>& unique = UniqueCodes();
    std::string best, run;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const int n = static_cast<int>(utf8.size());
    for (int i = 0; i <= n;) {
        const int len = i < n ? Utf8SequenceLength(p + i, n - i) : 0;
        const char32_t cp = len ? Utf8CodePoint(p + i, len) : 0;
        const uint16_t code = cp < 0x10000 ? unique[cp] : 0;
        if (!code) {
            if (run.size() > best.size())
                best = run;
            run.clear();
            i += len ? len : 1;
            continue;
        }
        if (code > 0xFF)
            run += static_cast<char>(code >> 8);
        run += static_cast<char>(code & 0xFF);
        i += len;
    }
    return best;
}

bool CUtf8Copy::Cp932Lacks(std::string_view utf8)
{
    const std::vector<bool>& decodes = Cp932Decodes();
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const int n = static_cast<int>(utf8.size());
    for (int i = 0; i < n;) {
        const int len = Utf8SequenceLength(p + i, n - i);
        if (!len)
            return false;  // not UTF-8: no character to tell of
        const char32_t cp = Utf8CodePoint(p + i, len);
        if (cp >= 0x10000 || !decodes[cp])
            return true;
        i += len;
    }
    return false;
}
