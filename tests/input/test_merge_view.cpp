// Logs merged by time in the real view: each row's file in the gutter and
// the part pane, the gutter kept while line numbers are off, the search
// both ways over the merged text, and all of it gone with a plain file.
#include <cstdio>
#include <fstream>

#include "tests/input/input_fixture.h"
#include "view/finddlg.h"

namespace {

class MergeView : public InputTest {
protected:
    std::string Write(const std::string& name, const std::string& bytes) const
    {
        const std::string path = m_xdg.Path().toStdString() + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string PartPane() const { return m_bar->GetPaneText(kPartPane).toStdString(); }
    bool PartPaneShown() const
    {
        for (CStatusPane* pane : m_bar->findChildren<CStatusPane*>())
            if (pane->isVisible() && pane->Text() == m_bar->GetPaneText(kPartPane) && !PartPane().empty())
                return true;
        return false;
    }
};

TEST_F(MergeView, RowsShowTheirFileAndTheSearchGoesThroughTheMergedText)
{
    Open(Numbered(100));
    const int plainGutter = m_view->m_nGutterWidth;
    // A line a second in each, the other's half a second later: app i is
    // merged row 2i, db i row 2i + 1.
    std::string app, db;
    char line[64];
    for (int i = 0; i < 100; ++i) {
        std::snprintf(line, sizeof line, "2026-12-01 10:%02d:%02d.000 app %d\n", i / 60, i % 60, i);
        app += line;
        std::snprintf(line, sizeof line, "2026-12-01 10:%02d:%02d.500 db %d\r\n", i / 60, i % 60, i);
        db += line;
    }
    ASSERT_TRUE(m_doc.OpenMerged({Write("app.log", app), Write("db.log", db)}));
    QCoreApplication::processEvents();
    EXPECT_GT(m_view->m_nGutterWidth, plainGutter);
    m_view->SetCaret(0, 31, 0, 0);
    EXPECT_EQ(PartPane(), "db.log");
    m_view->SetCaret(0, 30, 0, 0);
    EXPECT_EQ(PartPane(), "app.log");
    EXPECT_TRUE(PartPaneShown());

    m_view->SetCaret(0, 0, 0, 0);
    m_view->OnFindReplace(FR_FINDNEXT | FR_DOWN, "db 71", 0);
    EXPECT_EQ(m_view->m_nCaretLine, 143);
    m_view->OnFindReplace(FR_FINDNEXT, "app 70", 0);
    EXPECT_EQ(m_view->m_nCaretLine, 140);

    // Without numbers the gutter still names the files.
    Command(ID_VIEW_LINENUMBER);
    EXPECT_TRUE(m_view->ShowsGutter());
    EXPECT_GT(m_view->m_nGutterWidth, 0);
    Command(ID_VIEW_LINENUMBER);

    Open(Numbered(10));
    EXPECT_FALSE(m_doc.Merged());
    EXPECT_EQ(m_view->m_nGutterWidth, plainGutter);
    EXPECT_FALSE(PartPaneShown());
}

}  // namespace
