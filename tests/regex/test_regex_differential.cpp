// The engine against the plain reference on random patterns and texts: the
// same compilations, messages, results and group positions.
#include <gtest/gtest.h>

#include "engine_pair.h"
#include "random_cases.h"

namespace {

constexpr long kBudget = 200000;  // reference steps; beyond, the case is skipped

enum class Form { Wrapped, Grouped, Raw };

void RunRandom(std::mt19937& rng, Form form, int patterns, int maxTokens, int texts, int maxPieces,
               Encoding enc = Encoding::Cp932)
{
    EnginePair pair(enc);
    for (int i = 0; i < patterns; ++i) {
        std::string pattern = RandomPattern(rng, maxTokens, enc);
        if (form == Form::Wrapped)
            pattern = pair.engine().WrapPattern(pattern.c_str());
        else if (form == Form::Grouped)  // most raw texts close no group
            pattern = RandomPattern(rng, 3, enc) + "\\(" + pattern + "\\)" + RandomPattern(rng, 3, enc);
        ASSERT_EQ(pair.Compile(pattern), "");
        if (!pair.compiled())
            continue;
        for (int k = 0; k < texts; ++k)
            ASSERT_EQ(pair.Match(RandomText(rng, maxPieces, enc), kBudget), "") << "pattern " << Escape(pattern);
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

TEST(RegexDifferential, Utf8PatternsOnShortTexts)
{
    std::mt19937 rng(8);
    RunRandom(rng, Form::Wrapped, 6000, 8, 20, 14, Encoding::Utf8);
    RunRandom(rng, Form::Grouped, 4000, 8, 20, 14, Encoding::Utf8);
    RunRandom(rng, Form::Raw, 2000, 12, 2, 14, Encoding::Utf8);
}

TEST(RegexDifferential, Utf8LongTexts)
{
    // Longer lines, with long runs of continuation bytes and of cut
    // sequences (the reference finds each give-back by reading the element
    // again from its start, so they stay a few thousand bytes long).
    std::mt19937 rng(100);
    const char* users[] = {"a", "a.*b", "[^a]+", "b$", ".", "\xE3\x81\x82", "[\xC3\xA0-\xF0\x9F\x98\x80]+x", "\x80"};
    for (const char* user : users) {
        EnginePair pair(Encoding::Utf8);
        ASSERT_EQ(pair.Compile(pair.engine().WrapPattern(user)), "");
        for (int k = 0; k < 2; ++k) {
            std::string t = RandomText(rng, 200, Encoding::Utf8);
            while (t.size() < 1000 + 2000u * k)
                t += k % 2 ? std::string(300, '\x80') + "a" : RandomText(rng, 300, Encoding::Utf8);
            ASSERT_EQ(pair.Match(t, 1L << 32), "") << "user text " << Escape(user) << ", length " << t.size();
        }
    }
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
