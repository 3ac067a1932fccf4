// A plain, step-by-step implementation of the pattern language, written for
// clarity and not for speed, against which the engine is checked. It shares
// nothing with the engine but the choices for reading at the end of a text:
// a high byte before the terminating zero is a code of its own (second byte
// zero) and an escape with nothing after it reads the end (code 0).
//
// With utf8 set, a code is a character's code point, and a byte that is no
// part of a valid character (an overlong form, a surrogate, a value beyond
// U+10FFFF, a cut sequence, a stray continuation byte) is the code 0x110000
// plus that byte; "." spans all of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ref {

struct Range {
    std::uint32_t from, to;
};

struct Element {
    int min = 1, count = 0, max = 1;
    std::vector<Range> set;
    int negate = 0;
    int start = -1, end = -1;
    int left = -1, right = -1;  // indices into Pattern::elems
};

struct Pattern {
    std::vector<Element> elems;
    int groups = 0;
    int group_start[16] = {};
    int group_end[16] = {};
};

class Regex {
public:
    // false after a failure; messages holds every message shown so far.
    bool Compile(const char* text, Pattern& out);
    // 1 or 0 as the engine; -1 when more than budget steps were needed
    // (the answer is then unknown).
    int Match(Pattern& p, const char* text, long budget = 1L << 40);

    bool utf8 = false;
    std::vector<std::string> messages;
    int groups = 0;
    int start[16] = {}, end[16] = {};  // offsets into the text of the last match
    int group_open = 0;

private:
    bool alloc_ree(Pattern& p, const char* text, int& pos);
    bool parse_brackets(const char* text, int& pos, std::vector<Range>& set);
    std::uint32_t code_at(const unsigned char* t, int& pos, int* flag) const;
    std::uint32_t range_at(const unsigned char* t, int& pos, std::uint32_t& to) const;
    int match_ree(Element& e, const unsigned char* t, int pos) const;
    int step_back(const Element& e, const unsigned char* t) const;
};

}  // namespace ref
