// Facts about a compiled pattern that hold for every match, found once at
// compile time: where the rest of the pattern can begin, and which bytes a
// line must contain. They only let the matcher skip work that would fail.
#include "regex/hints.h"

#include <algorithm>
#include <cstring>

namespace {

void add_byte(std::uint64_t* bits, unsigned b)
{
    bits[b >> 6] |= std::uint64_t{1} << (b & 63);
}

// Whether the element's first range begins at code 0: it then matches the
// empty end of the text.
bool takes_end(const ree* e)
{
    return e->set->from == 0;
}

// Whether some code of [lo, hi] is in the set.
bool block_may_occur(const ree* e, std::uint32_t lo, std::uint32_t hi)
{
    for (const occ* r = e->set; r; r = r->next) {
        if (e->negate ? (r->from <= lo && hi <= r->to) : (r->from <= hi && lo <= r->to && r->from <= r->to))
            return !e->negate;
    }
    // For a negated set this is cautious: ranges that cover the block only
    // together still count as leaving a gap.
    return e->negate;
}

// The code points whose UTF-8 form begins with byte b, or false for a byte
// that begins none.
bool utf8_block(unsigned b, std::uint32_t& lo, std::uint32_t& hi)
{
    if (b >= 0xC2 && b <= 0xDF) {
        lo = (b - 0xC0) << 6;
        hi = lo + 0x3F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        lo = b == 0xE0 ? 0x800 : (b - 0xE0) << 12;
        hi = b == 0xED ? 0xD7FF : ((b - 0xE0) << 12) + 0xFFF;
    } else if (b >= 0xF0 && b <= 0xF4) {
        lo = b == 0xF0 ? 0x10000 : (b - 0xF0) << 18;
        hi = b == 0xF4 ? 0x10FFFF : ((b - 0xF0) << 18) + 0x3FFFF;
    } else {
        return false;
    }
    return true;
}

// Whether some code that begins with byte b (0x80..0xFF) is in the set.
bool high_byte_may_begin(const ree* e, unsigned b, bool utf8)
{
    if (!utf8)
        return block_may_occur(e, b * 256, b * 256 + 255);
    // The byte standing alone, when what follows it makes no valid sequence.
    std::uint32_t lo, hi;
    return in_occ(e->negate, e->set, kInvalidByteCode + b) || (utf8_block(b, lo, hi) && block_may_occur(e, lo, hi));
}

// Bytes at which the element can take its first code (or, bit 0, the end).
void add_first_bytes(const ree* e, bool utf8, std::uint64_t* bits)
{
    for (unsigned b = 1; b < 0x80; ++b)
        if (in_occ(e->negate, e->set, b))
            add_byte(bits, b);
    for (unsigned b = 0x80; b < 0x100; ++b)
        if (high_byte_may_begin(e, b, utf8))
            add_byte(bits, b);
    if (takes_end(e))
        add_byte(bits, 0);
}

// The UTF-8 form of code point c (not a surrogate, at most U+10FFFF).
int utf8_bytes(std::uint32_t c, unsigned char* out)
{
    if (c < 0x800) {
        out[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
        out[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
        out[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<unsigned char>(0xF0 | (c >> 18));
    out[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 4;
}

constexpr int kMaxCodeBytes = 4;

// A literal takes exactly one given code, so runs of literals match runs of
// bytes. Codes that reading never yields (0x80..0x7FFF in CP932, surrogates
// in UTF-8) do not count, nor a UTF-8 byte that stands alone: its byte may
// begin a valid sequence elsewhere.
bool literal_bytes(const re_pattern* p, const ree* e, unsigned char* out, int& n)
{
    const occ* r = e->set;
    if (e->negate || r->next || r->from != r->to || e->min != 1 || e->max != 1)
        return false;
    std::uint32_t c = r->from;
    if (c >= 1 && c < 0x80) {
        out[0] = static_cast<unsigned char>(c);
        n = 1;
        return true;
    }
    if (p->utf8) {
        if (c < 0x80 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        n = utf8_bytes(c, out);
        return true;
    }
    if (c >= 0x8000 && c <= 0xFFFF) {
        out[0] = static_cast<unsigned char>(c >> 8);
        out[1] = static_cast<unsigned char>(c);
        n = 2;
        return true;
    }
    return false;
}

struct Run {
    const ree* first;
    const ree* after;  // element after the run, or null
    int bytes;
};

// The run's bytes, its first kHintBytes or, with tail, its last ones.
void encode_run(const re_pattern* pattern, const Run& run, bool tail, re_literal& out)
{
    int skip = tail ? std::max(0, run.bytes - kHintBytes) : 0;
    out.len = 0;
    unsigned char code[kMaxCodeBytes];
    int n = 0;
    for (const ree* e = run.first; e != run.after && out.len < kHintBytes; e = e->right) {
        if (!literal_bytes(pattern, e, code, n))
            break;  // a run holds literals only; anything else ends it
        for (int i = 0; i < n && out.len < kHintBytes; ++i) {
            if (skip > 0)
                --skip;
            else
                out.bytes[out.len++] = code[i];
        }
    }
}

bool carries_mark(const re_pattern* pattern, const ree* e)
{
    for (int g = 0; g < pattern->groups; ++g)
        if (pattern->group_start[g] == e || pattern->group_end[g] == e)
            return true;
    return false;
}

void prepare_run(const re_pattern* pattern, ree* e)
{
    e->run_len = 0;
    e->run_next = e->right;
    unsigned char code[kMaxCodeBytes];
    int n;
    for (ree* x = e; x && literal_bytes(pattern, x, code, n); x = x->right) {
        // A code that ends the text takes one byte only: it stays out of runs.
        if ((n == 2 && code[1] == 0) || e->run_len + n > kRunBytes || (x != e && carries_mark(pattern, x)))
            break;
        std::memcpy(e->run + e->run_len, code, n);
        e->run_len += n;
        e->run_next = x->right;
    }
}

void prepare_first_sets(re_pattern* pattern)
{
    ree* last = pattern->first;
    while (last->right)
        last = last->right;
    std::uint64_t rest[4] = {~0ull, ~0ull, ~0ull, ~0ull};  // nothing left: matches anywhere
    for (ree* e = last; e; e = e->left) {
        std::uint64_t own[4] = {};
        add_first_bytes(e, pattern->utf8, own);
        for (int i = 0; i < 4; ++i)
            e->rest_first[i] = own[i] | (e->min == 0 ? rest[i] : 0);
        std::memcpy(rest, e->rest_first, sizeof rest);

        int bits = 0;
        for (std::uint64_t w : e->rest_first)
            bits += __builtin_popcountll(w);
        e->rest_byte = -1;
        for (int b = 0; bits == 1 && b < 256; ++b)
            if (has_byte(e->rest_first, static_cast<unsigned char>(b)))
                e->rest_byte = b;
        const occ* r = e->set;
        e->any = !e->negate && !r->next && r->from == 1 && r->to >= 0xFFFF;
        prepare_run(pattern, e);
    }
}

void prepare_literals(re_pattern* pattern)
{
    Run runs[kMaxRequired] = {};
    int nruns = 0;
    unsigned char code[kMaxCodeBytes];
    int n;
    for (const ree* e = pattern->first; e;) {
        if (!literal_bytes(pattern, e, code, n)) {
            e = e->right;
            continue;
        }
        Run run{e, nullptr, 0};
        while (e && literal_bytes(pattern, e, code, n)) {
            run.bytes += n;
            bool endsText = n == 2 && code[1] == 0;  // the text's zero: nothing can follow
            e = e->right;
            if (endsText)
                break;
        }
        run.after = e;
        if (run.first == pattern->first) {
            encode_run(pattern, run, false, pattern->prefix);
        } else if (e && !e->right && takes_end(e) && e->min >= 1) {
            encode_run(pattern, run, true, pattern->suffix);
        } else {
            // Keep the longest runs, longest first: they refuse the most lines.
            if (nruns < kMaxRequired)
                runs[nruns++] = run;
            else if (run.bytes > runs[nruns - 1].bytes)
                runs[nruns - 1] = run;
            for (int i = nruns - 1; i > 0 && runs[i - 1].bytes < runs[i].bytes; --i)
                std::swap(runs[i - 1], runs[i]);
        }
    }
    pattern->nrequired = nruns;
    for (int i = 0; i < nruns; ++i)
        encode_run(pattern, runs[i], false, pattern->required[i]);
}

}  // namespace

void prepare_hints(re_pattern* pattern)
{
    prepare_first_sets(pattern);
    prepare_literals(pattern);
}
