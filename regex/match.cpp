// The backtracking matcher. Every element takes as much as it can; when one
// fails, the nearest element to its left that took more than its minimum gives
// back one character, and matching goes on to the right of it. The results
// are those of that plain search; the shortcuts below only skip steps whose
// failure is known in advance.
#include <algorithm>
#include <climits>
#include <cstring>

#include "regex/find_bytes.h"
#include "regex/hints.h"
#include "regex/match_text.h"
#include "regex/regex.h"

namespace {

// Whether the element and those after it can begin a match at pos.
inline bool can_begin(const ree* e, const MatchText& mt, int pos)
{
    return has_byte(e->rest_first, mt.t[pos]);
}

bool passes_literals(const re_pattern* p, const MatchText& mt)
{
    const re_literal& pre = p->prefix;
    if (pre.len && (pre.len > mt.len + 1 || std::memcmp(mt.t, pre.bytes, pre.len) != 0))
        return false;
    const re_literal& suf = p->suffix;
    if (suf.len && (suf.len > mt.len || std::memcmp(mt.t + mt.len - suf.len, suf.bytes, suf.len) != 0))
        return false;
    for (int i = 0; i < p->nrequired; ++i) {
        const re_literal& req = p->required[i];
        if (!find_bytes(mt.t, mt.len + 1, req.bytes, req.len))
            return false;
    }
    return true;
}

// Takes the element's codes at pos greedily, up to max: 1 when it can take its
// minimum (count, start and end then describe what it took), else 0.
template <bool Utf8>
int match_ree(ree* e, MatchText& mt, int pos)
{
    e->start = pos;
    if (e->any && e->max > 1 && pos > mt.last_high()) {  // every code ahead is one byte
        int taken = mt.len - pos < e->max ? mt.len - pos : e->max;
        if (taken < e->min)
            return 0;
        e->count = taken;
        e->end = pos + taken;
        return 1;
    }
    const char* text = reinterpret_cast<const char*>(mt.t);
    int count = 1;  // one more than the codes taken so far
    int taken = pos;
    for (;;) {
        if (mt.t[pos] == 0) {
            if (e->set->from == 0) {  // the end-of-text element
                e->count = 0;
                e->end = e->start;
                return 1;
            }
            break;
        }
        const std::uint32_t code = Utf8 ? get_utf8_code(text, pos, nullptr) : get_code(text, pos, nullptr);
        if (!in_occ(e->negate, e->set, code))
            break;
        taken = pos;
        if (++count > e->max) {
            e->count = e->max;
            e->end = pos;
            return 1;
        }
    }
    if (count - 1 < e->min)
        return 0;
    e->count = count - 1;
    e->end = taken;
    return 1;
}

// The last offset in [lo, hi] where next can begin, or -1.
int last_beginning(const ree* next, const MatchText& mt, int lo, int hi)
{
    if (hi < lo)
        return -1;
    if (next->rest_byte >= 0) {
        const void* q = memrchr(mt.t + lo, next->rest_byte, hi - lo + 1);
        return q ? static_cast<int>(static_cast<const unsigned char*>(q) - mt.t) : -1;
    }
    while (hi >= lo && !can_begin(next, mt, hi))
        --hi;
    return hi >= lo ? hi : -1;
}

// Gives back characters of e (count > min) one at a time until the element
// after it can begin at e's end: true then, false when e is back at its
// minimum without such a place.
template <bool Utf8>
bool give_back(ree* e, MatchText& mt)
{
    const ree* next = e->right;
    int lo = e->end - (e->count - e->min);
    if (std::max(lo - 1, 0) > mt.last_high()) {
        // No lead byte before or inside the span: every give-back is one byte.
        int q = last_beginning(next, mt, lo, e->end - 1);
        if (q < 0) {
            e->count = e->min;
            e->end = lo;
            return false;
        }
        e->count -= e->end - q;
        e->end = q;
        return true;
    }
    while (e->count > e->min) {
        if constexpr (Utf8)
            e->end -= Utf8LengthBefore(mt.t + e->end, e->end - e->start);
        else
            e->end -= mt.is_trail_at(e->end - 1) ? 2 : 1;
        --e->count;
        if (can_begin(next, mt, e->end))
            return true;
    }
    return false;
}

// The backtracking walk over the elements, in the pattern's encoding.
template <bool Utf8>
int match_elements(re_pattern* pattern, MatchText& mt)
{
    ree* e = pattern->first;
    int pos = 0;
    bool givingBack = false;
    while (e) {
        if (givingBack) {
            if (e->min < e->count && give_back<Utf8>(e, mt)) {
                pos = e->end;
                e = e->right;
                givingBack = false;
                continue;
            }
            e = e->left;
            if (!e)
                return 0;
            continue;
        }
        if (e->run_len) {
            // A run of literals takes exactly its bytes and never gives back.
            if (pos + e->run_len <= mt.len && std::memcmp(mt.t + pos, e->run, e->run_len) == 0) {
                e->start = pos;
                e->count = 1;
                pos += e->run_len;
                e->end = pos;
                e = e->run_next;
                continue;
            }
        }
        switch (!e->run_len && can_begin(e, mt, pos) ? match_ree<Utf8>(e, mt, pos) : 0) {
        case 1:
            pos = e->end;
            e = e->right;
            break;
        case 0:
            // The position comes back from the element that gives back.
            e = e->left;
            if (!e)
                return 0;
            givingBack = true;
            break;
        default:
            RegexMessage("Something impossible happened!");
            break;
        }
    }
    return 1;
}

}  // namespace

int CRegex::Match(re_pattern* pattern, const char* text)
{
    const std::size_t len = std::strlen(text);
    if (len > INT_MAX / 2)
        return 0;  // offsets are 32-bit
    return Match(pattern, text, static_cast<int>(len));
}

int CRegex::Match(re_pattern* pattern, const char* text, int len)
{
    if (!pattern || len > INT_MAX / 2)
        return 0;
    MatchText mt(text, len);
    if (!passes_literals(pattern, mt))
        return 0;
    if (!(pattern->utf8 ? match_elements<true>(pattern, mt) : match_elements<false>(pattern, mt)))
        return 0;

    m_nGroups = pattern->groups;
    for (int i = 0; i < pattern->groups; ++i) {
        m_pStart[i] = text + pattern->group_start[i]->start;
        m_pEnd[i] = text + pattern->group_end[i]->start;
    }
    return 1;
}
