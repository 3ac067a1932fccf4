// The part pane of a rotated log on the real view and status line: it names
// the file the caret's line is in, stands after pane 1 and after the time
// pane whichever was made first, and is there only while a set is open.
#include <fstream>

#include "tests/input/input_fixture.h"

namespace {

class PartPaneTest : public InputTest {
protected:
    void WriteOlder(const std::string& text) const
    {
        std::ofstream(m_xdg.Path().toStdString() + "/text.txt.1", std::ios::binary) << text;
    }
    void OpenSet(const std::string& live)
    {
        m_doc.OpenNextAsRotatedSet();
        OpenBytes(live);
        ASSERT_TRUE(m_doc.IsRotatedSet());
    }
    CStatusPane* Pane(int pane) const
    {
        CStatusPane* shown = m_bar->Pane(pane);
        return shown && shown->isVisible() ? shown : nullptr;
    }
    bool PartShown() const { return Pane(kPartPane) != nullptr; }
    std::string Part() const { return m_bar->GetPaneText(kPartPane).toStdString(); }
    int X(int pane) const { return Pane(pane)->mapTo(m_bar, QPoint(0, 0)).x(); }
};

}  // namespace

TEST_F(PartPaneTest, NamesTheCaretsPartAfterPaneOneAndTheTimePaneOnlyWhileASetIsOpen)
{
    // A set without stamps: the part pane alone after pane 1.
    WriteOlder("older one\nolder two\n");
    OpenSet("live one\n");
    EXPECT_TRUE(PartShown());
    EXPECT_FALSE(Pane(kTimePane));
    EXPECT_EQ(Part(), "text.txt.1");
    EXPECT_EQ(m_bar->GetPaneText(kCountPane).toStdString(), "3");
    m_view->SetCaret(0, 2, 0, 0);
    EXPECT_EQ(Part(), "text.txt");
    QCoreApplication::processEvents();
    EXPECT_LT(X(kCountPane), X(kPartPane));

    // A plain file: no part pane.
    OpenBytes("plain\n");
    EXPECT_FALSE(m_doc.IsRotatedSet());
    EXPECT_FALSE(PartShown());

    // A set with stamps: the time pane, made after the part pane, stands before it.
    WriteOlder("2026-12-01 10:00:00 older\n");
    OpenSet("2026-12-01 10:00:01 live\n");
    QCoreApplication::processEvents();
    ASSERT_TRUE(PartShown());
    ASSERT_TRUE(Pane(kTimePane));
    EXPECT_EQ(Part(), "text.txt.1");
    EXPECT_LT(X(kCountPane), X(kTimePane));
    EXPECT_LT(X(kTimePane), X(kPartPane));
}
