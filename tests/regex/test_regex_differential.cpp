// The engine against the plain reference on random patterns and texts: the
// same compilations, messages, results and group positions.
#include <gtest/gtest.h>

#include "engine_pair.h"
#include "random_cases.h"

namespace {

constexpr long kBudget = 200000;  // reference steps; beyond, the case is skipped

enum class Form { Wrapped, Grouped, Raw };

// All patterns of a run are compiled into one pool, as the view's searches are.
void RunRandom(std::mt19937& rng, Form form, int patterns, int maxTokens, int texts, int maxPieces)
{
    EnginePair pair;
    for (int i = 0; i < patterns; ++i) {
        std::string pattern = RandomPattern(rng, maxTokens);
        if (form == Form::Wrapped)
            pattern = pair.engine().WrapPattern(pattern.c_str());
        else if (form == Form::Grouped)  // most raw texts close no group
            pattern = RandomPattern(rng, 3) + "\\(" + pattern + "\\)" + RandomPattern(rng, 3);
        ASSERT_EQ(pair.Compile(pattern), "");
        if (!pair.compiled())
            continue;
        for (int k = 0; k < texts; ++k)
            ASSERT_EQ(pair.Match(RandomText(rng, maxPieces), kBudget), "") << "pattern " << Escape(pattern);
    }
}

TEST(RegexDifferential, WrappedUserTextsOnShortTexts)
{
    std::mt19937 rng(20261205);
    RunRandom(rng, Form::Wrapped, 6000, 8, 20, 14);
}

TEST(RegexDifferential, RawPatternsOnShortTexts)
{
    std::mt19937 rng(7);
    RunRandom(rng, Form::Grouped, 6000, 8, 20, 14);
    RunRandom(rng, Form::Raw, 3000, 12, 2, 14);
}

TEST(RegexDifferential, LongTextsWithLeadRuns)
{
    // Long lines take the engine's other paths: lead bytes beyond its table,
    // the repeat limit of 32767, long runs of lead-byte values.
    std::mt19937 rng(99);
    const char* users[] = {"a", "a.*b", "[^a]+", "b$", "^x?a", ".", "\x81\x81", "a*", "x\x82\xA0"};
    EnginePair pair;
    for (const char* user : users) {
        ASSERT_EQ(pair.Compile(pair.engine().WrapPattern(user)), "");
        for (int k = 0; k < 6; ++k) {
            std::string t = RandomText(rng, 200);
            while (t.size() < 9000 + 4000u * k)
                t += k % 2 ? std::string(300, '\x81') + "a" : RandomText(rng, 300);
            ASSERT_EQ(pair.Match(t, 1L << 32), "") << "user text " << Escape(user) << ", length " << t.size();
        }
    }
}

}  // namespace
