// The rules' stored form: what is saved reads back the same, and stored text
// that is not a rule list reads as the rules it does hold.
#include <gtest/gtest.h>

#include <string>

#include "platform/profile.h"
#include "view/colour_rule.h"
#include "tests/support/gui_env.h"
#include "view/rule_set.h"

namespace {

// Leaves wholeRecord out, so it starts false; a test that wants a rule of whole records sets it
// afterwards.
ColourRule Rule(const char* text, FilterMode mode, bool matchCase, QColor fore, QColor back, bool wholeLine)
{
    return ColourRule{QString::fromUtf8(text), mode, matchCase, fore, back, wholeLine};
}

}  // namespace

// Encodes a list and decodes it again, first in memory and then through the settings file, since
// each layer could lose blanks, quotes or control characters.
TEST(ColourRules, WhatIsSavedReadsBackTheSame)
{
    ColourRules rules = LogLevelRules();
    // The blanks at both ends belong to the text, so decoding must not trim them.
    rules.push_back(Rule("  blanks kept  ", FilterMode::Plain, true, QColor(1, 2, 3), QColor(250, 251, 252), false));
    rules.push_back(Rule("エラー|障害", FilterMode::Pattern, false, QColor(0, 0, 0), QColor(255, 255, 255), true));
    // This text holds a # and words that are also fields of the stored form. It survives only if
    // the text is taken as the whole rest of the line.
    rules.push_back(Rule("#x# line match", FilterMode::Pcre2, true, QColor(16, 32, 48), QColor(64, 80, 96), false));
    // Separators, quotes, a backslash and a tab are here for the settings file, which must give
    // them back unchanged.
    rules.push_back(Rule("@a;b,c=\"d\"\\e\t", FilterMode::Plain, true, QColor(0, 0, 0), QColor(9, 9, 9), true));
    rules.push_back(Rule("record ERROR", FilterMode::Plain, true, QColor(0, 0, 0), QColor(9, 9, 9), true));
    // wholeLine stays true beside it, yet the rule is stored under the single scope word record,
    // and decoding must restore both flags.
    rules.back().wholeRecord = true;
    EXPECT_EQ(DecodeColourRules(EncodeColourRules(rules)), rules);
    // A rule of whole records is stored as such; the stored forms of before read as they did.
    EXPECT_EQ(EncodeColourRules({rules.back()}), "record text case #000000 #090909 record ERROR");
    const ColourRules old = DecodeColourRules("line text case #000000 #ffffff ERROR\nmatch text case #000000 #ffffff x");
    ASSERT_EQ(old.size(), 2u);
    EXPECT_TRUE(old[0].wholeLine && !old[0].wholeRecord);
    EXPECT_TRUE(!old[1].wholeLine && !old[1].wholeRecord);
    // And through the settings file, with its quoting and escapes.
    ScopedXdg xdg;
    WriteProfileString(Settings::HighlightRules, EncodeColourRules(rules).c_str());
    EXPECT_EQ(DecodeColourRules(GetProfileString(Settings::HighlightRules)), rules);
    EXPECT_TRUE(DecodeColourRules(EncodeColourRules({})).empty());
    // A line break cannot end a rule early: it is no part of any line of a file.
    const ColourRules broken{Rule("a\r\nb", FilterMode::Plain, true, QColor(0, 0, 0), QColor(1, 1, 1), true)};
    // CR and LF each become one blank, so the text comes back with two blanks between a and b, and
    // still as one rule.
    const ColourRules read = DecodeColourRules(EncodeColourRules(broken));
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].text, QStringLiteral("a  b"));
}

// Decoding drops a bad line and keeps the good ones around it. The fields are strict: one blank
// between words, exact case, # and six hex digits for a colour, and a text that is not empty.
TEST(ColourRules, StoredTextThatIsNoRuleIsLeftOut)
{
    const std::string good = "line text case #000000 #ffffff ERROR";
    const struct {
        const char* name;
        // A std::string with an explicit length lets the binary row carry a NUL byte in its
        // middle.
        std::string stored;
        size_t rules;
    } cases[] = {
        {"empty", "", 0},
        {"one rule", good, 1},
        {"CR LF between rules", good + "\r\n" + good + "\r\n", 2},
        {"a blank line between", good + "\n\n" + good, 2},
        {"unknown scope", "row text case #000000 #ffffff x", 0},
        {"unknown kind", "line glob case #000000 #ffffff x", 0},
        {"unknown case", "line text CASE #000000 #ffffff x", 0},
        {"colour without #", "line text case 000000 #ffffff x", 0},
        {"short colour", "line text case #00000 #ffffff x", 0},
        {"colour not hex", "line text case #00000g #ffffff x", 0},
        {"no text", "line text case #000000 #ffffff", 0},
        {"no text after the blank", "line text case #000000 #ffffff ", 0},
        {"two blanks between words", "line  text case #000000 #ffffff x", 0},
        {"a number", "12345", 0},
        {"binary", std::string("\x01\xff\x00line", 7), 0},
        {"good among garbage", "junk\n" + good + "\nline text", 1},
        {"ten kilobytes of text", "line text case #000000 #ffffff " + std::string(10240, 'x'), 1},
        {"more rules than a list holds", [&] {
             std::string s;
             // 300 rules are more than the limit, so the count that comes back must be exactly
             // kMaxColourRules.
             for (int i = 0; i < 300; ++i)
                 s += good + "\n";
             return s;
         }(),
         kMaxColourRules},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeColourRules(c.stored).size(), c.rules) << c.name;
}

TEST(ColourRules, ARuleThatDoesNotCompileIsLeftOutOfTheCompiledSet)
{
    const QColor black(0, 0, 0), white(255, 255, 255);
    // An opening bracket alone is an unclosed group, which PCRE2 refuses to compile.
    const ColourRules rules{Rule("(", FilterMode::Pcre2, true, black, white, true),
                            Rule("ok", FilterMode::Plain, true, black, white, true)};
    std::string error;
    EXPECT_FALSE(CRuleSet::Check(rules[0], Encoding::Utf8, &error));
    EXPECT_FALSE(error.empty());
    CRuleSet set;
    // Takes the whole list, including the rule that Check has just refused; the bad rule must not
    // stop the one after it.
    set.Compile(rules, Encoding::Utf8);
    RuleColours colours;
    // The line holds both a bracket and ok, so the colour has to come from the second rule.
    set.Colour("(ok", 3, &colours);
    ASSERT_NE(colours.line, nullptr);
    EXPECT_EQ(colours.line->text, QStringLiteral("ok"));
}
