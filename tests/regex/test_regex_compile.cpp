// The compiler: the element lists of the documented examples, every failure
// message, and the refusal of patterns that close no group.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine_pair.h"

namespace {

std::vector<std::string> g_shown;

class RegexCompile : public ::testing::Test {
protected:
    void SetUp() override { g_shown.clear(); }
    MessageCapture m_capture{&g_shown};
};

std::string Code(std::uint32_t c)
{
    if (c > 0x20 && c < 0x7F)
        return std::string(1, static_cast<char>(c));
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%X", c);
    return buf;
}

// Elements as "(" / ")" for group marks, the set in brackets, then the bounds.
std::string Describe(const re_pattern* p)
{
    std::string s;
    for (const ree* e = p->first; e; e = e->right) {
        if (!s.empty())
            s += ' ';
        for (int g = 0; g < p->groups; ++g) {
            if (p->group_end[g] == e)
                s += ')';
            if (p->group_start[g] == e)
                s += '(';
        }
        s += e->negate ? "[^" : "[";
        for (const occ* o = e->set; o; o = o->next) {
            s += Code(o->from);
            if (o->to != o->from) {
                s += '-';
                s += Code(o->to);
            }
            if (o->next)
                s += ',';
        }
        s += "]{" + std::to_string(e->min) + "," + std::to_string(e->max) + "}";
    }
    return s;
}

TEST_F(RegexCompile, ElementListsOfTheDocumentedPatterns)
{
    struct Case {
        const char* user;
        const char* elements;
    } cases[] = {
        {"abc", "[#1-#FFFF]{0,32767} ([a]{1,1} [b]{1,1} [c]{1,1} )[#1-#FFFF]{0,1}"},
        {"^abc$", "([a]{1,1} [b]{1,1} [c]{1,1} )[#0]{1,1}"},
        {"a**", "[#1-#FFFF]{0,32767} ([a]{0,32767} [*]{1,1} )[#1-#FFFF]{0,1}"},
        {"*a", "[#1-#FFFF]{0,32767} ([*]{1,1} [a]{1,1} )[#1-#FFFF]{0,1}"},
        {"x\\]", "[#1-#FFFF]{0,32767} ([x]{1,1} []]{1,1} )[#1-#FFFF]{0,1}"},
        {"[a-z0-9_]", "[#1-#FFFF]{0,32767} ([a-z,0-9,_]{1,1} )[#1-#FFFF]{0,1}"},
        {"[^a]+", "[#1-#FFFF]{0,32767} ([^a]{1,32767} )[#1-#FFFF]{0,1}"},
        {"[-a]", "[#1-#FFFF]{0,32767} ([-,a]{1,1} )[#1-#FFFF]{0,1}"},
        {"[\\a-z]", "[#1-#FFFF]{0,32767} ([a,-,z]{1,1} )[#1-#FFFF]{0,1}"},
        {"[!-]]", "[#1-#FFFF]{0,32767} ([!-]]{1,1} )[#1-#FFFF]{0,1}"},
        {"a^b", "[#1-#FFFF]{0,32767} ([a]{1,1} [^]{1,1} [b]{1,1} )[#1-#FFFF]{0,1}"},
        {"a$b", "[#1-#FFFF]{0,32767} ([a]{1,1} [#0]{1,1} [b]{1,1} )[#1-#FFFF]{0,1}"},
        {"x?$", "[#1-#FFFF]{0,32767} ([x]{0,1} )[#0]{1,1}"},
        {"x\\\\a", "[#1-#FFFF]{0,32767} ([x]{1,1} [a]{1,1} )[#1-#FFFF]{0,1}"},
        {"\\\\a", "[#1-#FFFF]{0,32767} ([\\]{1,1} [a]{1,1} )[#1-#FFFF]{0,1}"},
        {"\x82\xA0", "[#1-#FFFF]{0,32767} ([#82A0]{1,1} )[#1-#FFFF]{0,1}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Escape(c.user));
        EnginePair pair;
        std::string pattern = pair.engine().WrapPattern(c.user);
        ASSERT_EQ(pair.Compile(pattern), "");
        CRegex re;
        re_pattern* p = re.Compile(pattern.c_str());
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(Describe(p), c.elements);
        EXPECT_EQ(p->groups, 1);
    }
    EXPECT_TRUE(g_shown.empty());
}

TEST_F(RegexCompile, WrappingAnchorsAndGroups)
{
    CRegex re;
    EXPECT_EQ(re.WrapPattern("abc"), ".*\\(abc\\).?");
    EXPECT_EQ(re.WrapPattern("^abc"), "\\(abc\\).?");
    EXPECT_EQ(re.WrapPattern("abc$"), ".*\\(abc\\)$");
    EXPECT_EQ(re.WrapPattern("^abc$"), "\\(abc\\)$");
    EXPECT_EQ(re.WrapPattern("a^b$c"), ".*\\(a^b$c\\).?");
}

TEST_F(RegexCompile, EveryFailureShowsItsMessageExactly)
{
    struct Case {
        const char* pattern;
        bool wrap;
        const char* message;  // null: refused without a message
    } cases[] = {
        {"[^]", true, "invalid empty brackets"},
        {"[]a]", true, "invalid empty brackets"},
        {"[abc", true, "corresponding ']' not found"},
        {"[a-", false, "corresponding ']' not found"},
        {"[a\\", false, "corresponding ']' not found"},
        {"a\\(b", true, "\\( unexpectedly encountered"},
        {"a\\)b", true, "\\) unexpectedly encountered\n"},
        // Sixteen closed groups; between a closing and an opening mark an
        // element must stand, or the opening mark reads as a literal "(".
        {"\\(a\\)b\\(a\\)b\\(a\\)b\\(a\\)b\\(a\\)b\\(a\\)b\\(a\\)b\\(a\\)b\\(a\\)b\\(a\\)b\\(a\\)b\\(a\\)b"
         "\\(a\\)b\\(a\\)b\\(a\\)b\\(a\\)b\\(c\\)d",
         false, "too many parentheses"},
        // A group mark at the very end fails silently.
        {"\\(a\\)", false, nullptr},
        {"a\\(", false, nullptr},
        {"", false, nullptr},
        // Patterns that close no group compile in the language but are refused:
        // the closing mark is eaten as a literal ")" or by the last character.
        {"^", true, nullptr},
        {"$", true, nullptr},
        {"^$", true, nullptr},
        {"a\\", true, nullptr},
        {"a\x82", true, nullptr},
        {"abc", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Escape(c.pattern));
        g_shown.clear();
        EnginePair pair;
        std::string pattern = c.wrap ? pair.engine().WrapPattern(c.pattern) : c.pattern;
        EXPECT_EQ(pair.Compile(pattern), "");
        CRegex re;
        EXPECT_EQ(re.Compile(pattern.c_str()), nullptr);
        if (c.message)
            EXPECT_EQ(g_shown, std::vector<std::string>{c.message});
        else
            EXPECT_TRUE(g_shown.empty());
    }
}

TEST_F(RegexCompile, AFailedCompilationLeavesNoGroupOpen)
{
    CRegex re;
    EXPECT_EQ(re.Compile(re.WrapPattern("a\\(b").c_str()), nullptr);
    EXPECT_EQ(re.m_bGroupOpen, 1);
    re_pattern* p = re.Compile(re.WrapPattern("abc").c_str());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->groups, 1);
    EXPECT_EQ(re.Match(p, "zabc"), 1);
}

TEST_F(RegexCompile, ReadingStopsAtTheTerminatingZero)
{
    // Compiled directly, these end after an escape or inside a two-byte code;
    // the reference copies each into an exact-size buffer, so a read past the
    // zero shows under the sanitizers.
    const char* patterns[] = {"\\(a\\\\", "\\(a\\)\\\\", "\\(a\\)b\\\\", "\\(a\\)b\x82", "\\(a\\)[\\", "\\(.\\)\xE0"};
    for (const char* p : patterns) {
        SCOPED_TRACE(Escape(p));
        EnginePair pair;
        EXPECT_EQ(pair.Compile(p), "");
        for (const char* text : {"", "a", "ab\x82", "a\xE0", "\x82\xA0\x82"})
            EXPECT_EQ(pair.Match(text, 1L << 20), "");
    }
    // An escape of the end reads the end: "\(a\)b\\" is "\(a\)b$".
    CRegex re;
    re_pattern* p = re.Compile("\\(a\\)b\\\\");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Describe(p), "([a]{1,1} )[b]{1,1} [#0]{1,1}");
    EXPECT_EQ(re.Match(p, "ab"), 1);
    EXPECT_EQ(re.Match(p, "abc"), 0);
    // A high byte before the zero is one code with a zero second byte.
    p = re.Compile("\\(a\\)\xE0");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Describe(p), "([a]{1,1} )[#E000]{1,1}");
    EXPECT_EQ(re.Match(p, "a\xE0"), 1);
    EXPECT_EQ(re.Match(p, "a\xE0" "b"), 0);
}

TEST_F(RegexCompile, OutOfMemoryInEachBuilder)
{
    // A pool whose only block is nearly used up: each builder in turn meets
    // the end of the block and no further block can be had.
    // Every second request for a block fails: each object gets its first one.
    static const BlockSource oneBlock = {
        [](std::size_t n) -> void* {
            static int given = 0;
            return given++ % 2 == 0 ? ObtainHeapBlock(n) : nullptr;
        },
        ReleaseHeapBlock};
    struct Case {
        int room;  // bytes the compilation may take before the pool runs dry
        const char* message;
    } cases[] = {
        {0, "malloc for RE failed"},
        {int(sizeof(re_pattern)), "not enough memory in alloc_ree"},
        {int(sizeof(re_pattern) + sizeof(ree)), "alloc_occ: not enough memory"},
        {int(sizeof(re_pattern) + sizeof(ree) + sizeof(occ) + sizeof(ree)), "alloc_occ: not enough memory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        g_shown.clear();
        CRegex re(oneBlock);  // takes the block; the next request for one fails
        // Nodes are multiples of 8 bytes, the smallest of 16: 8 bytes of room are too few.
        ASSERT_NE(re.m_mem.Alloc(kBlockSize - 8 - c.room), nullptr);
        EXPECT_EQ(re.Compile("\\(a[b-c]\\)d"), nullptr);
        EXPECT_EQ(g_shown, std::vector<std::string>{c.message});
    }
}

}  // namespace
