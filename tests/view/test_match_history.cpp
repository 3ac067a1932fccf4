// The history of texts listed: what the settings' text reads as (garbage
// reads as no entry, or as the entries that are sound), and what adding keeps.
#include <gtest/gtest.h>

#include "tests/support/gui_env.h"
#include "view/match_history.h"

namespace {

std::vector<std::string> Texts(const ListedTexts& texts)
{
    std::vector<std::string> out;
    for (const ListedText& t : texts)
        out.push_back(t.text.toStdString());
    return out;
}

std::string Lines(int n)
{
    std::string text;
    for (int i = 0; i < n; ++i)
        text += "text case t" + std::to_string(i) + "\n";
    return text;
}

TEST(MatchHistory, StoredTextReadsAsItsSoundEntries)
{
    const struct {
        const char* name;
        std::string stored;
        std::vector<std::string> texts;
    } cases[] = {
        {"nothing", "", {}},
        {"each kind", "text case a b\nregex nocase ^x\npcre2 case (?i)y ", {"a b", "^x", "(?i)y "}},
        {"unknown words", "grep case a\ntext maybe b\ntextcase c\ntext nocase d", {"d"}},
        {"no text", "text case\ntext case \npcre2 nocase", {}},
        {"a text twice", "text case a\nregex nocase a\ntext case b", {"a", "b"}},
        {"CR LF", "text case a\r\ntext case b", {"a", "b"}},
        {"bytes of no encoding", "text case \xff\xfe", {"\xef\xbf\xbd\xef\xbf\xbd"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Texts(DecodeMatchHistory(c.stored)), c.texts);
    }
    // The newest kMatchHistory of more.
    const std::vector<std::string> kept = Texts(DecodeMatchHistory(Lines(40)));
    ASSERT_EQ(kept.size(), kMatchHistory);
    EXPECT_EQ(kept.back(), "t" + std::to_string(kMatchHistory - 1));
}

TEST(MatchHistory, EntriesReadBackAsWritten)
{
    const ListedTexts texts = {{QStringLiteral("ｴﾗｰ  two  blanks "), FilterMode::Plain, false},
                               {QStringLiteral("\\d+ms"), FilterMode::Pcre2, true},
                               {QStringLiteral("a.*b"), FilterMode::Pattern, false},
                               {QStringLiteral("ERROR"), FilterMode::Plain, true, true}};
    EXPECT_EQ(DecodeMatchHistory(EncodeMatchHistory(texts)), texts);
    // Whole records are marked on the case's word; an entry without the mark lists lines.
    EXPECT_EQ(EncodeMatchHistory({texts.back()}), "text case,records ERROR");
    EXPECT_FALSE(DecodeMatchHistory("text case ERROR").front().records);
    // A text with a line break cannot be stored and is left out.
    EXPECT_EQ(EncodeMatchHistory({{QStringLiteral("a\nb"), FilterMode::Plain, true}}), "");
}

TEST(MatchHistory, AddingPutsATextFirstOnceAndKeepsTheNewest)
{
    ScopedXdg xdg;
    CMatchHistory history;
    for (int i = 0; i < 35; ++i)
        history.Add({QString::number(i), FilterMode::Plain, true}, false);
    ListedTexts stored = CMatchHistory::Load();
    ASSERT_EQ(stored.size(), kMatchHistory);
    EXPECT_EQ(stored.front().text, QStringLiteral("34"));
    EXPECT_EQ(stored.back().text, QStringLiteral("5"));
    history.Add({QStringLiteral("20"), FilterMode::Pcre2, false}, false);
    stored = CMatchHistory::Load();
    EXPECT_EQ(stored.size(), kMatchHistory);
    EXPECT_EQ(stored.front(), (ListedText{QStringLiteral("20"), FilterMode::Pcre2, false}));
    EXPECT_EQ(std::count_if(stored.begin(), stored.end(), [](const ListedText& t) { return t.text == "20"; }), 1);
}

}  // namespace
