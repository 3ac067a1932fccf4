#include "text/codepage.h"

#include <iconv.h>

#include <algorithm>
#include <bit>
#include <cstdint>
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
    // Holds defined pairs only, so a character without an entry, U+FFFD included, has no two-byte
    // code.
    std::unordered_map<char16_t, uint16_t> reverse;
};

char16_t ConvertPair(iconv_t cd, unsigned char lead, unsigned char trail)
{
    char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    char16_t out[2] = {};
    char* pin = in;
    char* pout = reinterpret_cast<char*>(out);
    size_t nin = 2, nout = sizeof out;
    // Puts the shared converter back into its initial state, so a pair that failed before cannot
    // affect this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // A pair counts only if both bytes were consumed and exactly one UTF-16 unit (2 of the 4
    // output bytes) came out.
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
        // Naming the byte order keeps the converter from writing a byte-order mark, which would
        // take the place of the first unit.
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
                // The index is the code itself: lead 0x82 and trail 0xA0 give entry 0x82A0, which
                // holds U+3042.
                tables.dbcs[lead * 256 + trail] = u;
                if (u != kInvalid)
                    tables.reverse.emplace(u, static_cast<uint16_t>(lead * 256 + trail));
            }
        }
        iconv_close(cd);
    });
    return tables;
}

// ASCII maps to itself, so 0x5C stays a backslash. 0xB1 gives 0xFF61 + 0x10 = U+FF71.
char32_t SingleByte(unsigned char c)
{
    if (c < 0x80)
        return c;
    if (c >= 0xA1 && c <= 0xDF)  // half-width katakana
        return 0xFF61 + (c - 0xA1);
    return kInvalid;
}

void AppendCodePoint(QString& out, char32_t cp)
{
    if (cp < 0x10000) {
        out.append(QChar(static_cast<char16_t>(cp)));
    } else {
        out.append(QChar(QChar::highSurrogate(cp)));
        out.append(QChar(QChar::lowSurrogate(cp)));
    }
}

// Writes the code point as UTF-8 at o; returns the end of what it wrote.
char* PutUtf8(char* o, char32_t cp)
{
    if (cp < 0x80) {
        *o++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *o++ = static_cast<char>(0xC0 | (cp >> 6));
        *o++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *o++ = static_cast<char>(0xE0 | (cp >> 12));
        *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *o++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *o++ = static_cast<char>(0xF0 | (cp >> 18));
        *o++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *o++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return o;
}

// Where the run of ASCII bytes from i ends (n at most), eight bytes a step.
qsizetype AsciiRunEnd(const char* p, qsizetype i, qsizetype n)
{
    for (uint64_t w; i + 8 <= n; i += 8) {
        std::memcpy(&w, p + i, 8);
        if (w & 0x8080808080808080u)
            break;
    }
    while (i < n && static_cast<unsigned char>(p[i]) < 0x80)
        ++i;
    return i;
}

bool IsAsciiWordByte(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '-';
}

// Lead-byte values in the run that ends at i (bounded by the text's start).
int LeadRunAt(const unsigned char* t, int i)
{
    int run = 0;
    while (i - run >= 0 && IsLeadByte(t[i - run]))
        ++run;
    return run;
}

// Whether the byte at i is either byte of a double-byte character, by the
// run rule: the byte after a lead byte that begins a character is its second.
bool InDoubleByteChar(const unsigned char* t, int i)
{
    const int run = LeadRunAt(t, i);
    if (run > 0)
        return true;  // an odd run begins a character here, an even one ends one
    return i > 0 && LeadRunAt(t, i - 1) % 2 == 1;
}

}  // namespace

// Completed with either of two continuation bytes, one of which every lead
// byte accepts in second place.
bool IsUtf8Prefix(const unsigned char* p, int avail)
{
    // Completed with either of two continuation bytes, one of which every
    // lead byte accepts in second place.
    for (unsigned char fill : {0x80, 0xA0}) {
        unsigned char seq[4] = {fill, fill, fill, fill};
        std::memcpy(seq, p, std::min(avail, 4));
        // A length above avail means the sequence needed filler bytes, so the real ones were cut
        // short. A lone 0xE0 fails with 0x80 but passes with 0xA0 as three bytes, and 3 > 1.
        if (Utf8SequenceLength(seq, 4) > avail)
            return true;
    }
    return false;
}

int IsLeadByteAt(const char* text, int p)
{
    // The position of the terminating zero is already out of range.
    if (p < 0 || p >= static_cast<int>(std::strlen(text)))
        return 0;
    int run = 0;
    for (int i = p; i >= 0 && IsLeadByte(static_cast<unsigned char>(text[i])); --i)
        ++run;
    // In 0x81 0x81 0x41 the run is 1 at index 0, which begins a pair, and 2 at index 1, which ends
    // it.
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
    // Dropping the last byte leaves the pair whole for the next piece. With a limit of 1 on a lead
    // byte the result is 0, so a caller that loops must allow for no progress.
    return run % 2 ? limit - 1 : limit;
}

int PieceLength(Encoding enc, const char* p, int limit)
{
    if (enc == Encoding::Cp932)
        return PieceLength(p, limit);
    // A sequence cut by the limit stays whole for the next piece.
    const auto* t = reinterpret_cast<const unsigned char*>(p);
    // Three steps back are enough, because a cut sequence has at most three of its four bytes.
    // With limit 10 and 0xE3 0x81 at the end, k = 2 finds the first byte and the result is 8; a
    // complete sequence leaves the limit as it is.
    for (int k = 1; k <= 3 && k <= limit; ++k) {
        if (!IsUtf8Continuation(t[limit - k]))
            return IsUtf8Prefix(t + limit - k, k) ? limit - k : limit;
    }
    return limit;
}

bool IsWordByte(Encoding enc, const char* text, int len, int i)
{
    const auto* t = reinterpret_cast<const unsigned char*>(text);
    if (enc == Encoding::Cp932) {
        // The double-byte test comes first: a second byte may be an ASCII
        // value (0x40..0x7E), and its character is whole in the word.
        return InDoubleByteChar(t, i) || IsAsciiWordByte(t[i]);
    }
    if (t[i] < 0x80)
        return IsAsciiWordByte(t[i]);
    const int start = Utf8CharStart(t, len, 0, i);
    const int n = Utf8SequenceLength(t + start, len - start);
    if (n == 0)
        return false;  // an invalid byte ends a word
    const char32_t cp = Utf8CodePoint(t + start, n);
    return QChar::isLetterOrNumber(cp) || QChar::isMark(cp);
}

const char* CharsetName(Encoding enc) { return enc == Encoding::Utf8 ? "utf-8" : "Shift_JIS"; }

int DecodeChar(Encoding enc, const char* p, int len, char32_t* cp)
{
    if (enc == Encoding::Cp932)
        return DecodeChar(p, len, cp);
    const auto* t = reinterpret_cast<const unsigned char*>(p);
    const int n = Utf8SequenceLength(t, len);
    *cp = n ? Utf8CodePoint(t, n) : kInvalid;
    // An invalid byte advances by one, so decoding resumes at the very next byte and loops always
    // make progress.
    return n ? n : 1;
}

int DecodeChar(const char* p, int len, char32_t* cp)
{
    auto c = static_cast<unsigned char>(p[0]);
    if (!IsLeadByte(c)) {
        *cp = SingleByte(c);
        return 1;
    }
    // A lead byte before a zero spans one byte only, so the terminator is not swallowed as a trail
    // byte.
    if (len < 2 || p[1] == 0) {
        *cp = kInvalid;
        return 1;
    }
    *cp = GetTables().dbcs[c * 256 + static_cast<unsigned char>(p[1])];
    // An undefined pair still spans two bytes and becomes a single U+FFFD.
    return 2;
}

namespace {

// At a character boundary a run of ASCII bytes stands for itself.
template <Encoding E>
QString DecodeAs(const char* p, int len)
{
    QString out;
    // One unit a byte is enough: even a four-byte UTF-8 sequence yields only two units.
    out.reserve(len);
    for (int i = 0; i < len;) {
        int ascii = i;
        // i never rests on a trail byte, since DecodeChar has stepped over it, so a byte below
        // 0x80 here is real ASCII even in CP932.
        while (ascii < len && static_cast<unsigned char>(p[ascii]) < 0x80)
            ++ascii;
        if (ascii > i) {
            out.append(QLatin1String(p + i, ascii - i));
            i = ascii;
            continue;
        }
        char32_t cp;
        i += E == Encoding::Cp932 ? DecodeChar(p + i, len - i, &cp) : DecodeChar(E, p + i, len - i, &cp);
        AppendCodePoint(out, cp);
    }
    return out;
}

}  // namespace

QString DecodeText(const char* p, int len) { return DecodeAs<Encoding::Cp932>(p, len); }

QString DecodeText(Encoding enc, const char* p, int len)
{
    return enc == Encoding::Utf8 ? DecodeAs<Encoding::Utf8>(p, len) : DecodeAs<Encoding::Cp932>(p, len);
}

std::string EncodeText(Encoding enc, const QString& text)
{
    if (enc == Encoding::Cp932)
        return EncodeText(text);
    std::string out(static_cast<size_t>(text.size()) * 3, '\0');  // three bytes a UTF-16 unit at most
    char* o = out.data();
    const auto* u = reinterpret_cast<const char16_t*>(text.utf16());
    for (qsizetype i = 0, n = text.size(); i < n; ++i) {
        char32_t cp = u[i];
        if (QChar::isHighSurrogate(cp) && i + 1 < n && QChar::isLowSurrogate(u[i + 1])) {
            cp = QChar::surrogateToUcs4(u[i], u[i + 1]);
            ++i;
        } else if (QChar::isSurrogate(cp)) {
            cp = '?';
        }
        o = PutUtf8(o, cp);
    }
    out.resize(static_cast<size_t>(o - out.data()));
    return out;
}

QByteArray ToUtf8(Encoding enc, const QByteArray& bytes)
{
    const char* p = bytes.constData();
    const qsizetype n = bytes.size();
    qsizetype i = AsciiRunEnd(p, 0, n);
    if (enc == Encoding::Utf8) {
        // Valid UTF-8 goes as it is.
        for (int len; i < n && (len = Utf8SequenceLength(reinterpret_cast<const unsigned char*>(p + i),
                                                         static_cast<int>(std::min<qsizetype>(n - i, 4))));)
            i = AsciiRunEnd(p, i + len, n);
        if (i == n)
            return bytes;
    }
    // Every byte from 0x80 up gives three bytes at most: a character of one
    // byte (a half-width katakana, or a byte that forms none) takes three,
    // one of two bytes three at most, a valid UTF-8 sequence as many as it has.
    qsizetype high = 0, k = i;
    for (uint64_t w; k + 8 <= n; k += 8) {
        std::memcpy(&w, p + k, 8);
        high += std::popcount(w & 0x8080808080808080u);
    }
    for (; k < n; ++k)
        high += static_cast<unsigned char>(p[k]) >> 7;
    QByteArray out(n + 2 * high, Qt::Uninitialized);
    std::memcpy(out.data(), p, i);
    char* o = out.data() + i;
    const std::vector<char16_t>& pairs = GetTables().dbcs;
    const auto* t = reinterpret_cast<const unsigned char*>(p);
    while (i < n) {
        const qsizetype ascii = AsciiRunEnd(p, i, n);
        std::memcpy(o, p + i, ascii - i);
        o += ascii - i;
        i = ascii;
        // The run of characters that begin with a byte from 0x80 up.
        while (i < n && t[i] >= 0x80) {
            if (enc == Encoding::Cp932) {
                // As DecodeChar reads it, with the table at hand.
                if (IsLeadByte(t[i]) && i + 1 < n && t[i + 1] != 0) {
                    o = PutUtf8(o, pairs[t[i] * 256 + t[i + 1]]);
                    i += 2;
                } else {
                    o = PutUtf8(o, SingleByte(t[i++]));
                }
                continue;
            }
            const int len = Utf8SequenceLength(t + i, static_cast<int>(std::min<qsizetype>(n - i, 4)));
            if (len > 0) {
                std::memcpy(o, p + i, len);
                o += len;
                i += len;
            } else {
                o = PutUtf8(o, kInvalid);
                ++i;
            }
        }
    }
    out.truncate(o - out.data());
    return out;
}

std::string EncodeText(const QString& text)
{
    const auto& reverse = GetTables().reverse;
    std::string out(2 * static_cast<size_t>(text.size()), '\0');  // two bytes a character at most
    char* o = out.data();
    const auto* units = reinterpret_cast<const char16_t*>(text.utf16());
    for (qsizetype i = 0, n = text.size(); i < n; ++i) {
        const char16_t u = units[i];
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(units[i + 1])) {
            ++i;  // a character outside the BMP: CP932 has none
            *o++ = '?';
        } else if (u < 0x80) {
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
    // Cuts off the unused tail, since the buffer was sized for two bytes a unit.
    out.resize(static_cast<size_t>(o - out.data()));
    return out;
}
