// The node pool and the pattern object's life: the block rule, running out
// of blocks, and patterns that stay usable until the object goes.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "engine_pair.h"
#include "regex/regex.h"

namespace {

// Counts blocks and can be told how many more it will give.
struct Blocks {
    // Static, because a BlockSource is given plain functions and these have no object to keep the
    // count in. Each test therefore calls Reset first.
    static inline int left = 1 << 30;
    static inline std::set<void*> live;
    static inline int obtained = 0;
    static void* Obtain(std::size_t n)
    {
        // A refused request still counts down, so left goes below zero: to get blocks again, set
        // it to a new value.
        if (left-- <= 0)
            return nullptr;
        void* p = std::malloc(n);
        live.insert(p);
        ++obtained;
        return p;
    }
    static void Release(void* p)
    {
        // Fails for a block given back twice, or one that Obtain never handed out.
        EXPECT_EQ(live.erase(p), 1u);
        std::free(p);
    }
    static void Reset(int n)
    {
        left = n;
        obtained = 0;
        // Forgets the blocks without freeing them.
        live.clear();
    }
};
constexpr BlockSource kCounted = {Blocks::Obtain, Blocks::Release};

std::vector<std::string> g_shown;

// True when all n bytes at p lie in one block, the current or a full one. A null p is inside none.
bool Inside(const CMemory& m, const void* p, int n)
{
    auto in = [&](const unsigned char* b) {
        return b && p >= b && static_cast<const unsigned char*>(p) + n <= b + kBlockSize;
    };
    if (in(m.m_pBlock))
        return true;
    for (const unsigned char* b : m.m_aFull)
        if (in(b))
            return true;
    return false;
}

// A request is served from the current block only if it is smaller than what is left, so at least
// one byte of a block stays unused.
TEST(RegexMemory, ARequestReachingTheBlockEndStartsANewBlock)
{
    Blocks::Reset(1 << 30);
    {
        CMemory m(kCounted);
        unsigned char* first = m.m_pBlock;
        ASSERT_EQ(m.Alloc(kBlockSize - 137), first);
        EXPECT_EQ(m.Alloc(136), first + kBlockSize - 137);  // 137 left: served here
        EXPECT_EQ(m.m_nUsed, kBlockSize - 1);
        void* p = m.Alloc(1);                                // one left: a new block
        EXPECT_EQ(p, m.m_pBlock);
        EXPECT_NE(m.m_pBlock, first);
        ASSERT_EQ(m.m_aFull.size(), 1u);
        EXPECT_EQ(m.m_aFull[0], first);

        // With the one byte above, this brings the use to kBlockSize - 136.
        ASSERT_NE(m.Alloc(kBlockSize - 137), nullptr);
        unsigned char* second = m.m_pBlock;
        EXPECT_NE(m.Alloc(136), second + kBlockSize - 136);  // exactly 136 left: not served here
        EXPECT_EQ(m.m_aFull.size(), 2u);
        EXPECT_EQ(m.m_nUsed, 136);

        EXPECT_EQ(m.Alloc(0), nullptr);
        // A whole block can never be served under that rule, so none is obtained for it: the count
        // below stays at 3.
        EXPECT_EQ(m.Alloc(kBlockSize), nullptr);
        EXPECT_EQ(Blocks::obtained, 3);
    }
    // Checked after the inner scope, once the destructor has given the blocks back.
    EXPECT_TRUE(Blocks::live.empty());
}

TEST(RegexMemory, NoBlockMeansNoMemoryButAMessageAndAWorkingObject)
{
    g_shown.clear();
    // Set before the object is made, since the constructor already reports.
    MessageCapture capture(&g_shown);
    Blocks::Reset(0);
    {
        CRegex re(kCounted);
        EXPECT_EQ(g_shown, std::vector<std::string>{"memory allocation error in CMemory constructor"});
        EXPECT_EQ(re.m_mem.m_pBlock, nullptr);
        EXPECT_EQ(re.m_mem.Alloc(12), nullptr);
        EXPECT_EQ(re.m_mem.Alloc(12), nullptr);
        EXPECT_EQ(re.Compile("\\(a\\).?"), nullptr);
        EXPECT_EQ(g_shown.back(), "malloc for RE failed");

        Blocks::left = 1;  // memory is back
        // The pool asks for a block again on a later request; an earlier failure is not final.
        void* p = re.m_mem.Alloc(12);
        EXPECT_TRUE(Inside(re.m_mem, p, 12));
    }
    EXPECT_TRUE(Blocks::live.empty());
}

TEST(RegexMemory, AfterAFailedBlockRequestsStayInsideBlocks)
{
    Blocks::Reset(2);
    {
        CMemory m(kCounted);
        ASSERT_TRUE(Inside(m, m.Alloc(60000), 60000));
        ASSERT_TRUE(Inside(m, m.Alloc(60000), 60000));  // second block
        EXPECT_EQ(m.Alloc(60000), nullptr);              // no third
        for (int i = 0; i < 500; ++i) {
            void* p = m.Alloc(12);
            // Null is allowed since the rest of the block runs out somewhere in the loop.
            EXPECT_TRUE(!p || Inside(m, p, 12));
        }
        EXPECT_EQ(m.Alloc(12), nullptr);  // the current block is used up
        // Only the first block is full: the refused requests left the second as the current one
        // and did not list it.
        EXPECT_EQ(m.m_aFull.size(), 1u);
    }
    EXPECT_TRUE(Blocks::live.empty());
}

TEST(RegexMemory, EveryPatternStaysUsableUntilTheObjectIsDestroyed)
{
    Blocks::Reset(1 << 30);
    {
        CRegex re(kCounted);
        std::vector<re_pattern*> patterns;
        for (int i = 0; i < 400; ++i) {
            std::string user = "k";
            user += std::to_string(i) + "[0-9]*x";
            patterns.push_back(re.Compile(re.WrapPattern(user.c_str()).c_str()));
            ASSERT_NE(patterns.back(), nullptr);
        }
        // Ensures that the early patterns lie in blocks no longer current.
        EXPECT_GT(re.m_mem.m_aFull.size(), 1u);
        for (int i = 0; i < 400; ++i) {
            std::string text = "..k";
            text += std::to_string(i) + "77x..";
            ASSERT_EQ(re.Match(patterns[i], text.c_str()), 1) << i;
            // For i = 5 the text is "..k577x..", matched from offset 2. m_pStart points into text,
            // so it is read before text changes.
            EXPECT_EQ(re.m_pStart[0] - text.c_str(), 2);
            text = "k";
            text += std::to_string(i) + "77y";
            EXPECT_EQ(re.Match(patterns[i], text.c_str()), 0);
        }
        // The full blocks and the current one.
        EXPECT_EQ(Blocks::live.size(), re.m_mem.m_aFull.size() + 1);
    }
    EXPECT_TRUE(Blocks::live.empty());
}

TEST(RegexMemory, MessagesGoToStderrUntilAHandlerIsSet)
{
    testing::internal::CaptureStderr();
    RegexMessage("\\) unexpectedly encountered\n");
    RegexMessage("too many parentheses");
    // A line end is added only to the message that lacks one.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\\) unexpectedly encountered\ntoo many parentheses\n");
}

}  // namespace
