#include "text/detect_encoding.h"

#include <QChar>

#include <cstring>

#include "text/codepage.h"

namespace {

constexpr int kDetectBytes = 64 * 1024;

enum class Script { Latin, Greek, Cyrillic, Armenian, Hebrew, Arabic, Other };

// The script of a letter or mark of two UTF-8 bytes (U+0080..U+07FF).
Script ScriptOf(char32_t cp)
{
    if (cp < 0x250)
        return Script::Latin;
    if (cp >= 0x370 && cp < 0x400)
        return Script::Greek;
    if (cp >= 0x400 && cp < 0x530)
        return Script::Cyrillic;
    if (cp >= 0x530 && cp < 0x590)
        return Script::Armenian;
    if (cp >= 0x590 && cp < 0x600)
        return Script::Hebrew;
    if ((cp >= 0x600 && cp < 0x700) || (cp >= 0x750 && cp < 0x780))
        return Script::Arabic;
    return Script::Other;  // IPA, modifier letters, Syriac, Thaana, NKo
}

// The letters and marks a language of the script writes every day: not
// Latin beyond ASCII (whose words hold ASCII letters too), not the Cyrillic
// extensions past U+045F, not the Greek archaic letters and signs.
bool IsCoreLetter(Script script, char32_t cp)
{
    switch (script) {
    case Script::Greek: return cp >= 0x386 && cp <= 0x3CE;
    case Script::Cyrillic: return cp < 0x460;
    case Script::Armenian:
    case Script::Hebrew:
    case Script::Arabic: return true;
    default: return false;
    }
}

// Blocks of three UTF-8 bytes that text hardly uses, where CP932 kanji of
// the second level read as UTF-8 land.
bool IsRareBlock(char32_t cp)
{
    return cp < 0x900 || (cp >= 0x3400 && cp < 0x4DC0) || (cp >= 0xA000 && cp < 0xAC00)
           || (cp >= 0xD7B0 && cp < 0xF900);
}

// Both bytes of a two-byte sequence are half-width katakana in CP932.
bool FitsHalfWidthKana(const unsigned char* p)
{
    return p[0] >= 0xC2 && p[0] <= 0xDF && p[1] >= 0xA1 && p[1] <= 0xBF;
}

bool IsAsciiLetter(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
bool IsAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsAsciiAlnum(unsigned char c) { return IsAsciiLetter(c) || IsAsciiDigit(c); }
// Digits, "_", "-" and "'" join letters into one word (µ-optimisations, l'hôpital).
bool JoinsWord(unsigned char c) { return IsAsciiDigit(c) || c == '_' || c == '-' || c == '\''; }
// What may stand between a sign and the word it belongs to: blanks and
// ASCII punctuation («<dir>», "(§").
bool IsSpacing(unsigned char c)
{
    return c == ' ' || c == '\t' || (c > ' ' && c < 0x7F && !IsAsciiAlnum(c));
}

bool IsWordChar(char32_t cp) { return QChar::isLetter(cp) || QChar::isMark(cp); }
bool IsUnassigned(char32_t cp) { return QChar::category(cp) == QChar::Other_NotAssigned; }

// Letters, marks, controls, characters of three or four bytes and what the
// CP932 reading leaves undefined weigh; the signs of Latin-1 (©, ±, °)
// decide only where nothing else does.
struct Votes {
    int utf8 = 0;
    int cp932 = 0;
    int signUtf8 = 0;
    int signCp932 = 0;

    void Wide(char32_t cp, int n)
    {
        if ((n == 3 && IsRareBlock(cp)) || IsUnassigned(cp))
            ++cp932;
        else
            ++utf8;
    }
    bool FavourUtf8() const
    {
        if (utf8 + cp932 > 0)
            return utf8 > cp932;
        return signUtf8 > signCp932;
    }
};

// The characters of the CP932 reading that the code page does not define
// (a lead byte that the end cuts off is none).
int UndefinedInCp932(const unsigned char* t, int len)
{
    int undefined = 0;
    for (int i = 0; i < len;) {
        if (t[i] < 0x80) {
            ++i;
            continue;
        }
        if (IsLeadByte(t[i]) && i + 1 == len)
            break;
        char32_t cp;
        i += DecodeChar(reinterpret_cast<const char*>(t + i), len - i, &cp);
        undefined += cp == 0xFFFD;
    }
    return undefined;
}

// The UTF-8 reading of the bytes, character by character.
class Utf8Reading {
public:
    Utf8Reading(const unsigned char* t, int len) : m_t(t), m_len(len) {}

    // Votes for every character; false when the bytes are not UTF-8.
    bool Vote(Votes& votes)
    {
        for (int i = 0; i < m_len;) {
            if (m_t[i] < 0x80) {
                i = IsAsciiLetter(m_t[i]) ? Word(i, votes) : i + 1;
                continue;
            }
            const int n = Utf8SequenceLength(m_t + i, m_len - i);
            if (n == 0)
                return IsUtf8Prefix(m_t + i, m_len - i);  // cut by the end: no vote
            const char32_t cp = Utf8CodePoint(m_t + i, n);
            if (IsWordChar(cp)) {
                i = Word(i, votes);
                continue;
            }
            if (n > 2)
                votes.Wide(cp, n);
            else if (cp < 0xA0 || IsUnassigned(cp))
                ++votes.cp932;
            else if (cp < 0x100 && NextToAsciiWord(i, i + n))
                ++votes.signUtf8;
            else if (FitsHalfWidthKana(m_t + i))
                ++votes.signCp932;
            i += n;
        }
        return true;
    }

private:
    // Whether an ASCII letter or digit stands beside the bytes from begin to
    // end, or beyond the blanks and punctuation there.
    bool NextToAsciiWord(int begin, int end) const
    {
        while (begin > 0 && IsSpacing(m_t[begin - 1]))
            --begin;
        while (end < m_len && IsSpacing(m_t[end]))
            ++end;
        return (begin > 0 && IsAsciiAlnum(m_t[begin - 1])) || (end < m_len && IsAsciiAlnum(m_t[end]));
    }

    // The word of letters and marks that begins at i votes; returns its end.
    int Word(int i, Votes& votes)
    {
        bool ascii = false, allKana = true, oneScript = true, core = true;
        int twoByte = 0;
        Script script = Script::Other;
        const int start = i;
        while (i < m_len) {
            if (m_t[i] < 0x80) {
                if (!IsAsciiLetter(m_t[i]) && !JoinsWord(m_t[i]))
                    break;
                ascii = ascii || IsAsciiLetter(m_t[i]);
                ++i;
                continue;
            }
            const int n = Utf8SequenceLength(m_t + i, m_len - i);
            if (n == 0)
                break;
            const char32_t cp = Utf8CodePoint(m_t + i, n);
            if (!IsWordChar(cp))
                break;
            if (i == start && QChar::isMark(cp)) {
                ++votes.cp932;
            } else if (n > 2) {
                votes.Wide(cp, n);
            } else {
                ++twoByte;
                allKana = allKana && FitsHalfWidthKana(m_t + i);
                if (!(cp >= 0x300 && cp < 0x370)) {  // the combining diacritics go with any script
                    const Script s = ScriptOf(cp);
                    oneScript = oneScript && s != Script::Other && (script == Script::Other || s == script);
                    core = core && IsCoreLetter(s, cp);
                    script = s;
                }
            }
            i += n;
        }
        // A run of half-width katakana reads as letters of mixed blocks, or as
        // a single letter; a word of an everyday alphabet may fit the
        // katakana bytes all the same (ελληνικά, наб).
        const bool ownScript = oneScript && (!allKana || (core && twoByte >= 2));
        if (ascii || ownScript)
            votes.utf8 += twoByte;
        else
            votes.cp932 += twoByte;
        return i;
    }

    const unsigned char* m_t;
    int m_len;
};

}  // namespace

Encoding DetectEncoding(const char* p, int len, bool* bom)
{
    const auto* t = reinterpret_cast<const unsigned char*>(p);
    *bom = len >= kUtf8BomLength && t[0] == 0xEF && t[1] == 0xBB && t[2] == 0xBF;
    if (*bom)
        return Encoding::Utf8;
    if (len > kDetectBytes) {
        const void* lf = memrchr(p, '\n', kDetectBytes);
        len = lf ? static_cast<int>(static_cast<const char*>(lf) - p) + 1 : kDetectBytes;
    }
    Votes votes;
    if (!Utf8Reading(t, len).Vote(votes))
        return Encoding::Cp932;
    votes.utf8 += UndefinedInCp932(t, len);
    return votes.FavourUtf8() ? Encoding::Utf8 : Encoding::Cp932;
}
