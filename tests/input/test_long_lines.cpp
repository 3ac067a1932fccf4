// Lines longer than a row holds: numbered as a line counter numbers them,
// every one reachable by the jump, every byte by the keys and the scroll bar,
// every occurrence by the search, and copied whole.
#include <QClipboard>
#include <QMimeData>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "document/line_number.h"
#include "tests/input/input_fixture.h"
#include "view/finddlg.h"
#include "view/jumpdlg.h"

namespace {

// Letters at random, so that any eight bytes in a row occur once in the file.
std::string RandomText(std::mt19937& rnd, int n)
{
    std::string s(n, 'a');
    for (char& c : s)
        c = static_cast<char>('a' + rnd() % 26);
    return s;
}

class LongLines : public InputTest, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        InputTest::SetUp();
        std::mt19937 rnd(19);
        for (int n : {5, 8190, 8191, 0, 8192, 20000, 3, 1000000, 16380})
            m_lines.push_back(RandomText(rnd, n));
        std::string bytes;
        for (const std::string& line : m_lines)
            bytes += line + "\r\n";
        if (!GetParam())  // without a final line end
            bytes.resize(bytes.size() - 2);
        OpenBytes(bytes);
        m_path = m_xdg.Path().toStdString() + "/text.txt";
        g_bCountFromOne = 1;
    }
    void TearDown() override
    {
        g_bCountFromOne = 0;
        InputTest::TearDown();
    }
    std::string Row(int row)
    {
        char buf[kLineBuffer];
        m_doc.ReadLine(buf, ::Row(row));
        return buf;
    }
    // The 1-based numbers and texts of the lines as grep -n prints them.
    std::vector<std::pair<int, std::string>> GrepN() const
    {
        std::vector<std::pair<int, std::string>> out;
        FILE* p = ::popen(("grep -n '' " + m_path).c_str(), "r");
        std::string all;
        char chunk[65536];
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, p)) > 0;)
            all.append(chunk, n);
        ::pclose(p);
        for (size_t at = 0; at < all.size();) {
            size_t end = all.find('\n', at);
            std::string line = all.substr(at, end - at);
            at = end + 1;
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            const size_t colon = line.find(':');
            out.emplace_back(std::stoi(line.substr(0, colon)), line.substr(colon + 1));
        }
        return out;
    }
    static QByteArray Raw()
    {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        return data ? data->data("text/plain;charset=Shift_JIS") : QByteArray();
    }
    // The caret lies in the client area, with the text's ink just left of it.
    void ExpectCaretOnInk()
    {
        const CPoint caret = m_view->GetCaretPos();
        CRect rc;
        m_view->GetClientRect(&rc);
        ASSERT_GE(caret.x, 0);
        ASSERT_LT(caret.x, rc.Width());
        const int y = (m_view->m_nCaretLine - m_view->m_nTopLine) * m_view->m_nLineHeight;
        ASSERT_GE(y, 0);
        bool ink = false;
        for (int x = std::max(0, caret.x - 30); x < caret.x && !ink; ++x)
            for (int dy = 0; dy < m_view->m_nLineHeight && !ink; ++dy)
                ink = m_view->Surface().pixelColor(x, y + dy) != GetSysColor(COLOR_WINDOW);
        EXPECT_TRUE(ink) << "caret at x " << caret.x;
    }

    std::vector<std::string> m_lines;
    std::string m_path;
};

}  // namespace

TEST_P(LongLines, NumbersAgreeWithGrepAndTheJumpReachesEachLine)
{
    const auto grep = GrepN();
    ASSERT_EQ(grep.size(), m_lines.size());
    EXPECT_EQ(m_doc.CountLines(), static_cast<int>(m_lines.size()));
    EXPECT_EQ(m_bar->GetPaneText(1).toStdString(), std::to_string(m_lines.size()));
    for (const auto& [number, text] : grep) {
        SCOPED_TRACE(number);
        // The jump dialog takes the number grep printed and shows that line first.
        m_view->GotoLine(m_doc.m_nLines - 1);
        OnModal([number = number](CDialog* dlg) {
            Type(dlg, IDC_JUMP_LINE, QString::number(number));
            Click(dlg, IDOK);
        });
        Command(ID_JUMP);
        const int row = m_view->m_nTopLine;
        EXPECT_FALSE(m_doc.ContinuesLine(::Row(row)));
        EXPECT_EQ(ShownLineOfRow(m_doc, ::Row(row)), number);
        // Its rows joined are grep's line.
        std::string joined = Row(row);
        for (int r = row + 1; r < m_doc.m_nLines && m_doc.ContinuesLine(::Row(r)); ++r) {
            EXPECT_EQ(ShownLineOfRow(m_doc, ::Row(r)), number);
            joined += Row(r);
        }
        EXPECT_EQ(joined, text);
    }
    // Past the last line the jump shows the last line from its first row.
    m_messages.boxes.clear();
    m_view->GotoLine(0);
    OnModal([this](CDialog* dlg) {
        Type(dlg, IDC_JUMP_LINE, QString::number(m_lines.size() + 1));
        Click(dlg, IDOK);
    });
    Command(ID_JUMP);
    EXPECT_TRUE(m_messages.boxes.empty());
    EXPECT_EQ(ShownLineOfRow(m_doc, ::Row(m_view->m_nTopLine)), static_cast<int>(m_lines.size()));
    EXPECT_FALSE(m_doc.ContinuesLine(::Row(m_view->m_nTopLine)));
}

TEST_P(LongLines, SearchFindsEveryNeedleAcrossACut)
{
    int cuts = 0;
    for (int r = 1; r < m_doc.m_nLines; ++r) {
        if (!m_doc.ContinuesLine(::Row(r)))
            continue;
        ++cuts;
        SCOPED_TRACE(r);
        const std::string before = Row(r - 1), after = Row(r);
        const int len = static_cast<int>(before.size());
        const int tail = std::min<int>(4, static_cast<int>(after.size()));
        const std::string needle = before.substr(len - 4) + after.substr(0, tail);
        const Selection found{r - 1, len - 4, r, tail};
        std::string pattern = needle;
        pattern[2] = pattern[4] = '.';
        struct Case {
            unsigned flags;
            std::string text;
            int regex;
            int caretLine, caretCol;
        } const cases[] = {
            {FR_FINDNEXT | FR_DOWN, needle, 0, r - 1, 0},
            {FR_FINDNEXT, needle, 0, r, 8},
            {FR_FINDNEXT | FR_DOWN, pattern, 1, r - 1, 0},
        };
        for (const Case& c : cases) {
            SetSelection(c.caretLine, c.caretCol, c.caretLine, c.caretCol);
            m_view->OnFindReplace(c.flags, c.text.c_str(), c.regex);
            EXPECT_EQ(GetSelection(), found) << c.text;
        }
        // Copy of the match joins the two rows.
        Command(ID_EDIT_COPY);
        EXPECT_EQ(Raw().toStdString(), needle);
    }
    EXPECT_EQ(cuts, 1 + 1 + 2 + 122 + 1);
}

TEST_P(LongLines, EndAndAFoundMatchAreScrolledIntoView)
{
    for (int r : {1, m_doc.FirstRowOfLine(Line(5)).Get(), m_doc.FirstRowOfLine(Line(7)).Get() + 121, m_doc.FirstRowOfLine(Line(7)).Get() + 122}) {
        SCOPED_TRACE(r);
        m_view->GotoLine(r);
        m_view->SetCaret(0, r, 0, 0);
        Key(Qt::Key_End);
        EXPECT_EQ(m_view->m_nCaretCol, static_cast<int>(Row(r).size()));
        ExpectCaretOnInk();
        // A match at the end of the row, found from its start.
        const std::string text = Row(r);
        m_view->SetCaret(0, r, 0, 0);
        m_view->OnFindReplace(FR_FINDNEXT | FR_DOWN, text.substr(text.size() - 12, 8).c_str(), 0);
        EXPECT_EQ(m_view->m_nCaretCol, static_cast<int>(text.size()) - 4);
        ExpectCaretOnInk();
    }
    // The scroll bar reaches the end of the widest row shown.
    int lo = 0, hi = 0;
    m_view->GetScrollRange(SB_HORZ, &lo, &hi);
    const std::string wide = Row(1);
    EXPECT_GE(hi, m_view->MeasureColumn(wide.c_str(), static_cast<int>(wide.size())));
    m_view->OnHScroll(SB_THUMBTRACK, hi);
    EXPECT_EQ(m_view->m_nHOffset, -hi);
    m_view->OnHScroll(SB_LINERIGHT, 0);
    EXPECT_EQ(m_view->m_nHOffset, -hi);
}

TEST_P(LongLines, CopyOfAWholeLongLineIsTheFilesBytes)
{
    const int first = m_doc.FirstRowOfLine(Line(7)).Get(), next = m_doc.FirstRowOfLine(Line(8)).Get();
    SetSelection(first, 0, next, 0);
    Command(ID_EDIT_COPY);
    EXPECT_TRUE(Raw().toStdString() == m_lines[7] + "\r\n");
    // The last line, up to its end, with or without a line end in the file.
    const int last = m_doc.m_nLines - 1;
    SetSelection(m_doc.FirstRowOfLine(Line(8)).Get(), 0, last, static_cast<int>(Row(last).size()));
    Command(ID_EDIT_COPY);
    EXPECT_TRUE(Raw().toStdString() == m_lines[8]);
}

INSTANTIATE_TEST_SUITE_P(FinalLineEnd, LongLines, testing::Bool());
