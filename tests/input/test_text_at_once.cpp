// A large file shows while its index is still being built: the rows so far
// are painted, read and copied, the scroll range grows with them, and what
// needs the whole file waits for it.
#include <QClipboard>
#include <QGuiApplication>

#include <fstream>

#include "input_fixture.h"
#include "platform/statusbar.h"
#include "view/finddlg.h"

namespace {

constexpr int kLines = 60000;

// Lines "<name> N", padded to 20 bytes, each ending in CR LF: 1.3 MB, over
// a hundred pieces of 8 KiB.
std::string Lines(const std::string& name)
{
    std::string bytes;
    for (int i = 0; i < kLines; ++i) {
        std::string line = name + " " + std::to_string(i);
        bytes += line + std::string(20 - line.size(), '.') + "\r\n";
    }
    return bytes;
}

class TextAtOnce : public InputTest {
protected:
    // Opens bytes as the framework does, in small pieces and batches, and
    // returns as soon as the open does: the build goes on.
    std::string OpenBuilding(const std::string& name, const std::string& bytes)
    {
        const std::string path = m_xdg.Path().toStdString() + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        m_doc.SetIndexThreads(2, 8192);
        m_doc.SetIndexBatchRows(100, 2000);
        EXPECT_TRUE(m_doc.OnOpenDocument(path.c_str()));
        m_view->OnInitialUpdate();
        return path;
    }
    int ScrollEnd() const
    {
        int lo = 0, hi = 0;
        m_view->GetScrollRange(SB_VERT, &lo, &hi);
        return hi;
    }
    std::string Row(int row)
    {
        char buf[kLineBuffer];
        EXPECT_EQ(m_doc.ReadLine(buf, ::Row(row)), 1);
        return buf;
    }
};

TEST_F(TextAtOnce, RowsShowReadAndCopyWhileTheIndexGrows)
{
    OpenBuilding("a.txt", Lines("a"));
    EXPECT_TRUE(m_doc.IsIndexing());
    struct Seen {
        int rows, scrollEnd;
        bool building, painted;
        QString pane1;
    };
    std::vector<Seen> seen;
    std::string copied;
    QObject::connect(m_view, &CVu::Appended, [&] {
        // Row 0's text is on the surface: the first page is painted.
        bool painted = false;
        for (int x = 0; x < 60 && !painted; ++x)
            for (int y = 0; y < m_view->m_nLineHeight && !painted; ++y)
                painted = m_view->Surface().pixelColor(x, y) != GetSysColor(COLOR_WINDOW);
        seen.push_back({m_doc.m_nLines, ScrollEnd(), m_doc.IsIndexing(), painted, m_bar->GetPaneText(1)});
        if (seen.size() == 2) {
            SetSelection(1, 0, 3, 0);
            m_view->OnCmdMsg(ID_EDIT_COPY, nullptr);
            copied = QGuiApplication::clipboard()->text().toStdString();
        }
    });
    ASSERT_TRUE(m_doc.WaitForIndex());
    ASSERT_GE(seen.size(), 3u);
    // At least the first batch's rows: those of the first piece.
    EXPECT_GE(seen.front().rows, 100);
    EXPECT_LT(seen.front().rows, 1000);
    EXPECT_TRUE(seen.front().building);
    EXPECT_TRUE(seen.front().painted);
    EXPECT_EQ(seen.front().pane1, QString("%1 0%").arg(seen.front().rows));
    EXPECT_EQ(copied, "a 1.................\r\na 2.................\r\n");
    for (size_t i = 1; i < seen.size(); ++i) {
        EXPECT_GT(seen[i].rows, seen[i - 1].rows);
        EXPECT_GE(seen[i].scrollEnd, seen[i - 1].scrollEnd);
    }
    EXPECT_GT(seen.back().scrollEnd, seen.front().scrollEnd);
    EXPECT_EQ(m_doc.m_nLines, kLines);
    EXPECT_EQ(m_bar->GetPaneText(1), QString::number(kLines));
    // The caret stayed where it was.
    EXPECT_EQ(GetSelection(), (Selection{1, 0, 3, 0}));
    EXPECT_TRUE(m_messages.boxes.empty());
}

TEST_F(TextAtOnce, CtrlEndWaitsForTheWholeIndex)
{
    OpenBuilding("a.txt", Lines("a"));
    ASSERT_TRUE(m_doc.IsIndexing());
    Key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_FALSE(m_doc.IsIndexing());
    EXPECT_EQ(m_doc.m_nLines, kLines);
    Key(Qt::Key_Up, Qt::ShiftModifier);
    m_view->OnCmdMsg(ID_EDIT_COPY, nullptr);
    const std::string all = Lines("a");
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), all.substr(all.size() - 22));
}

TEST_F(TextAtOnce, OpeningAnotherFileDuringTheBuildLeavesOnlyItsRows)
{
    OpenBuilding("a.txt", Lines("a"));
    // Batches of the first file wait to be taken, some of them taken already.
    while (m_doc.m_nLines == 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    ASSERT_TRUE(m_doc.IsIndexing());
    const std::string b = Lines("b");
    OpenBuilding("b.txt", b);
    ASSERT_TRUE(m_doc.WaitForIndex());
    QCoreApplication::processEvents();
    ASSERT_EQ(m_doc.m_nLines, kLines);
    EXPECT_EQ(m_doc.LineOffset(::Row(kLines)), static_cast<int64_t>(b.size()));
    for (int row : {0, 1, kLines / 2, kLines - 1})
        EXPECT_EQ(Row(row).substr(0, 2), "b ") << row;
}

TEST_F(TextAtOnce, SearchWaitsAndFindsPastTheIndexedPart)
{
    std::string bytes = Lines("a");
    bytes += "needle\r\n";
    OpenBuilding("a.txt", bytes);
    ASSERT_TRUE(m_doc.IsIndexing());
    m_view->OnFindReplace(FR_FINDNEXT | FR_DOWN, "needle", 0);
    EXPECT_FALSE(m_doc.IsIndexing());
    EXPECT_EQ(GetSelection(), (Selection{kLines, 0, kLines, 6}));
}

}  // namespace
