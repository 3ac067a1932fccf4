#include "search/required_literals.h"

#include <QChar>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <optional>
#include <tuple>
#include <vector>

namespace {

constexpr size_t kMaxStrings = 16;   // a larger set is cut shorter, or known no longer
constexpr size_t kMaxLength = 128;   // bytes of one literal
constexpr unsigned kMaxClass = 10;   // a class of more characters is any character
constexpr int kMaxDepth = 64;        // groups inside groups
constexpr int kMaxPower = 4;         // a count beyond this is read as "at least so many"

using Strings = std::optional<std::vector<std::string>>;

// What is known of the texts a piece of an expression matches: all of them
// (exact), or what each begins with, ends with, or holds. Unknown is nullopt;
// a set that holds the empty text says nothing either.
struct Info {
    Strings exact, prefixes, suffixes, inner;
};

void Dedupe(std::vector<std::string>& v)
{
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
}

// Cuts the texts to at most kMaxLength bytes, then shorter until at most
// kMaxStrings are left; keepFront keeps their starts, else their ends.
Strings Fit(Strings s, bool keepFront)
{
    if (!s)
        return s;
    size_t longest = 0;
    for (const std::string& t : *s)
        longest = std::max(longest, t.size());
    for (size_t len = std::min(longest, kMaxLength);; --len) {
        for (std::string& t : *s)
            if (t.size() > len)
                t = keepFront ? t.substr(0, len) : t.substr(t.size() - len);
        Dedupe(*s);
        if (s->size() <= kMaxStrings)
            return s;
        if (len <= 1)
            return std::nullopt;
    }
}

Strings Join(const Strings& a, const Strings& b)
{
    if (!a || !b || a->size() * b->size() > kMaxStrings)
        return std::nullopt;
    std::vector<std::string> out;
    for (const std::string& x : *a)
        for (const std::string& y : *b)
            out.push_back(x + y);
    Dedupe(out);
    return out;
}

Strings Union(const Strings& a, const Strings& b)
{
    if (!a || !b)
        return std::nullopt;
    std::vector<std::string> out = *a;
    out.insert(out.end(), b->begin(), b->end());
    Dedupe(out);
    return out;
}

// Longer shortest literals first (three bytes are what the filter probes),
// then fewer of them, then longer ones; a useless set never wins.
std::optional<std::tuple<size_t, int, size_t>> Score(const Strings& s)
{
    if (!s || s->empty())
        return std::nullopt;
    size_t shortest = kMaxLength;
    for (const std::string& t : *s)
        shortest = std::min(shortest, t.size());
    if (shortest == 0)
        return std::nullopt;
    return std::make_tuple(std::min<size_t>(shortest, 3), -static_cast<int>(s->size()), shortest);
}

Strings Best(std::initializer_list<Strings> candidates)
{
    Strings best;
    for (const Strings& c : candidates)
        if (Score(c) && (!best || *Score(c) > *Score(best)))
            best = c;
    return best;
}

Info Unknown() { return {}; }

Info Exactly(std::vector<std::string> strings)
{
    Dedupe(strings);
    Info r;
    r.prefixes = Fit(strings, true);
    r.suffixes = Fit(strings, false);
    r.inner = r.prefixes;
    const bool fits = strings.size() <= kMaxStrings && std::all_of(strings.begin(), strings.end(), [](const auto& t) {
                          return t.size() <= kMaxLength;
                      });
    if (fits)
        r.exact = std::move(strings);
    return r;
}

Info Empty() { return Exactly({""}); }

Info Concat(const Info& a, const Info& b)
{
    if (a.exact && b.exact)
        if (Strings both = Join(a.exact, b.exact))
            return Exactly(std::move(*both));
    Info r;
    r.prefixes = Fit(a.exact ? Best({Join(a.exact, b.prefixes), a.exact}) : a.prefixes, true);
    r.suffixes = Fit(b.exact ? Best({Join(a.suffixes, b.exact), b.exact}) : b.suffixes, false);
    if (a.exact && !r.prefixes)
        r.prefixes = Fit(a.exact, true);
    if (b.exact && !r.suffixes)
        r.suffixes = Fit(b.exact, false);
    r.inner = Best({r.prefixes, r.suffixes, a.inner, b.inner, Fit(Join(a.suffixes, b.prefixes), true)});
    return r;
}

Info Alternate(const Info& a, const Info& b)
{
    Strings exact = Union(a.exact, b.exact);
    if (exact)
        return Exactly(std::move(*exact));
    Info r;
    r.prefixes = Fit(Union(a.prefixes, b.prefixes), true);
    r.suffixes = Fit(Union(a.suffixes, b.suffixes), false);
    r.inner = Fit(Union(a.inner, b.inner), true);
    return r;
}

// max < 0: no upper bound.
Info Repeat(const Info& a, int min, int max)
{
    if (max == 0)
        return Empty();
    if (min == 0)
        return max == 1 ? Alternate(a, Empty()) : Unknown();
    Info power = a;
    for (int i = 1; i < std::min(min, kMaxPower); ++i)
        power = Concat(power, a);
    if (min == max && min <= kMaxPower)
        return power;
    Info r = power;
    r.exact.reset();
    return r;
}

// Whether c is one of set's characters (never the zero that ends set).
bool OneOf(char c, const char* set) { return c != '\0' && std::strchr(set, c); }

// Pieces joined left to right. Runs of exactly known pieces are joined
// first, so that the literal characters after a class stay one literal.
class CSequence {
public:
    void Add(Info piece)
    {
        if (piece.exact && Join(m_run.exact, piece.exact)) {
            m_run = Concat(m_run, piece);
            return;
        }
        m_done = Concat(m_done, m_run);
        m_run = Empty();
        if (piece.exact)
            m_run = std::move(piece);
        else
            m_done = Concat(m_done, piece);
    }
    Info Done() const { return Concat(m_done, m_run); }

private:
    Info m_done = Empty(), m_run = Empty();
};

bool IsAsciiLetter(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

// Double-byte characters of CP932 that have a case elsewhere: full-width
// Latin, Greek and Cyrillic letters and the Roman numerals.
bool HasCaseCp932(unsigned code)
{
    static constexpr std::pair<unsigned, unsigned> kRanges[] = {
        {0x8260, 0x829A}, {0x839F, 0x83D6}, {0x8440, 0x8491}, {0x8754, 0x875D}, {0xEEEF, 0xEEF8}, {0xFA40, 0xFA53}};
    for (const auto& [from, to] : kRanges)
        if (code >= from && code <= to)
            return true;
    return false;
}

}  // namespace

bool HasNoCase(char32_t code)
{
    switch (QChar::category(code)) {
    case QChar::Letter_Other: case QChar::Letter_Modifier: case QChar::Number_DecimalDigit:
    case QChar::Punctuation_Connector: case QChar::Punctuation_Dash: case QChar::Punctuation_Open:
    case QChar::Punctuation_Close: case QChar::Punctuation_InitialQuote: case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other: case QChar::Separator_Space: case QChar::Separator_Line:
    case QChar::Separator_Paragraph: case QChar::Symbol_Math: case QChar::Symbol_Currency:
    case QChar::Symbol_Modifier:
        return true;
    default:
        return false;
    }
}

namespace {

std::string EncodeUtf8(uint32_t cp)
{
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | cp >> 6);
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xE0 | cp >> 12);
        s += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | cp >> 18);
        s += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        s += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')
        return (c | 0x20) - 'a' + 10;
    return -1;
}

enum class Language { Plain, Pattern, Regex };

// Reads a text in one of the filter's languages into what its matches hold.
class CLiteralReader {
public:
    CLiteralReader(std::string_view text, Language language, bool caseless, Encoding encoding)
        : m_text(text), m_language(language), m_bCaseless(caseless), m_bCaselessAtStart(caseless),
          m_bUtf8(encoding == Encoding::Utf8)
    {
    }

    LiteralSet Read()
    {
        Info all;
        if (m_language != Language::Regex) {
            CSequence sequence;
            while (!m_bFailed && !AtEnd())
                sequence.Add(m_language == Language::Plain ? Character(ReadCharacter()) : ReadPatternElement());
            all = sequence.Done();
        } else {
            all = ReadAlternation(0);
            if (!AtEnd())
                m_bFailed = true;  // a ')' that closes nothing
        }
        LiteralSet set;
        // Without case even bytes that are no letter of their own may be
        // folded by the engine (a Shift_JIS second byte in byte mode).
        set.caseless = m_bFolded || m_bCaselessAtStart;
        if (m_bFailed)
            return set;
        // A choice among literals is taken whole, so that its lines are exactly the matching ones.
        const bool whole = Score(all.exact).has_value();
        const Strings chosen = whole ? all.exact : all.inner;
        if (!Score(chosen))
            return set;
        set.literals = *chosen;
        set.exact = whole && m_language != Language::Pattern && !m_bAsserts && !(set.caseless && m_bCased)
                    && std::all_of(set.literals.begin(), set.literals.end(),
                                   [&](const std::string& l) { return BeginsAndEndsCharacters(l, set.caseless); });
        return set;
    }

private:
    // Whether a literal is whole characters that a search of its bytes finds
    // only where the engine does: valid UTF-8, or without case ASCII alone in
    // Shift_JIS (where the engine's byte mode folds second bytes too).
    bool BeginsAndEndsCharacters(const std::string& literal, bool caseless) const
    {
        const auto* p = reinterpret_cast<const unsigned char*>(literal.data());
        const int n = static_cast<int>(literal.size());
        for (int i = 0; i < n;) {
            const int len = m_bUtf8 ? Utf8SequenceLength(p + i, n - i) : 1;
            if (len == 0 || (!m_bUtf8 && caseless && p[i] >= 0x80))
                return false;
            i += len;
        }
        return true;
    }

    bool AtEnd() const { return m_pos >= m_text.size(); }
    char Peek(size_t ahead = 0) const { return m_pos + ahead < m_text.size() ? m_text[m_pos + ahead] : '\0'; }
    Info Fail()
    {
        m_bFailed = true;
        return Unknown();
    }

    // Moves past the next close; false when there is none.
    bool SkipPast(char close)
    {
        const size_t at = m_text.find(close, m_pos);
        if (at == std::string_view::npos)
            return false;
        m_pos = at + 1;
        return true;
    }

    // One character's bytes as the engine reads it; empty after a failure.
    std::string ReadCharacter()
    {
        const auto* p = reinterpret_cast<const unsigned char*>(m_text.data() + m_pos);
        const int avail = static_cast<int>(m_text.size() - m_pos);
        int len = 1;
        if (m_bUtf8)
            len = Utf8SequenceLength(p, avail);
        else if (m_language == Language::Pattern ? p[0] >= 0x80 : IsLeadByte(p[0]))
            len = std::min(avail, 2);
        if (len == 0 && m_language != Language::Regex)
            len = 1;  // a stray byte: a code of its own to the pattern language and plain text
        if (len == 0) {
            Fail();  // not UTF-8: the engine refuses the expression
            return {};
        }
        m_pos += len;
        return std::string(m_text.substr(m_pos - len, len));
    }

    // What one character matches, with the case rules of the header.
    Info Character(const std::string& bytes)
    {
        if (bytes.empty())
            return Unknown();
        // A line's text shows a zero byte of the file as 0xFF: neither is
        // sure to be in the file where the text has it.
        if (bytes.find_first_of(std::string_view("\0\xFF", 2)) != std::string::npos)
            return Unknown();
        const auto c = static_cast<unsigned char>(bytes[0]);
        if (!m_bCaseless) {
            m_bCased |= bytes.size() == 1 && IsAsciiLetter(c);
            return Exactly({bytes});
        }
        if (bytes.size() == 1 && IsAsciiLetter(c)) {
            m_bFolded = true;
            const char lower = static_cast<char>(c | 0x20);
            // The pattern language folds ASCII alone; the engine's UTF mode more.
            const bool unicode = m_bUtf8 && m_language != Language::Pattern;
            if (unicode && lower == 'k')
                return Exactly({"k", "\u212A"});
            if (unicode && lower == 's')
                return Exactly({"s", "\u017F"});
            return Exactly({std::string(1, lower)});
        }
        if (bytes.size() > 1 && m_language != Language::Pattern) {
            const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
            const bool cased = m_bUtf8 ? !HasNoCase(Utf8CodePoint(p, static_cast<int>(bytes.size())))
                                       : HasCaseCp932(c << 8 | p[1]);
            if (cased)
                return Unknown();
        }
        return Exactly({bytes});
    }

    // The bytes of a character given by its code, or empty for none.
    std::string CodeBytes(int64_t code) const
    {
        if (m_bUtf8)
            return code < 0 || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)
                       ? std::string()
                       : EncodeUtf8(static_cast<uint32_t>(code));
        return code < 0 || code > 0xFF ? std::string() : std::string(1, static_cast<char>(code));
    }

    // After \p or \P: skips the property's name, one letter or in braces.
    bool SkipProperty()
    {
        if (Peek() == '{')
            return SkipPast('}');
        if (AtEnd())
            return false;
        ++m_pos;
        return true;
    }

    // \x{hhh} or \xhh, after the x; -1 when malformed.
    int64_t ReadHex()
    {
        int64_t code = 0;
        if (Peek() == '{') {
            ++m_pos;
            int digits = 0;
            for (; HexValue(Peek()) >= 0 && digits < 8; ++digits, ++m_pos)
                code = code * 16 + HexValue(Peek());
            if (digits == 0 || Peek() != '}')
                return -1;
            ++m_pos;
            return code;
        }
        for (int digits = 0; digits < 2 && HexValue(Peek()) >= 0; ++digits, ++m_pos)
            code = code * 16 + HexValue(Peek());
        return code;
    }

    // The code of an escape that stands for one character (after the
    // backslash, at the letter), or -1 when it stands for no single one.
    int64_t EscapedCode(char c)
    {
        switch (c) {
        case 't': return '\t';
        case 'n': return '\n';
        case 'r': return '\r';
        case 'f': return '\f';
        case 'e': return 0x1B;
        case 'a': return 0x07;
        case 'x': return ReadHex();
        case 'c': {
            const char ch = Peek();
            if (ch == '\0' || static_cast<unsigned char>(ch) >= 0x80)
                return -1;
            ++m_pos;
            return (ch >= 'a' && ch <= 'z' ? ch - 32 : ch) ^ 0x40;
        }
        default: return -1;
        }
    }

    // Skips a name or number in braces, angles or quotes, or digits.
    bool SkipReference()
    {
        const char open = Peek();
        const char close = open == '{' ? '}' : open == '<' ? '>' : open == '\'' ? '\'' : '\0';
        if (close) {
            ++m_pos;
            return SkipPast(close);
        }
        if (Peek() == '+' || Peek() == '-')
            ++m_pos;
        const size_t start = m_pos;
        while (Peek() >= '0' && Peek() <= '9')
            ++m_pos;
        return m_pos > start;
    }

    Info ReadEscape()
    {
        if (AtEnd())
            return Fail();
        const char c = m_text[m_pos++];
        switch (c) {
        case 'Q': {
            CSequence quoted;
            while (!m_bFailed && !AtEnd() && !(Peek() == '\\' && Peek(1) == 'E'))
                quoted.Add(Character(ReadCharacter()));
            m_pos = std::min(m_pos + 2, m_text.size());
            return quoted.Done();
        }
        case 'E': case 'K':
            return Empty();
        case 'b': case 'B': case 'A': case 'z': case 'Z': case 'G':
            m_bAsserts = true;
            return Empty();
        case 'd': case 'D': case 'w': case 'W': case 's': case 'S': case 'h': case 'H':
        case 'v': case 'V': case 'R': case 'X': case 'C':
            return Unknown();
        case 'N':
            if (Peek() == '{' && !SkipPast('}'))
                return Fail();
            return Unknown();
        case 'p': case 'P':
            return SkipProperty() ? Unknown() : Fail();
        case 'g': case 'k': case 'o':
            return SkipReference() ? Unknown() : Fail();
        default:
            break;
        }
        if (c >= '0' && c <= '9') {
            while (Peek() >= '0' && Peek() <= '9')
                ++m_pos;
            return Unknown();  // a back-reference or an octal code
        }
        if (std::isalnum(static_cast<unsigned char>(c))) {
            const std::string bytes = CodeBytes(EscapedCode(c));
            return bytes.empty() ? Fail() : Character(bytes);
        }
        --m_pos;
        return Character(ReadCharacter());
    }

    // One item of a class: its bytes, or empty for one that is no single
    // character (\d, [:alpha:], ...); m_bFailed for what is not understood.
    std::string ReadClassItem(bool* known)
    {
        *known = true;
        if (Peek() == '[' && (Peek(1) == '.' || Peek(1) == '=')) {
            Fail();
            return {};
        }
        if (Peek() == '[' && Peek(1) == ':') {
            const size_t close = m_text.find(":]", m_pos + 2);
            const size_t end = m_text.find(']', m_pos + 2);
            if (close != std::string_view::npos && close + 1 == end) {
                m_pos = close + 2;
                *known = false;
                return {};
            }
        }
        if (Peek() != '\\')
            return ReadCharacter();
        ++m_pos;
        if (AtEnd()) {
            Fail();
            return {};
        }
        const char c = m_text[m_pos++];
        if (OneOf(c, "dDwWsShHvV")) {
            *known = false;
            return {};
        }
        if (c == 'p' || c == 'P') {
            *known = false;
            if (!SkipProperty())
                Fail();
            return {};
        }
        if (c >= '0' && c <= '7') {
            while (Peek() >= '0' && Peek() <= '7')
                ++m_pos;
            *known = false;
            return {};
        }
        if (c == 'b')
            return "\b";
        if (std::isalnum(static_cast<unsigned char>(c))) {
            const std::string bytes = CodeBytes(EscapedCode(c));
            if (bytes.empty())
                Fail();
            return bytes;
        }
        --m_pos;
        return ReadCharacter();
    }

    Info ReadClass()
    {
        bool small = Peek() != '^';
        if (!small)
            ++m_pos;
        std::vector<std::string> members;
        for (bool first = true;; first = false) {
            if (AtEnd())
                return Fail();
            if (Peek() == ']' && !first) {
                ++m_pos;
                break;
            }
            bool known = true;
            std::string from = ReadClassItem(&known);
            if (m_bFailed)
                return Unknown();
            if (Peek() == '-' && Peek(1) != ']' && Peek(1) != '\0') {
                ++m_pos;
                bool knownTo = true;
                const std::string to = ReadClassItem(&knownTo);
                if (m_bFailed)
                    return Unknown();
                auto ascii = [](const std::string& t) {
                    return t.size() == 1 && static_cast<unsigned char>(t[0]) < 0x80;
                };
                const bool single = known && knownTo && ascii(from) && ascii(to);
                if (!single || to[0] < from[0] || static_cast<unsigned>(to[0] - from[0]) >= kMaxClass) {
                    small = false;
                    continue;
                }
                for (char c = from[0]; c <= to[0]; ++c)
                    members.push_back(std::string(1, c));
                continue;
            }
            if (!known)
                small = false;
            else
                members.push_back(std::move(from));
        }
        Dedupe(members);
        if (!small || members.size() > kMaxClass)
            return Unknown();
        Info r;
        for (size_t i = 0; i < members.size(); ++i) {
            const Info one = Character(members[i]);
            if (!one.exact)
                return Unknown();
            r = i == 0 ? one : Alternate(r, one);
        }
        return r;
    }

    // After "(?": an option setting (with ':' a group of its own), or the
    // start of a group of some kind.
    Info ReadGroup(int depth)
    {
        const char c = Peek();
        auto inner = [&](Info i) { return Peek() == ')' ? (++m_pos, i) : Fail(); };
        auto zeroWidth = [&] {
            inner(ReadAlternation(depth + 1));
            m_bAsserts = true;
            return Empty();
        };
        if (c == ':' || c == '|' || c == '>') {
            ++m_pos;
            return inner(ReadAlternation(depth + 1));
        }
        if (c == '=' || c == '!') {
            ++m_pos;
            return zeroWidth();
        }
        if (c == '<' && (Peek(1) == '=' || Peek(1) == '!')) {
            m_pos += 2;
            return zeroWidth();
        }
        if (c == '<' || c == '\'' || (c == 'P' && Peek(1) == '<')) {
            m_pos += c == 'P' ? 2 : 1;
            if (!SkipPast(c == '\'' ? '\'' : '>'))
                return Fail();
            return inner(ReadAlternation(depth + 1));
        }
        if (c == '#')
            return SkipPast(')') ? Empty() : Fail();
        const bool digitNext = Peek(1) >= '0' && Peek(1) <= '9';
        const bool call = c == 'R' || c == '&' || (c >= '0' && c <= '9') || ((c == '+' || c == '-') && digitNext)
                          || (c == 'P' && (Peek(1) == '=' || Peek(1) == '>'));
        if (call)
            return SkipPast(')') ? Unknown() : Fail();
        // Options: only i matters here; x would change how the rest reads.
        bool caseless = m_bCaseless, on = true;
        for (;; ++m_pos) {
            const char o = Peek();
            if (o == 'i')
                caseless = on;
            else if (o == '-')
                on = false;
            else if (o == '^')
                caseless = false;
            else if (o == 'x' && on)
                return Fail();
            else if (!OneOf(o, "msnUJx"))
                break;
        }
        if (Peek() == ')') {
            ++m_pos;
            m_bCaseless = caseless;  // to the end of the enclosing group
            return Empty();
        }
        if (Peek() != ':')
            return Fail();  // a condition, a callout, or something newer
        ++m_pos;
        const bool outer = m_bCaseless;
        m_bCaseless = caseless;
        Info r = inner(ReadAlternation(depth + 1));
        m_bCaseless = outer;
        return r;
    }

    // One element of the pattern language with its repeat suffix, read as
    // regex/compile.cpp reads it: group marks attach to the next element, a
    // class ends at the first ']' that is not part of a range.
    Info ReadPatternElement()
    {
        if (Peek() == '\\' && (Peek(1) == '(' || Peek(1) == ')')) {
            m_pos += 2;
            return Empty();
        }
        const bool escaped = Peek() == '\\';
        m_pos += escaped;
        if (AtEnd())
            return Fail();
        Info element;
        const char c = Peek();
        if (!escaped && c == '$') {
            ++m_pos;
            element = Empty();
        } else if (!escaped && c == '.') {
            ++m_pos;
        } else if (!escaped && c == '[') {
            m_pos += Peek(1) == '^' ? 2 : 1;
            for (bool first = true;; first = false) {
                bool escapedItem = Peek() == '\\';
                m_pos += escapedItem;
                const std::string from = AtEnd() ? std::string() : ReadCharacter();
                if (from.empty() || (first && from == "]"))
                    return Fail();
                if (Peek() == '-' && !escapedItem) {
                    ++m_pos;
                    m_pos += Peek() == '\\';
                    if (AtEnd())
                        return Fail();
                    ReadCharacter();
                }
                if (from == "]")
                    break;
            }
        } else {
            element = Character(ReadCharacter());
        }
        switch (Peek()) {
        case '*': ++m_pos; return Repeat(element, 0, -1);
        case '+': ++m_pos; return Repeat(element, 1, -1);
        case '?': ++m_pos; return Repeat(element, 0, 1);
        default: return element;
        }
    }

    Info ReadAtom(int depth)
    {
        const char c = m_text[m_pos++];
        switch (c) {
        case '^': case '$':
            m_bAsserts = true;
            return Empty();
        case '.': return Unknown();
        case '[': return ReadClass();
        case '\\': return ReadEscape();
        case '*': case '+': case '?': case '{': return Fail();
        case '(':
            if (Peek() == '*')
                return Fail();  // a verb: it may end or move the match anywhere
            if (Peek() == '?') {
                ++m_pos;
                return ReadGroup(depth);
            }
            {
                Info r = ReadAlternation(depth + 1);
                return Peek() == ')' ? (++m_pos, r) : Fail();
            }
        default:
            --m_pos;
            return Character(ReadCharacter());
        }
    }

    // A count in braces after its "{"; false when it is none.
    bool ReadCount(int* min, int* max)
    {
        auto number = [&](int* out) {
            const size_t start = m_pos;
            long v = 0;
            while (Peek() >= '0' && Peek() <= '9') {
                v = std::min(v * 10 + (Peek() - '0'), 1L << 20);
                ++m_pos;
            }
            *out = static_cast<int>(v);
            return m_pos > start;
        };
        if (!number(min))
            return false;
        *max = *min;
        if (Peek() == ',') {
            ++m_pos;
            *max = -1;
            if (Peek() != '}' && !number(max))
                return false;
        }
        return Peek() == '}' ? (++m_pos, true) : false;
    }

    Info ReadRepeats(Info atom)
    {
        while (!m_bFailed && OneOf(Peek(), "*+?{")) {
            int min = 0, max = -1;
            const char q = m_text[m_pos++];
            if (q == '+')
                min = 1;
            else if (q == '?')
                max = 1;
            else if (q == '{' && !ReadCount(&min, &max))
                return Fail();  // a brace that is no count reads differently across versions
            if (Peek() == '?' || Peek() == '+')
                ++m_pos;  // lazy or possessive: no other texts
            atom = Repeat(atom, min, max);
        }
        return atom;
    }

    Info ReadAlternation(int depth)
    {
        if (depth > kMaxDepth)
            return Fail();
        const bool caseless = m_bCaseless;
        Info r = ReadSequence(depth);
        while (!m_bFailed && Peek() == '|' && !AtEnd()) {
            ++m_pos;
            r = Alternate(r, ReadSequence(depth));
        }
        m_bCaseless = caseless;
        return r;
    }

    Info ReadSequence(int depth)
    {
        CSequence sequence;
        while (!m_bFailed && !AtEnd() && Peek() != '|' && Peek() != ')')
            sequence.Add(ReadRepeats(ReadAtom(depth)));
        return sequence.Done();
    }

    std::string_view m_text;
    size_t m_pos = 0;
    Language m_language;
    bool m_bCaseless;
    bool m_bCaselessAtStart;
    bool m_bUtf8;
    bool m_bFolded = false;   // a letter was read without case
    bool m_bCased = false;    // and one with case
    bool m_bAsserts = false;  // an anchor or a lookaround: not every place of a literal matches
    bool m_bFailed = false;
};

}  // namespace

LiteralSet RegexLiterals(std::string_view pattern, bool caseless, Encoding encoding)
{
    return CLiteralReader(pattern, Language::Regex, caseless, encoding).Read();
}

LiteralSet PatternLiterals(std::string_view wrapped, bool caseless, Encoding encoding)
{
    // The compiler reads the wrapped text as a C string.
    return CLiteralReader(wrapped.substr(0, wrapped.find('\0')), Language::Pattern, caseless, encoding).Read();
}

LiteralSet PlainLiterals(std::string_view text, bool caseless, Encoding encoding)
{
    return CLiteralReader(text, Language::Plain, caseless, encoding).Read();
}
