// The view's searches on a real document: where they start, what they select,
// where the match lands, what the status line shows, and how they stop.
#include <functional>

#include "res/resource.h"
#include "view/finddlg.h"
#include "vu_fixture.h"

namespace {

const std::string kA = "\x83\x41";  // ア: its second byte is the letter A

class VuSearchTest : public VuFixture {
protected:
    void Plain(const char* text, bool down = true)
    {
        m_view->OnFindReplace(FR_FINDNEXT | (down ? FR_DOWN : 0), text, 0);
    }
    long Pattern(const char* text) { return m_view->OnFindReplace(FR_FINDNEXT | FR_DOWN, text, 1); }
};

TEST_F(VuSearchTest, ForwardSelectsTheNextOccurrenceFromTheCaret)
{
    Open({"abc abc abc", "x" + kA + "A", "no", "abc"});
    struct Case {
        const char* name;
        Selection from;
        const char* find;
        Selection expect;
    } cases[] = {
        {"caret inside an occurrence", {0, 1, 0, 1}, "abc", {0, 4, 0, 7}},
        {"caret at an occurrence", {0, 4, 0, 4}, "abc", {0, 4, 0, 7}},
        {"on a later line", {0, 9, 0, 9}, "abc", {3, 0, 3, 3}},
        {"not inside a double-byte character", {1, 0, 1, 0}, "A", {1, 3, 1, 4}},
    };
    for (const Case& c : cases) {
        SetSelection(c.from.anchorLine, c.from.anchorCol, c.from.caretLine, c.from.caretCol);
        Plain(c.find);
        EXPECT_EQ(GetSelection(), c.expect) << c.name;
    }
    EXPECT_EQ(m_nBeeps, 0);
}

TEST_F(VuSearchTest, F3MovesOnFromTheLastMatchAndBeepsAtTheEnd)
{
    Open({"abc abc", "abc"});
    Plain("abc");
    EXPECT_EQ(GetSelection(), (Selection{0, 0, 0, 3}));
    Command(ID_FIND_NEXT_KEY);
    EXPECT_EQ(GetSelection(), (Selection{0, 4, 0, 7}));
    Command(ID_FIND_NEXT_KEY);
    EXPECT_EQ(GetSelection(), (Selection{1, 0, 1, 3}));
    EXPECT_EQ(m_nBeeps, 0);
    Command(ID_FIND_NEXT_KEY);
    EXPECT_EQ(m_nBeeps, 1);
    EXPECT_EQ(GetSelection(), (Selection{1, 0, 1, 3}));
    EXPECT_EQ(Pane0(), "見つかりません");  // not the last progress number
}

TEST_F(VuSearchTest, BeepsAtOnceWithNothingToSearch)
{
    Open({"abc"});
    Command(ID_FIND_NEXT_KEY);  // no search text yet
    Command(ID_FIND_PREV_KEY);
    EXPECT_EQ(m_nBeeps, 2);
    SetSelection(1, 0, 1, 0);   // the caret after the last line
    Plain("abc");
    EXPECT_EQ(m_nBeeps, 3);
    EXPECT_EQ(GetSelection(), (Selection{1, 0, 1, 0}));

    Open({});
    Plain("abc");
    EXPECT_EQ(m_nBeeps, 4);
    EXPECT_EQ(m_view->m_bSearching, 0);
}

TEST_F(VuSearchTest, BackwardStartsBeforeTheAnchorColumnOnTheCaretLine)
{
    Open({"ABC", "x", "x", "x", "ABC..ABC", "..ABC..ABC", "y" + kA + "x"});
    struct Case {
        const char* name;
        Selection from;
        const char* find;
        Selection expect;  // unchanged when it beeps
        int beeps;
    } cases[] = {
        {"line 0 column 0 beeps at once", {0, 0, 0, 2}, "ABC", {0, 0, 0, 2}, 1},
        {"column 0 starts at the end of the line above", {5, 0, 5, 0}, "ABC", {4, 5, 4, 8}, 0},
        {"the caret's line, the anchor's column", {3, 3, 5, 9}, "ABC", {5, 2, 5, 5}, 0},
        {"a selection that the start column cuts", {5, 5, 5, 2}, "ABC", {5, 2, 5, 5}, 0},
        {"an anchor beyond the caret line's end", {0, 7, 6, 1}, "ABC", {5, 7, 5, 10}, 0},
        {"into a double-byte character", {6, 4, 6, 4}, "Ax", {6, 2, 6, 4}, 0},
    };
    for (const Case& c : cases) {
        m_nBeeps = 0;
        SetSelection(c.from.anchorLine, c.from.anchorCol, c.from.caretLine, c.from.caretCol);
        Plain(c.find, false);
        EXPECT_EQ(GetSelection(), c.expect) << c.name;
        EXPECT_EQ(m_nBeeps, c.beeps) << c.name;
        EXPECT_EQ(m_view->m_strFind, c.find);
    }
    Plain("ABC", false);  // from before column 2 of line 6, then line 5 from its end
    EXPECT_EQ(GetSelection(), (Selection{5, 7, 5, 10}));
    Command(ID_FIND_PREV_KEY);
    EXPECT_EQ(GetSelection(), (Selection{5, 2, 5, 5}));
}

TEST_F(VuSearchTest, PatternFindsTheRightmostMatchAndTheEmptyMatchAtTheLineEnd)
{
    Open({"xx abc yy abc", "abc", "baaa"});
    Plain("yy");  // a plain text, which pattern searches leave as it is
    SetSelection(0, 0, 0, 0);
    EXPECT_EQ(Pattern("abc"), 0);
    EXPECT_EQ(GetSelection(), (Selection{0, 10, 0, 13}));
    Command(ID_FIND_NEXT_KEY);  // the pattern again, from the match's end
    EXPECT_EQ(GetSelection(), (Selection{1, 0, 1, 3}));
    EXPECT_EQ(m_view->m_strFind, "yy");

    SetSelection(2, 0, 2, 0);
    Pattern("a*");
    EXPECT_EQ(GetSelection(), (Selection{2, 4, 2, 4}));
    Command(ID_FIND_NEXT_KEY);
    Command(ID_FIND_NEXT_KEY);
    EXPECT_EQ(GetSelection(), (Selection{2, 4, 2, 4}));

    // '^' anchors at the start column on the first line, at column 0 later.
    SetSelection(0, 3, 0, 3);
    Pattern("^abc");
    EXPECT_EQ(GetSelection(), (Selection{0, 3, 0, 6}));
    SetSelection(0, 4, 0, 4);
    Pattern("^abc");
    EXPECT_EQ(GetSelection(), (Selection{1, 0, 1, 3}));
    EXPECT_EQ(m_nBeeps, 0);
}

// F3 repeats the last search, a pattern too; Shift+F3 always looks for the
// last plain text.
TEST_F(VuSearchTest, F3RepeatsThePatternAndShiftF3ThePlainText)
{
    Open({"ab abb", "x", "abbb ab"});
    struct Step {
        const char* name;
        std::function<void()> action;
        Selection expect;
        int beeps;
    } steps[] = {
        {"a pattern", [this] { Pattern("ab+"); }, {0, 3, 0, 6}, 0},
        {"F3 after it", [this] { Command(ID_FIND_NEXT_KEY); }, {2, 5, 2, 7}, 0},
        {"Shift+F3 without a plain text", [this] { Command(ID_FIND_PREV_KEY); }, {2, 5, 2, 7}, 1},
        {"a plain text", [this] { SetSelection(0, 0, 0, 0), Plain("x"); }, {1, 0, 1, 1}, 1},
        {"the pattern again", [this] { Pattern("ab+"); }, {2, 5, 2, 7}, 1},
        {"Shift+F3 finds the plain text", [this] { Command(ID_FIND_PREV_KEY); }, {1, 0, 1, 1}, 1},
        {"F3 finds the pattern", [this] { Command(ID_FIND_NEXT_KEY); }, {2, 5, 2, 7}, 1},
    };
    for (const Step& s : steps) {
        s.action();
        EXPECT_EQ(GetSelection(), s.expect) << s.name;
        EXPECT_EQ(m_nBeeps, s.beeps) << s.name;
    }
}

TEST_F(VuSearchTest, PatternThatFailsToCompileRunsNoSearch)
{
    Open({"abc", "a(b"});
    Plain("abc");
    m_messages.boxes.clear();
    EXPECT_EQ(Pattern("a\\(b"), 1);
    ASSERT_EQ(m_messages.boxes.size(), 2u);
    EXPECT_EQ(m_messages.boxes[0].text, "\\( unexpectedly encountered");
    EXPECT_EQ(m_messages.boxes[1].text, "不正な正規表現です");
    EXPECT_EQ(m_messages.boxes[1].type, MB_ICONHAND);
    EXPECT_EQ(GetSelection(), (Selection{0, 0, 0, 3}));
    EXPECT_EQ(m_view->m_bRegex, 1);
    EXPECT_EQ(m_view->m_pPattern, nullptr);

    // F3 has a plain text but no pattern to run.
    Command(ID_FIND_NEXT_KEY);
    EXPECT_EQ(m_nBeeps, 1);
    EXPECT_EQ(GetSelection(), (Selection{0, 0, 0, 3}));

    // Patterns with no group of their own are never found.
    for (const char* text : {"^", "$", "^$"}) {
        m_messages.boxes.clear();
        Pattern(text);
        EXPECT_EQ(GetSelection(), (Selection{0, 0, 0, 3})) << text;
    }
}

TEST_F(VuSearchTest, MatchOffThePageLandsAQuarterPageBelowTheTop)
{
    Open(Numbered(20000, {{10000, " MARK"}, {10020, " MARK"}, {9000, " MARK"}}));
    SetSelection(0, 0, 0, 0);
    Plain("MARK", true);
    EXPECT_EQ(m_view->m_nTopLine, 9000 - kRows / 4);
    Command(ID_FIND_NEXT_KEY);
    EXPECT_EQ(m_view->m_nTopLine, 10000 - kRows / 4);
    EXPECT_EQ(GetSelection(), (Selection{10000, 11, 10000, 15}));
    EXPECT_EQ(Pane0(), "10000");
    Command(ID_FIND_NEXT_KEY);  // on the page: no scroll
    EXPECT_EQ(m_view->m_nTopLine, 9990);
    EXPECT_EQ(GetSelection(), (Selection{10020, 11, 10020, 15}));
    Command(ID_FIND_PREV_KEY);
    EXPECT_EQ(m_view->m_nTopLine, 9990);
    EXPECT_EQ(GetSelection(), (Selection{10000, 11, 10000, 15}));
}

TEST_F(VuSearchTest, ViewFollowsAMatchBeyondTheRightEdge)
{
    Open({std::string(400, 'x') + "MARK", "MARK"});
    Plain("MARK");
    CRect rc;
    m_view->GetClientRect(&rc);
    EXPECT_LT(m_view->m_nHOffset, 0);
    EXPECT_GT(m_view->GetCaretPos().x, 0);
    EXPECT_LT(m_view->GetCaretPos().x, rc.right);
    Command(ID_FIND_NEXT_KEY);  // and back to the left margin
    EXPECT_EQ(m_view->m_nHOffset, 0);
    EXPECT_EQ(GetSelection(), (Selection{1, 0, 1, 4}));
}

TEST_F(VuSearchTest, ReportsProgressEveryThousandLinesAndStopsOnAbort)
{
    Open(Long(10000, {{9990, " MARK"}}));
    const std::vector<std::string> forward = Points(true), backward = Points(false, 9980);
    ASSERT_GE(forward.size(), 3u);
    ASSERT_GE(backward.size(), 2u);
    std::vector<std::string> seen;
    std::vector<bool> abortEnabled, findEnabled;
    AfxSetIdleHandler([&](long) {
        seen.push_back(Pane0());
        abortEnabled.push_back(Enabled(ID_SEARCH_ABORT));
        findEnabled.push_back(Enabled(ID_EDIT_FIND));
        return false;
    });
    Plain("MARK");
    EXPECT_EQ(seen, forward);
    EXPECT_EQ(abortEnabled, std::vector<bool>(forward.size(), true));
    EXPECT_EQ(findEnabled, std::vector<bool>(forward.size(), false));
    EXPECT_EQ(Pane0(), "9990");
    EXPECT_FALSE(Enabled(ID_SEARCH_ABORT));
    EXPECT_TRUE(Enabled(ID_EDIT_FIND));

    // The abort arrives through the message loop at a progress point; the
    // search stops at the next one.
    struct Abort {
        const char* name;
        Selection from;
        int command;
        std::string at;
        std::string stopped;
    } aborts[] = {
        {"forward", {0, 0, 0, 0}, ID_FIND_NEXT_KEY, forward[1], forward[2]},
        {"backward", {9980, 0, 9980, 0}, ID_FIND_PREV_KEY, backward[0], backward[1]},
    };
    for (const Abort& a : aborts) {
        m_nBeeps = 0;
        SetSelection(a.from.anchorLine, a.from.anchorCol, a.from.caretLine, a.from.caretCol);
        AtProgress(a.at, [this] { Command(ID_SEARCH_ABORT); });
        Command(a.command);
        EXPECT_EQ(Pane0(), a.stopped) << a.name;
        EXPECT_EQ(GetSelection(), a.from) << a.name;
        EXPECT_EQ(m_nBeeps, 1) << a.name;
        EXPECT_EQ(m_view->m_bSearching, 0) << a.name;
    }
}

// Another file opened at a progress point ends the search: it does not go on
// in the new document.
TEST_F(VuSearchTest, OpeningAnotherFileEndsTheSearch)
{
    const std::string other = m_xdg.Path().toStdString() + "/other.txt";
    FILE* f = std::fopen(other.c_str(), "wb");
    ASSERT_TRUE(f);
    for (int i = 0; i < 6000; ++i)
        std::fprintf(f, "other %d%s\r\n", i, i == 2500 ? " MARK" : "");
    std::fclose(f);
    Open(Long(6000));
    const std::vector<std::string> points = Points(true);
    ASSERT_GE(points.size(), 2u);
    AtProgress(points[0], [this, other] { m_doc.OnOpenDocument(other.c_str()); });
    Plain("MARK");
    EXPECT_EQ(m_doc.m_nLines, 6000);
    EXPECT_EQ(m_nBeeps, 1);
    EXPECT_EQ(GetSelection(), (Selection{0, 0, 0, 0}));
    EXPECT_EQ(Pane0(), points[1]);
    EXPECT_EQ(m_view->m_bSearching, 0);
}

// A search started at a progress point runs to its end first; the outer one
// then goes on with the new search text and can still be stopped.
TEST_F(VuSearchTest, NestedSearchRunsToItsEndAndTheOuterGoesOn)
{
    Open(Long(9000, {{10, " MARK"}, {8500, " MARK"}}));
    const std::vector<std::string> points = Points(true);
    ASSERT_GE(points.size(), 3u);
    ASSERT_LT(std::stoi(points[1]), 8500);
    bool abortEnabledAfterNested = false;
    AtProgress(points[0], [this, &abortEnabledAfterNested] {
        SetSelection(0, 0, 0, 0);
        Plain("MARK");
        EXPECT_EQ(GetSelection(), (Selection{10, 401, 10, 405}));
        abortEnabledAfterNested = Enabled(ID_SEARCH_ABORT);
    });
    Plain("NOWHERE");
    EXPECT_TRUE(abortEnabledAfterNested);
    EXPECT_EQ(GetSelection(), (Selection{8500, 401, 8500, 405}));
    EXPECT_EQ(m_view->m_bSearching, 0);
    EXPECT_EQ(m_nBeeps, 0);
}

// Ctrl+X and F3 handled in one pass of the message loop: the nested search
// runs, and the outer one still stops at its next progress point.
TEST_F(VuSearchTest, AbortGivenBeforeANestedSearchStillStopsTheOuter)
{
    // Two block ends come before the second mark: the abort and F3 arrive at the second.
    Open(Long(9000, {{10, " MARK"}, {8500, " MARK"}}));
    SetSelection(20, 0, 20, 0);
    AtProgress(Points(true).at(0), [this] {
        Command(ID_SEARCH_ABORT);
        SetSelection(0, 0, 0, 0);
        Command(ID_FIND_NEXT_KEY);
    });
    Plain("MARK");
    EXPECT_EQ(GetSelection(), (Selection{10, 401, 10, 405}));
    EXPECT_EQ(m_nBeeps, 1);
    EXPECT_EQ(m_view->m_bSearching, 0);
}

}  // namespace
