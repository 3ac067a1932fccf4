/*
 * Holds INI text in memory as sections of keys with values. The constructor splits the text into
 * lines and decodes the names at once, but leaves each value in its stored, escaped form; Get
 * decodes a value on request, Set encodes a new one, and Text joins everything again in the order
 * it was met. EncodeValue, ValueOfLine and DecodeValue must stay in step: what the first quotes or
 * escapes, the second has to step over and the third has to undo.
 */
#include "platform/initext.h"

#include <algorithm>
#include <cstdio>

namespace {

// Keys outside any section belong to this one.
constexpr std::string_view kGeneral = "General";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The result is a view into s and lives no longer than the text behind it. A trailing "\r" goes
// too, so that lines ending in CR LF read like lines ending in LF.
std::string_view Trimmed(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Returns -1 for a character that is no hex digit; callers use the sign as the test for one.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void AppendUtf8(std::string& out, unsigned unit)
{
    unit &= 0xFFFF;  // one UTF-16 unit, as the escapes stand for
    // Half of a surrogate pair has no UTF-8 form of its own, so U+FFFD is written to keep the
    // output well-formed.
    if (unit >= 0xD800 && unit <= 0xDFFF)
        unit = 0xFFFD;
    if (unit < 0x80) {
        out += static_cast<char>(unit);
    } else if (unit < 0x800) {
        out += static_cast<char>(0xC0 | unit >> 6);
        out += static_cast<char>(0x80 | (unit & 0x3F));
    } else {
        // For example 0x3042 gives E3 81 82: the top 4 bits, then 6, then 6.
        out += static_cast<char>(0xE0 | unit >> 12);
        out += static_cast<char>(0x80 | (unit >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (unit & 0x3F));
    }
}

// \xNN, in lower case without leading zeros.
void AppendHexEscape(std::string& out, unsigned char c)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\x%x", c);
    out += buf;
}

// Section and key names: letters, digits and "_-." as they are, "/" as "\",
// every other byte as %XX.
std::string EscapeName(std::string_view name)
{
    std::string out;
    for (unsigned char c : name) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
            || c == '.') {
            out += static_cast<char>(c);
        } else if (c == '/') {
            // A real backslash takes the branch below and becomes %5C, so "\" in a stored name can
            // only mean "/". Likewise "=" becomes %3D, which lets the constructor end a key at the
            // first "=" of the line.
            out += '\\';
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

// Undoes EscapeName, and also accepts %UXXXX, one UTF-16 unit in four hex digits, which EscapeName
// does not write. "%41" gives "A". A "%" without the digits it needs is kept as it is.
std::string UnescapeName(std::string_view name)
{
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c == '\\') {
            out += '/';
        } else if (c == '%' && i + 5 < name.size() && name[i + 1] == 'U'
                   && std::all_of(name.begin() + i + 2, name.begin() + i + 6, [](char h) { return HexValue(h) >= 0; })) {
            unsigned unit = 0;
            for (size_t k = i + 2; k < i + 6; ++k)
                unit = unit * 16 + HexValue(name[k]);
            AppendUtf8(out, unit);
            // Five here and one from the loop step over the six characters of %UXXXX.
            i += 5;
        } else if (c == '%' && i + 2 < name.size() && HexValue(name[i + 1]) >= 0 && HexValue(name[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(name[i + 1]) * 16 + HexValue(name[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// Letter after the backslash, then the character it stands for. DecodeValue searches by letter and
// takes them all; EncodeValue searches by character and leaves "?" and "'" unescaped.
constexpr std::pair<char, char> kEscapes[] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'},
                                              {'r', '\r'}, {'t', '\t'}, {'v', '\v'}, {'"', '"'},
                                              {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};

// A text with the escapes above and \xNN for other control bytes, quoted
// when it holds ";", "," or "=" or begins or ends with a blank; a leading
// "@" is doubled, as "@" starts a typed value.
std::string EncodeValue(std::string_view value)
{
    std::string text;
    if (value.starts_with('@'))
        text += '@';
    text += value;
    std::string out;
    bool quote = false;
    bool escapeHexDigit = false;  // a hex digit right after \xNN would join it
    for (unsigned char c : text) {
        if (c == ';' || c == ',' || c == '=')
            quote = true;
        // The byte 01 followed by "a" is stored as \x1\x61; as \x1a it would read back as the
        // single byte 1A. The flag stays set here, because the escape just written also ends in
        // hex digits.
        if (escapeHexDigit && HexValue(static_cast<char>(c)) >= 0) {
            AppendHexEscape(out, c);
            continue;
        }
        escapeHexDigit = false;
        auto named = std::find_if(std::begin(kEscapes), std::end(kEscapes),
                                  [c](const auto& e) { return e.second == static_cast<char>(c) && e.first != '?'
                                                              && e.first != '\''; });
        if (named != std::end(kEscapes)) {
            out += '\\';
            out += named->first;
        } else if (c <= 0x1F) {
            AppendHexEscape(out, c);
            escapeHexDigit = true;
        } else {
            out += static_cast<char>(c);
        }
    }
    // Unquoted, these spaces would be trimmed away when the file is read. Tabs need no test, since
    // they have already become \t.
    if (quote || (!out.empty() && (out.front() == ' ' || out.back() == ' '))) {
        out.insert(out.begin(), '"');
        out += '"';
    }
    return out;
}

// Scans once, building the current item in cur. An unquoted comma closes an item and makes the
// value a list; escapes work the same inside and outside quotes. Blanks around an unquoted item
// are dropped, but not those that came from an escape.
std::string DecodeValue(std::string_view s)
{
    std::vector<std::string> list;
    std::string cur;
    bool isList = false, inQuotes = false, quoted = false;
    size_t i = 0;
    size_t chopLimit = 0;  // blanks before it came from escapes or quotes and stay
    auto skipBlanks = [&] {
        while (i < s.size() && IsBlank(s[i]))
            ++i;
        chopLimit = cur.size();
    };
    auto chop = [&] {
        while (cur.size() > chopLimit && IsBlank(cur.back()))
            cur.pop_back();
    };
    skipBlanks();
    while (i < s.size()) {
        char c = s[i];
        if (c == '\\') {
            // A backslash with nothing after it ends the value and adds nothing.
            if (++i >= s.size())
                break;
            char e = s[i++];
            auto named = std::find_if(std::begin(kEscapes), std::end(kEscapes),
                                      [e](const auto& n) { return n.first == e; });
            if (named != std::end(kEscapes)) {
                cur += named->second;
            } else if (e == 'x' || (e >= '0' && e <= '7')) {
                const int base = e == 'x' ? 16 : 8;
                unsigned unit = e == 'x' ? 0 : e - '0';
                bool any = e != 'x';
                // Takes as many digits as follow: \101 is octal, 1 then 8 then 65, an "A". The
                // mask keeps a long run of digits from overflowing and leaves the low 16 bits,
                // which AppendUtf8 uses, unchanged.
                for (int d; i < s.size() && (d = HexValue(s[i])) >= 0 && d < base; ++i) {
                    unit = (unit * base + d) & 0xFFFFF;
                    any = true;
                }
                if (any)
                    AppendUtf8(cur, unit);
            }
            // In "a\x20 , b" the escaped space lies before this limit and stays, while the plain
            // one after it is chopped, so the first item is "a" and one space.
            chopLimit = cur.size();
        } else if (c == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes)
                skipBlanks();
        } else if (c == ',' && !inQuotes) {
            if (!quoted)
                chop();
            isList = true;
            list.push_back(std::move(cur));
            cur.clear();
            quoted = false;
            ++i;
            skipBlanks();
        } else {
            cur += c;
            ++i;
        }
    }
    if (!quoted)
        chop();
    // "a, b" comes back as "a,b". The "@" forms below are looked for only in a value that is not a
    // list.
    if (isList) {
        std::string joined;
        for (const std::string& item : list)
            joined += item + ',';
        return joined + cur;
    }
    if (cur.starts_with("@@"))
        return cur.substr(1);
    // The opening part is 11 characters and the closing parenthesis one more: "@ByteArray(abc)"
    // has 15, which leaves 3.
    if (cur.starts_with("@ByteArray(") && cur.ends_with(')'))
        return cur.substr(11, cur.size() - 12);
    return cur;
}

// The value part of a line: up to a ";" outside quotes, which starts a comment.
std::string_view ValueOfLine(std::string_view rest)
{
    bool inQuotes = false;
    for (size_t i = 0; i < rest.size(); ++i) {
        // Steps over the escaped character, so that \" does not open or close a quoted part.
        if (rest[i] == '\\')
            ++i;
        else if (rest[i] == '"')
            inQuotes = !inQuotes;
        else if (rest[i] == ';' && !inQuotes)
            return Trimmed(rest.substr(0, i));
    }
    return Trimmed(rest);
}

}  // namespace

// Blank lines, comments and lines without "=" are not stored, so Text does not write them back.
// Nothing is rejected: what cannot be read as a section or a key is passed over.
CIniText::CIniText(std::string_view text)
{
    Section* section = nullptr;
    // Finds or adds a section, so a heading that appears twice continues the first one. Adding may
    // move the vector's elements, which makes earlier pointers invalid; the caller replaces its
    // pointer with each result.
    auto enter = [this](const std::string& name) {
        auto it = std::find_if(m_sections.begin(), m_sections.end(), [&](const Section& s) { return s.name == name; });
        if (it != m_sections.end())
            return &*it;
        m_sections.push_back({name, {}});
        return &m_sections.back();
    };
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = Trimmed(text.substr(0, end));
        // Without the test for npos, end + 1 would wrap to 0 on a last line with no line break and
        // the loop would not finish.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[') {
            // With no "]" the rest of the line is the name, because npos - 1 still reaches past
            // its end.
            std::string name = UnescapeName(Trimmed(line.substr(1, line.find(']') - 1)));
            // [General] and keys before the first heading share the section with the empty name;
            // Text turns that name back into the heading.
            section = enter(name == kGeneral ? std::string() : name);
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            continue;
        if (!section)
            section = enter(std::string());
        std::string key = UnescapeName(Trimmed(line.substr(0, eq)));
        std::string raw(ValueOfLine(line.substr(eq + 1)));
        auto it = std::find_if(section->entries.begin(), section->entries.end(),
                               [&](const Entry& e) { return e.key == key; });
        if (it != section->entries.end())
            it->raw = std::move(raw);  // the last of a key counts
        else
            section->entries.push_back({std::move(key), std::move(raw)});
    }
}

// Section names and keys are compared unescaped and with case. The value is decoded anew at each
// call.
std::optional<std::string> CIniText::Get(std::string_view section, std::string_view key) const
{
    for (const Section& s : m_sections) {
        if (s.name != section)
            continue;
        for (const Entry& e : s.entries) {
            if (e.key == key)
                return DecodeValue(e.raw);
        }
    }
    return std::nullopt;
}

void CIniText::Set(std::string_view section, std::string_view key, std::string_view value)
{
    auto s = std::find_if(m_sections.begin(), m_sections.end(), [&](const Section& x) { return x.name == section; });
    if (s == m_sections.end()) {
        m_sections.push_back({std::string(section), {}});
        // push_back may have moved the sections, so the iterator is taken again.
        s = m_sections.end() - 1;
    }
    auto e = std::find_if(s->entries.begin(), s->entries.end(), [&](const Entry& x) { return x.key == key; });
    if (e == s->entries.end())
        s->entries.push_back({std::string(key), EncodeValue(value)});
    else
        e->raw = EncodeValue(value);
}

std::string CIniText::Text() const
{
    std::string out;
    // Sections without keys are left out, and a blank line separates the others. Values go out
    // raw, since encoding them here would escape them twice.
    for (const Section& s : m_sections) {
        if (s.entries.empty())
            continue;
        if (!out.empty())
            out += '\n';
        out += '[';
        out += s.name.empty() ? std::string(kGeneral) : EscapeName(s.name);
        out += "]\n";
        for (const Entry& e : s.entries) {
            out += EscapeName(e.key);
            out += '=';
            out += e.raw;
            out += '\n';
        }
    }
    return out;
}
