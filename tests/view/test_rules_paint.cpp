// The colour rules on the real surface: what each character of a row shows
// under a set of rules, with the selection and the match list's marks over
// them, in Shift_JIS and UTF-8, on the rows of a cut line, and after another
// instance changed the rules.
#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "platform/profile.h"
#include "search/line_filter.h"
#include "text/codepage.h"
#include "view/rule_store.h"
#include "view_fixture.h"

namespace {

const QColor kA(255, 200, 200), kB(200, 255, 200), kC(200, 200, 255);

ColourRule Rule(const char* text, bool wholeLine, QColor back, FilterMode mode = FilterMode::Plain,
                bool matchCase = true)
{
    return ColourRule{QString::fromUtf8(text), mode, matchCase, QColor(0, 0, 0), back, wholeLine};
}

class RulesPaint : public ViewFixture {
protected:
    void TearDown() override
    {
        if (m_view)
            m_view->SetMarks(nullptr);
        ViewFixture::TearDown();
    }
    // Opens lines (UTF-8 here) stored in encoding, each ending in CR LF.
    void OpenLines(const std::vector<std::string>& lines, Encoding encoding)
    {
        std::string text;
        for (const std::string& l : lines)
            text += EncodeText(encoding, QString::fromUtf8(l.c_str())) + "\r\n";
        Open(text, 10);
        m_doc->SetEncodingChoice(encoding == Encoding::Utf8 ? EncodingChoice::Utf8 : EncodingChoice::Cp932);
        ASSERT_EQ(m_doc->GetEncoding(), encoding);
    }
    void SetRules(const ColourRules& rules) { CRuleStore::Instance().Save(rules); }
    // Where each character of row starts and where its text ends, in client pixels.
    std::vector<int> CharacterXs(int row)
    {
        char text[kLineBuffer];
        m_doc->ReadLine(text, Row(row));
        const int len = static_cast<int>(strlen(text));
        CDC* dc = m_view->GetDC();
        dc->SelectObject(&m_view->m_font);
        dc->SetEncoding(m_doc->GetEncoding());
        std::vector<int> xs;
        for (int col = 0; col < len; col += CharLength(m_doc->GetEncoding(), text, len, col))
            xs.push_back(ColumnX(0) + dc->GetTextExtent(text, col));
        xs.push_back(ColumnX(0) + dc->GetTextExtent(text, len));
        m_view->ReleaseDC(dc);
        return xs;
    }
    // A letter for the background at each character of row and one for the
    // row past its text: '.' the window, 'a' to 'c' kA to kC, 'S' the
    // selection, 'M' the match list's mark, '?' anything else, ' ' out of sight.
    std::string Shown(int row)
    {
        std::string letters;
        const std::vector<int> xs = CharacterXs(row);
        const int y = (row - m_view->m_nTopLine) * m_h + 1;
        for (size_t i = 0; i < xs.size(); ++i) {
            const int x = xs[i] + (i + 1 < xs.size() ? 1 : 3);
            letters += x >= 0 && x < m_view->Surface().width() ? Letter(Pixel(x, y)) : ' ';
        }
        return letters;
    }
    static char Letter(QColor c)
    {
        if (c == Window())
            return '.';
        if (c == HighlightColour())
            return 'S';
        if (c == MarkColor())
            return 'M';
        const QColor backs[] = {kA, kB, kC};
        for (int i = 0; i < 3; ++i)
            if (c == backs[i])
                return static_cast<char>('a' + i);
        return '?';
    }
    void Select(int line, int from, int to)
    {
        m_view->m_nAnchorLine = m_view->m_nCaretLine = line;
        m_view->m_nAnchorCol = from;
        m_view->m_nCaretCol = to;
        m_view->Invalidate(false);
        m_view->UpdateWindow();
    }
};

struct Selection {
    int line, from, to;
};

struct PaintCase {
    const char* name;
    ColourRules rules;
    std::vector<std::string> lines;
    std::vector<std::string> want;  // Shown() of each line
    Encoding encoding = Encoding::Cp932;
    std::optional<Selection> selection{};
    const char* marks = nullptr;  // the match list's text, plain
};

}  // namespace

TEST_F(RulesPaint, EachCharacterShowsTheColourOfTheRulesThatTakeIt)
{
    const PaintCase cases[] = {
        {"a whole-line rule colours its line to the row's end",
         {Rule("ERROR", true, kA)}, {"an ERROR here", "fine"}, {"aaaaaaaaaaaaaa", "....."}},
        {"a match-only rule colours each occurrence",
         {Rule("ab", false, kA)}, {"xabyab", "none"}, {".aa.aa.", "....."}},
        {"the first whole-line rule that matches wins",
         {Rule("ERR", true, kA), Rule("ERROR", true, kB)}, {"ERROR", "ERRX"}, {"aaaaaa", "aaaaa"}},
        {"the order of the rules decides",
         {Rule("ERROR", true, kB), Rule("ERR", true, kA)}, {"ERROR", "ERRX"}, {"bbbbbb", "aaaaa"}},
        {"where occurrences of two rules overlap the first rule's shows",
         {Rule("abc", false, kA), Rule("cde", false, kB)}, {"abcde"}, {"aaabb."}},
        {"occurrences over the line's colour",
         {Rule("x", true, kA), Rule("yy", false, kB)}, {"xyyx"}, {"abbaa"}},
        {"case aside, and each kind of search",
         {Rule("err", false, kA, FilterMode::Plain, false), Rule("W.N", false, kB, FilterMode::Pattern),
          Rule("\\d+", false, kC, FilterMode::Pcre2)},
         {"ErR WIN 42", "wxn"}, {"aaa.bbb.cc.", "...."}},
        {"tabs before and inside an occurrence",
         {Rule("b\tc", false, kA)}, {"a b\tc d"}, {"..aaa..."}},
        {"rules that match nothing leave the rows as they are",
         {Rule("zzz", true, kA), Rule("qq", false, kB)}, {"plain text"}, {"..........."}},
        {"the selection over the line's colour and the occurrences",
         {Rule("a", true, kA), Rule("bb", false, kB)}, {"abbba"}, {"abSSaa"}, Encoding::Cp932, Selection{0, 2, 4}},
        {"the match list's marks over the occurrences",
         {Rule("bcd", false, kA)}, {"abcde"}, {".aMM.."}, Encoding::Cp932, std::nullopt, "cd"},
        {"Shift_JIS rows", {Rule("エラー", false, kA), Rule("発生", true, kB)},
         {"ログ:エラー!", "障害発生"}, {"...aaa..", "bbbbb"}, Encoding::Cp932},
        {"UTF-8 rows", {Rule("エラー", false, kA), Rule("発生", true, kB)},
         {"ログ:エラー!", "障害発生"}, {"...aaa..", "bbbbb"}, Encoding::Utf8},
    };
    for (const PaintCase& c : cases) {
        SCOPED_TRACE(c.name);
        OpenLines(c.lines, c.encoding);
        CLineFilter marks(FilterQuery{FilterMode::Plain, c.marks ? c.marks : "", true, c.encoding});
        if (c.marks) {
            ASSERT_TRUE(marks.Compile(nullptr));
            m_view->SetMarks(&marks);
        }
        SetRules(c.rules);
        if (c.selection)
            Select(c.selection->line, c.selection->from, c.selection->to);
        for (size_t i = 0; i < c.lines.size(); ++i)
            EXPECT_EQ(Shown(static_cast<int>(i)), c.want[i]) << "line " << i;
        if (c.selection) {
            // The selection's runs painted normal again show what a full paint shows.
            m_view->CollapseSelection();
            const std::vector<QImage> collapsed = AllRows();
            EXPECT_TRUE(collapsed == FullPaintRows());
        }
        m_view->SetMarks(nullptr);
        m_view.reset();
        m_doc.reset();
    }
}

TEST_F(RulesPaint, TextIsDrawnInTheRulesOwnColours)
{
    OpenLines({"ERROR one", "two"}, Encoding::Cp932);
    const ColourRule line{QStringLiteral("ERROR"), FilterMode::Plain, true, QColor(0, 0, 200), kA, true};
    const ColourRule match{QStringLiteral("two"), FilterMode::Plain, true, QColor(200, 0, 0), kB, false};
    SetRules({line, match});
    // Row by row as the layout paints it: the text opaque over its colours.
    QImage ref(m_view->Surface().size(), QImage::Format_RGB32);
    ref.fill(Window());
    CDC dc(&ref);
    dc.SelectObject(&m_view->m_font);
    auto draw = [&](const ColourRule& rule, int row, const char* text, int right) {
        dc.SetBkColor(rule.back);
        dc.SetTextColor(rule.fore);
        const CRect rc{0, row * m_h, right, (row + 1) * m_h};
        dc.ExtTextOut(0, row * m_h, ETO_OPAQUE, &rc, text, static_cast<int>(strlen(text)));
    };
    draw(line, 0, "ERROR one", ref.width());
    draw(match, 1, "two", dc.GetTextExtent("two", 3));
    for (int r = 0; r < 2; ++r)
        EXPECT_TRUE(RowPixels(r) == ref.copy(QRect(0, r * m_h, ref.width(), m_h))) << "row " << r;
}

TEST_F(RulesPaint, TheRowsOfACutLineShareItsColourAndAMatchAcrossTheCut)
{
    // Line 0 holds ERROR in its first row only and NEEDLE across its first
    // cut; line 1 is short. The rules see a cut line whole.
    std::string longLine = "ERROR" + std::string(kMaxLineText - 8, 'x') + "NEEDLE" + std::string(20, 'y');
    OpenLines({longLine, "short"}, Encoding::Cp932);
    ASSERT_TRUE(m_doc->ContinuesLine(Row(1)));
    SetRules({Rule("ERROR", true, kA), Rule("NEEDLE", false, kB)});
    EXPECT_EQ(Shown(0).substr(0, 6), "aaaaaa");
    EXPECT_EQ(Shown(1), "bbb" + std::string(20, 'a') + "a");
    EXPECT_EQ(Shown(2), "......");
    // Row 0 ends in "NEE", which row 1's "DLE" continues.
    m_view->m_nHOffset = -(kMaxLineText - 10) * m_cw;
    m_view->Invalidate(false);
    m_view->UpdateWindow();
    const std::string row0 = Shown(0);
    EXPECT_EQ(row0.substr(row0.size() - 4), "bbba");
    m_view->m_nHOffset = 0;
    // The first row of the line off the page: the continuing row still knows its line.
    m_view->GotoLine(1);
    ASSERT_EQ(m_view->m_nTopLine, 1);
    EXPECT_EQ(Shown(1), "bbb" + std::string(20, 'a') + "a");
}

TEST_F(RulesPaint, RulesAnotherInstanceSavesArePaintedAndNoRulesPaintNothing)
{
    OpenLines({"WARN disk", "ok"}, Encoding::Cp932);
    const std::vector<QImage> before = FullPaintRows();
    // As another instance writes them: to the settings file, not through this process's store.
    WriteProfileString(Settings::HighlightRules, EncodeColourRules({Rule("WARN", true, kC)}).c_str());
    ASSERT_TRUE(WaitUntil([&] { return Shown(0) == "cccccccccc"; }, 5000)) << Shown(0);
    EXPECT_EQ(Shown(1), "...");
    WriteProfileString(Settings::HighlightRules, "");
    ASSERT_TRUE(WaitUntil([&] { return AllRows() == before; }, 5000));
}

// A rule of whole records on a Java log: the record whose first line it
// matches takes its colours on every line, the stack trace and its "Caused
// by:" section included; a record matched only below its first line is not
// coloured; a whole-line rule before it keeps its own line; the lines before
// the first stamp are a record of their own; without stamps a line is its
// own record. Each line's background, one letter a line.
TEST_F(RulesPaint, ARuleOfWholeRecordsColoursEveryLineOfTheRecordItMatches)
{
    const std::vector<std::string> javaLog = {
        "Starting ERROR checks",
        "\tloading",
        "2026-12-01 10:00:01 ERROR failed",
        "java.lang.IllegalStateException: boom",
        "\tat com.example.App.handle(App.java:42)",
        "Caused by: java.io.IOException: disk full",
        "\tat com.example.Store.write(Store.java:7)",
        "2026-12-01 10:00:02 INFO retry",
        "\tafter java.io.IOException",
    };
    auto record = [](const char* text, QColor back) {
        ColourRule rule = Rule(text, true, back);
        rule.wholeRecord = true;
        return rule;
    };
    const struct {
        const char* name;
        ColourRules rules;
        std::vector<std::string> lines;
        const char* want;
    } cases[] = {
        {"the error's record whole, and the lines before the first stamp", {record("ERROR", kA)}, javaLog, "aaaaaaa.."},
        {"a record matched below its first line alone stays", {record("IOException", kA)}, javaLog, "........."},
        {"a whole-line rule before it keeps its line",
         {Rule("Caused by", true, kB), record("ERROR", kA), Rule("at com", true, kC)}, javaLog, "aaaaaba.."},
        {"a whole-line rule after it colours the lines of other records",
         {record("ERROR", kA), Rule("IOException", true, kB)}, javaLog, "aaaaaaa.b"},
        {"without stamps each line is its own record", {record("ERROR", kA)}, {"x ERROR", "\tat y", "z"}, "a.."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpenLines(c.lines, Encoding::Cp932);
        SetRules(c.rules);
        std::string shown;
        for (size_t i = 0; i < c.lines.size(); ++i)
            shown += Shown(static_cast<int>(i)).back();  // past the text: the line's own colour
        EXPECT_EQ(shown, c.want);
        m_view.reset();
        m_doc.reset();
    }
}
