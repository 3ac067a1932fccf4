/*
 * Compiles a pattern into a list of elements, each a set of code ranges with repeat bounds, and
 * matches it by taking greedily and giving back. Compile calls alloc_ree once per element, which
 * leaves bracketed sets to parse_brackets; Match walks the list through left and right, extending
 * with match_ree and shortening with step_back. Pattern and text are both read through code_at, so
 * they agree on what one code is. Match keeps its progress inside the Pattern, so one Pattern
 * serves one match at a time.
 */
#include "reference_regex.h"

#include <cstdlib>
#include <cstring>

namespace ref {

namespace {

bool lead_value(unsigned char c)
{
    return (0x81 <= c && c <= 0x9F) || (0xE0 <= c && c <= 0xFC);
}

// At the terminator this returns 0 and leaves pos there, so a caller may read again without
// running off the text. With a non-null flag, one leading backslash is skipped and reported.
std::uint32_t get_code(const unsigned char* t, int& pos, int* flag)
{
    if (flag) {
        *flag = 0;
        if (t[pos] == '\\') {
            *flag = 1;
            pos++;
        }
    }
    std::uint32_t b = t[pos];
    if (b == 0)
        return 0;
    pos++;
    if (b < 0x80)
        return b;
    // A high byte takes the next byte along whether or not it is a lead byte. Before the
    // terminator it stands alone: a final 0xE0 gives 0xE000 and pos stays on the zero.
    std::uint32_t b2 = t[pos];
    if (b2 != 0)
        pos++;
    return b * 256 + b2;
}

// One UTF-8 character at pos: decoded by its bit pattern, then refused when
// its value is out of place for its length.
std::uint32_t get_utf8_code(const unsigned char* t, int& pos, int* flag)
{
    if (flag) {
        *flag = 0;
        if (t[pos] == '\\') {
            *flag = 1;
            pos++;
        }
    }
    std::uint32_t b = t[pos];
    if (b < 0x80) {
        if (b != 0)
            pos++;
        return b;
    }
    int n = 0;
    std::uint32_t value = 0;
    if ((b & 0xE0) == 0xC0) {
        n = 2;
        value = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        n = 3;
        value = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        n = 4;
        value = b & 0x07;
    }
    bool valid = n > 0;
    for (int i = 1; valid && i < n; i++) {
        // The terminator fails this test too, so a cut sequence ends the loop before anything past
        // the zero is read.
        if ((t[pos + i] & 0xC0) != 0x80)
            valid = false;
        else
            value = value << 6 | (t[pos + i] & 0x3F);
    }
    // Smallest value allowed for each length: C0 AF decodes to 0x2F, below 0x80, and is refused.
    static const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (valid && (value < least[n] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)))
        valid = false;
    if (!valid) {
        pos++;
        return 0x110000 + b;
    }
    pos += n;
    return value;
}

bool lead_at(const unsigned char* t, int i)
{
    // Count back through the run of lead-byte values ending at i.
    int run = 0;
    while (i - run >= 0 && lead_value(t[i - run]))
        run++;
    // Bytes pair up from the start of the run, so an odd count means the byte at i opens a
    // character: in 81 81 81 the first and third do.
    return run % 2 == 1;
}

int is_trail_at(const unsigned char* t, int n)
{
    int len = static_cast<int>(std::strlen(reinterpret_cast<const char*>(t)));
    return n >= 1 && n < len && lead_at(t, n - 1) ? 1 : 0;
}

int in_occ(int negate, const std::vector<Range>& set, std::uint32_t code)
{
    bool in = false;
    for (const Range& r : set)
        if (r.from <= code && code <= r.to)
            in = true;
    return negate ? !in : in;
}

}  // namespace

std::uint32_t Regex::code_at(const unsigned char* t, int& pos, int* flag) const
{
    return utf8 ? get_utf8_code(t, pos, flag) : get_code(t, pos, flag);
}

std::uint32_t Regex::range_at(const unsigned char* t, int& pos, std::uint32_t& to) const
{
    int flag;
    std::uint32_t from = code_at(t, pos, &flag);
    // An escaped lower end forms no range, so \a-z reads as a, - and z. After the dash the next
    // code is the upper end, even if it is ].
    if (t[pos] == '-' && flag == 0) {
        pos++;
        to = code_at(t, pos, &flag);
    } else {
        to = from;
    }
    return from;
}

int Regex::match_ree(Element& e, const unsigned char* t, int pos) const
{
    // count runs one ahead of the characters taken, so it exceeds max just when max characters
    // have been taken; the exits below correct it.
    e.count = 1;
    e.start = pos;
    int taken = pos;
    while (true) {
        if (t[pos] == 0) {
            // A set starting at 0 comes from $ or an escaped end. It matches here with no width
            // and count 0, leaving nothing to give back.
            if (e.set[0].from == 0) {
                e.count = 0;
                e.end = e.start;
                return 1;
            }
            break;
        }
        std::uint32_t code = code_at(t, pos, nullptr);
        if (!in_occ(e.negate, e.set, code))
            break;
        taken = pos;
        e.count++;
        if (e.count > e.max) {
            e.count = e.max;
            e.end = pos;
            return 1;
        }
    }
    if (e.count - 1 < e.min)
        return 0;
    e.count = e.count - 1;
    e.end = taken;
    return 1;
}

// Where the element's last character begins: in UTF-8 found by reading its
// characters again from its start.
int Regex::step_back(const Element& e, const unsigned char* t) const
{
    // This goes by lead-byte parity, not by how the character was read: B1 61 is taken as one
    // code, yet only one byte comes back.
    if (!utf8)
        return e.end - (is_trail_at(t, e.end - 1) ? 2 : 1);
    int pos = e.start, last = e.start;
    while (pos < e.end) {
        last = pos;
        code_at(t, pos, nullptr);
    }
    return last;
}

bool Regex::Compile(const char* text, Pattern& p)
{
    p = Pattern();
    int pos = 0;
    group_open = 0;
    if (!alloc_ree(p, text, pos))
        return false;
    while (text[pos] != 0) {
        if (!alloc_ree(p, text, pos))
            return false;
        int n = static_cast<int>(p.elems.size());
        p.elems[n - 2].right = n - 1;
        p.elems[n - 1].left = n - 2;
    }
    return true;
}

bool Regex::alloc_ree(Pattern& p, const char* text, int& pos)
{
    const auto* t = reinterpret_cast<const unsigned char*>(text);
    Element e;
    int index = static_cast<int>(p.elems.size());
    bool escaped = false;
    if (t[pos] == '\\') {
        pos++;
        if (t[pos] == ')') {
            if (!group_open) {
                messages.push_back("\\) unexpectedly encountered\n");
                return false;
            }
            // The mark refers to the element about to be added, because the group ends where that
            // element starts.
            p.group_end[p.groups] = index;
            p.groups++;
            group_open = 0;
            pos++;
        } else if (t[pos] == '(') {
            if (p.groups >= 16) {
                messages.push_back("too many parentheses");
                return false;
            }
            if (group_open) {
                messages.push_back("\\( unexpectedly encountered");
                return false;
            }
            p.group_start[p.groups] = index;
            group_open = 1;
            pos++;
        } else {
            escaped = true;
        }
    }
    // This also refuses a pattern ending in a group mark, which would have no element to refer to.
    if (t[pos] == 0)
        return false;
    int flag;
    if (escaped) {
        // code_at skips a backslash of its own, so two backslashes and an a give just a.
        std::uint32_t c = code_at(t, pos, &flag);
        e.set.push_back({c, c});
    } else if (t[pos] == '$') {
        e.set.push_back({0, 0});
        pos++;
    } else if (t[pos] == '.') {
        // Starting at 1 keeps the terminator's 0 out; in UTF-8 the upper end is the code of the
        // invalid byte 0xFF.
        e.set.push_back({1, utf8 ? 0x1100FFu : 0xFFFFu});
        pos++;
    } else if (t[pos] == '[') {
        pos++;
        if (t[pos] == '^') {
            pos++;
            e.negate = 1;
        }
        if (!parse_brackets(text, pos, e.set))
            return false;
    } else {
        std::uint32_t c = code_at(t, pos, &flag);
        e.set.push_back({c, c});
    }
    if (t[pos] == '*') {
        e.min = 0;
        e.max = 0x7fff;
        pos++;
    } else if (t[pos] == '+') {
        e.min = 1;
        e.max = 0x7fff;
        pos++;
    } else if (t[pos] == '?') {
        e.min = 0;
        e.max = 1;
        pos++;
    } else {
        e.min = 1;
        e.max = 1;
    }
    p.elems.push_back(e);
    return true;
}

bool Regex::parse_brackets(const char* text, int& pos, std::vector<Range>& set)
{
    const auto* t = reinterpret_cast<const unsigned char*>(text);
    std::uint32_t to;
    std::uint32_t from = range_at(t, pos, to);
    if (from == 0) {
        messages.push_back("corresponding ']' not found");
        return false;
    }
    if (from == ']') {
        messages.push_back("invalid empty brackets");
        return false;
    }
    set.push_back({from, to});
    while (true) {
        from = range_at(t, pos, to);
        // range_at does not pass on the escape flag, so \] closes the set as well.
        if (from == ']')
            return true;
        if (from == 0) {
            messages.push_back("corresponding ']' not found");
            return false;
        }
        set.push_back({from, to});
    }
}

int Regex::Match(Pattern& p, const char* text, long budget)
{
    const auto* t = reinterpret_cast<const unsigned char*>(text);
    for (Element& e : p.elems)
        e.count = e.min;
    int cur = 0;
    int pos = 0;
    bool giving_back = false;
    while (cur != -1) {
        if (--budget < 0)
            return -1;
        if (pos < 0)
            std::abort();  // no element ever ends before the text
        Element& e = p.elems[cur];
        // For .*a on "aa", .* first takes both characters and a fails at the end. Giving back cuts
        // .* to one character, and a then matches at offset 1. An element already at its min
        // passes the request on to its left.
        if (giving_back) {
            if (e.min < e.count) {
                e.count--;
                pos = step_back(e, t);
                e.end = pos;
                cur = e.right;
                giving_back = false;
            } else {
                cur = e.left;
                if (cur == -1)
                    return 0;
                pos = p.elems[cur].end;
            }
        } else {
            if (match_ree(e, t, pos) == 1) {
                pos = e.end;
                cur = e.right;
            } else {
                cur = e.left;
                if (cur == -1)
                    return 0;
                pos = p.elems[cur].end;
                giving_back = true;
            }
        }
    }
    // Reached only on success, so a failed match leaves the previous group offsets in place.
    groups = p.groups;
    for (int i = 0; i < p.groups; i++) {
        start[i] = p.elems[p.group_start[i]].start;
        end[i] = p.elems[p.group_end[i]].start;
    }
    return 1;
}

}  // namespace ref
