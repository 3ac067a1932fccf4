/*
 * Checks, by tables of inputs and expected results, how text is split into tokens, how a directory
 * is taken from a path and how an address is put into a browser command. Where a call can raise an
 * error box, a recorder is created before it, so the test can compare the message or show that
 * there was none.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/message_recorder.h"
#include "desktop/browser.h"
#include "desktop/process.h"
#include "text/splitstring.h"

using Tokens = std::vector<std::string>;

TEST(SplitString, TokensQuotesAndStrip)
{
    // With strip, a token loses its quotes only when they enclose all of it, so a"b c"d keeps
    // them, and an empty pair stays too. In """ x" the first two quotes pair up and the third
    // opens a new pair around the blank. That makes one token, and stripping its outer quotes
    // leaves "" x.
    struct Case {
        const char* text;
        const char* seps;
        bool strip;
        Tokens expected;
    } cases[] = {
        {"a,,b", ",", false, {"a", "b"}},
        {",a, b,", ", ", false, {"a", "b"}},
        {"\"a b\" c", " ", false, {"\"a b\"", "c"}},
        {"\"a b\" c", " ", true, {"a b", "c"}},
        {"a\"b c\"d e", " ", true, {"a\"b c\"d", "e"}},
        {"\"\" x", " ", true, {"\"\"", "x"}},
        {"\"\"\" x\"", " ", true, {"\"\" x"}},  // quotes pair up left to right
        {"http\\shell\\open\\command", "\\", false, {"http", "shell", "open", "command"}},
        {"\t prog \t\"/a b/c\"\targ ", " \t", true, {"prog", "/a b/c", "arg"}},
        {"", " ", false, {}},
        {"   ", " ", false, {}},
        // A second byte equal to a separator is still a separator.
        {"\x95\\x", "\\", false, {"\x95", "x"}},
    };
    for (const Case& c : cases) {
        // A leftover entry shows that success replaces the contents instead of adding to them.
        Tokens out{"stale"};
        int n = SplitString(out, c.text, c.seps, c.strip);
        EXPECT_EQ(n, static_cast<int>(c.expected.size())) << c.text;
        EXPECT_EQ(out, c.expected) << c.text;
    }
}

TEST(SplitString, LimitsAndOpenQuoteFailWithMessageAndKeepTheArray)
{
    // Joins n tokens with blanks, 2n - 1 bytes in all: 1025 tokens take 2049 bytes, so that row
    // meets the token limit and not the one on length.
    auto tokens = [](int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += i ? " x" : "x";
        return s;
    };
    // The length limit applies to the text before splitting: 4096 blanks hold no token and are
    // still refused, while 4095 letters pass as one.
    struct Case {
        std::string text;
        int result;
        const char* message;  // null: no message
    } cases[] = {
        {tokens(1024), 1024, nullptr},
        {tokens(1025), -1, "buffer overflow (1) in SplitString"},
        {std::string(4095, 'a'), 1, nullptr},
        {std::string(4096, 'a'), -1, "buffer overflow (0) in SplitString"},
        {std::string(4096, ' '), -1, "buffer overflow (0) in SplitString"},
        {"\"abc", -1, "end \" missing"},
        {"a \"b\" \"c", -1, "end \" missing"},
    };
    for (const Case& c : cases) {
        MessageRecorder rec;
        Tokens out{"before"};
        EXPECT_EQ(SplitString(out, c.text.c_str(), " ", false), c.result) << c.text.substr(0, 20);
        if (c.message) {
            ASSERT_EQ(rec.boxes.size(), 1u);
            EXPECT_EQ(rec.boxes[0].text, c.message);
            EXPECT_EQ(rec.boxes[0].type, MB_ICONHAND);
            EXPECT_EQ(out, Tokens{"before"});
        } else {
            EXPECT_TRUE(rec.boxes.empty());
            EXPECT_EQ(static_cast<int>(out.size()), c.result);
        }
    }
}

TEST(GetDirectory, TextBeforeTheLastSlash)
{
    // Only the last slash and what follows are removed. A path without a slash comes back whole,
    // and "/zabo" gives an empty string.
    struct Case {
        const char* path;
        const char* dir;
    } cases[] = {
        {"/usr/bin/zabo", "/usr/bin"},
        {"/zabo", ""},
        {"zabo", "zabo"},
        {"bin/zabo", "bin"},
        // A lead-byte value right before "/" does not swallow it: "/" is never
        // the second byte of a character, in the code page or in UTF-8.
        {"/dir\x81/zabo", "/dir\x81"},
        {"/opt/\xE3\x83\x89/zabo", "/opt/\xE3\x83\x89"},  // ド in UTF-8 ends in a lead-byte value
        {"/opt/\xE3\x83\x89/", "/opt/\xE3\x83\x89"},
        {"/opt/\x95\\/zabo", "/opt/\x95\\"},  // 表 with its second byte 0x5C
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetDirectory(c.path), c.dir) << c.path;
}

TEST(BuildBrowserCommand, AddressReplacesTheFirstPercentOneOrFollowsABlank)
{
    const std::string url = "https://zabo.example.org/";
    // Only an exact %1 is a placeholder, so %PROFILE%, %s and a lone % stay as they are. Without
    // one, a blank and the address go at the end.
    struct Case {
        const char* browser;
        std::string expected;
    } cases[] = {
        {"/usr/bin/browser -nohome", "/usr/bin/browser -nohome " + url},
        {"browser \"%1\"", "browser \"" + url + "\""},
        {"browser --url=%1 --new-tab", "browser --url=" + url + " --new-tab"},
        {"browser %1 %1", "browser " + url + " %1"},
        {"browser %PROFILE% %s %", "browser %PROFILE% %s % " + url},
        {"browser %PROFILE% %1", "browser %PROFILE% " + url},
        {"browser %", "browser % " + url},
    };
    MessageRecorder rec;
    for (const Case& c : cases)
        EXPECT_EQ(BuildBrowserCommand(c.browser, url), c.expected) << c.browser;
    EXPECT_TRUE(rec.boxes.empty());
}

TEST(BuildBrowserCommand, RefusesAResultOver511Bytes)
{
    MessageRecorder rec;
    const std::string address(100, 'a');
    // The limit is on the result, not the template: 410 + 1 + 100 = 511 bytes, both with %1
    // replaced and with the address added after a blank. One more b makes 512, which is refused.
    EXPECT_EQ(BuildBrowserCommand(std::string(410, 'b') + " %1", address).size(), 511u);
    EXPECT_EQ(BuildBrowserCommand(std::string(410, 'b'), address).size(), 511u);
    EXPECT_TRUE(rec.boxes.empty());

    EXPECT_EQ(BuildBrowserCommand(std::string(411, 'b') + " %1", address), "");
    EXPECT_EQ(BuildBrowserCommand(std::string(411, 'b'), address), "");
    // One box for each of the two refusals.
    ASSERT_EQ(rec.boxes.size(), 2u);
    EXPECT_EQ(rec.boxes[0].text, "ブラウザーのコマンドラインが長すぎます。");
    EXPECT_EQ(rec.boxes[0].type, MB_ICONHAND);
}
