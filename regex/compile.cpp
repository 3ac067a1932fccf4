// The pattern compiler: the search text becomes a doubly linked list of
// elements, each a set of code ranges with repeat bounds, plus group marks.
#include <cstring>

#include "regex/hints.h"
#include "regex/regex.h"

// Cuts pattern text into elements from left to right, links them and hands the finished list to
// prepare_hints. Compile and alloc_ree share one position, and each alloc_ree call consumes an
// optional group mark, one code or set, and an optional repeat sign. m_bGroupOpen carries the
// group state between those calls. Nodes come from m_mem and are not released one by one when a
// compile fails; the caller just gets null.
CRegex::CRegex(BlockSource source) : m_mem(source) {}

CRegex::~CRegex() = default;

// Puts the text in a group with something after it, because alloc_ree hangs the closing mark on
// the element that follows. "abc" becomes ".*\(abc\).?", while "^abc$" becomes "\(abc\)$".
std::string CRegex::WrapPattern(const char* text)
{
    std::string body(text);
    bool anchoredEnd = !body.empty() && body.back() == '$';
    if (anchoredEnd)
        body.pop_back();
    std::string out = !body.empty() && body[0] == '^' ? "\\(" + body.substr(1) + "\\)"
                                                      : ".*\\(" + body + "\\)";
    out += anchoredEnd ? "$" : ".?";
    return out;
}

re_pattern* CRegex::Compile(const char* text)
{
    auto* pattern = static_cast<re_pattern*>(m_mem.Alloc(sizeof(re_pattern)));
    if (!pattern) {
        RegexMessage("malloc for RE failed");
        return nullptr;
    }
    std::memset(pattern, 0, sizeof *pattern);
    pattern->utf8 = m_encoding == Encoding::Utf8;
    int pos = 0;
    // A compile that failed inside a group leaves this set, so it is cleared before parsing.
    m_bGroupOpen = 0;
    ree* last = alloc_ree(pattern, text, pos);
    if (!last)
        return nullptr;
    pattern->first = last;
    while (text[pos] != 0) {
        ree* next = alloc_ree(pattern, text, pos);
        if (!next)
            return nullptr;
        last->right = next;
        next->left = last;
        last = next;
    }
    // Groups are counted when they close, so a pattern whose only group stays open also ends here.
    if (pattern->groups == 0)
        return nullptr;
    // The hints walk the list in both directions and read every set, so all links must be in place
    // first.
    prepare_hints(pattern);
    return pattern;
}

ree* CRegex::alloc_ree(re_pattern* pattern, const char* text, int& pos)
{
    auto* e = static_cast<ree*>(m_mem.Alloc(sizeof(ree)));
    if (!e) {
        RegexMessage("not enough memory in alloc_ree");
        return nullptr;
    }
    std::memset(e, 0, sizeof *e);
    e->start = e->end = -1;
    bool escaped = false;
    if (text[pos] == '\\') {
        ++pos;
        if (text[pos] == ')') {
            if (!m_bGroupOpen) {
                RegexMessage("\\) unexpectedly encountered\n");
                return nullptr;
            }
            // The mark goes on the first element after the group, and the count rises only now, so
            // start and end share one index.
            pattern->group_end[pattern->groups++] = e;
            m_bGroupOpen = 0;
            ++pos;
        } else if (text[pos] == '(') {
            if (pattern->groups >= kMaxGroups) {
                RegexMessage("too many parentheses");
                return nullptr;
            }
            if (m_bGroupOpen) {
                RegexMessage("\\( unexpectedly encountered");
                return nullptr;
            }
            pattern->group_start[pattern->groups] = e;
            m_bGroupOpen = 1;
            ++pos;
        } else {
            // The backslash is already passed, so the tests below see the bare character and "\."
            // takes a literal dot.
            escaped = true;
        }
    }
    if (text[pos] == 0)
        return nullptr;  // a group mark with nothing after it: no message of its own

    int flag;
    char c = text[pos];
    if (!escaped && c == '$') {
        // Code 0 stands for the end of the text.
        e->set = alloc_occ(0, 0);
        ++pos;
    } else if (!escaped && c == '.') {
        // Starting at 1 keeps the dot from taking the end of the text.
        e->set = alloc_occ(1, m_encoding == Encoding::Utf8 ? kUtf8AnyCode : 0xFFFF);
        ++pos;
    } else if (!escaped && c == '[') {
        ++pos;
        if (text[pos] == '^') {
            ++pos;
            e->negate = 1;
        }
        e->set = parse_brackets(text, pos);
    } else {
        std::uint32_t code = read_code(text, pos, &flag);
        e->set = alloc_occ(code, code);
    }
    if (!e->set)
        return nullptr;

    switch (text[pos]) {
    case '*': e->min = 0; e->max = kRepeatMax; ++pos; break;
    case '+': e->min = 1; e->max = kRepeatMax; ++pos; break;
    case '?': e->min = 0; e->max = 1; ++pos; break;
    // The position stays put, as this character begins the next element.
    default: e->min = 1; e->max = 1; break;
    }
    return e;
}

std::uint32_t CRegex::read_code(const char* text, int& pos, int* escaped) const
{
    return m_encoding == Encoding::Utf8 ? get_utf8_code(text, pos, escaped) : get_code(text, pos, escaped);
}

occ* CRegex::alloc_occ(std::uint32_t from, std::uint32_t to)
{
    auto* o = static_cast<occ*>(m_mem.Alloc(sizeof(occ)));
    if (!o) {
        RegexMessage("alloc_occ: not enough memory");
        return nullptr;
    }
    o->from = from;
    o->to = to;
    o->next = nullptr;
    return o;
}

// Expects pos just past "[" or "[^" and leaves it after the "]". "[a-z_]" yields the ranges a-z
// and _-_, in that order.
occ* CRegex::parse_brackets(const char* text, int& pos)
{
    std::uint32_t to;
    std::uint32_t from = get_range(*this, text, pos, to);
    if (from == 0) {
        RegexMessage("corresponding ']' not found");
        return nullptr;
    }
    if (from == ']') {
        RegexMessage("invalid empty brackets");
        return nullptr;
    }
    occ* first = alloc_occ(from, to);
    for (occ* last = first; last; last = last->next) {
        from = get_range(*this, text, pos, to);
        if (from == ']')
            return first;
        if (from == 0) {
            RegexMessage("corresponding ']' not found");
            return nullptr;
        }
        last->next = alloc_occ(from, to);
    }
    return nullptr;  // a range could not be allocated
}

std::uint32_t get_range(const CRegex& re, const char* text, int& pos, std::uint32_t& to)
{
    int escaped;
    std::uint32_t from = re.read_code(text, pos, &escaped);
    // After an escaped first code, a "-" is left to be read as a member of its own.
    if (text[pos] == '-' && !escaped) {
        ++pos;
        to = re.read_code(text, pos, &escaped);
    } else {
        to = from;
    }
    return from;
}
