// The match list by records on the real pane and view: a Java log whose
// errors carry stack traces (a "Caused by:" section among them) and whose
// first line comes before any stamp; what the list shows, counts and copies,
// where a click and F4 / Shift+F4 go, a record that grows as lines are
// appended, and a file without stamps, which lists lines.
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QTest>

#include <span>

#include "document/merged_logs.h"
#include "tests/matchlist/match_pane_fixture.h"
#include "view/match_history.h"
#include "view/match_list_view.h"

namespace {

using Selection = InputTest::Selection;

const std::vector<std::string> kJavaLog = {
    "Starting the service",                                              // 0: before the first stamp
    "2026-12-01 10:00:00,001 INFO  [main] c.e.App - started",            // 1
    "2026-12-01 10:00:01,002 ERROR [main] c.e.App - request failed",     // 2
    "java.lang.IllegalStateException: boom",                             // 3
    "\tat com.example.App.handle(App.java:42)",                          // 4
    "Caused by: java.io.IOException: disk full",                         // 5
    "\tat com.example.Store.write(Store.java:7)",                        // 6
    "2026-12-01 10:00:02,003 INFO  [main] c.e.App - retrying",           // 7
    "2026-12-01 10:00:03,004 ERROR [main] c.e.App - gave up",            // 8
    "java.io.IOException: disk full",                                    // 9
    "\tat com.example.Store.write(Store.java:7)",                        // 10
    "2026-12-01 10:00:04,005 INFO  [main] c.e.App - stopped",            // 11
};

class MatchRecords : public MatchPaneTest {
protected:
    void SetUp() override
    {
        MatchPaneTest::SetUp();
        Open(kJavaLog);
        ASSERT_TRUE(RecordsBox(m_pane.get())->isEnabled());
        RecordsBox(m_pane.get())->setChecked(true);
    }
    void CopySelected(const std::vector<int>& entries)
    {
        CMatchListView* list = m_pane->List();
        list->clearSelection();
        for (int e : entries)
            list->selectionModel()->select(m_pane->Model()->index(e), QItemSelectionModel::Select);
        list->setFocus();
        QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    }
    // A text listed by records: the lines listed, and the count.
    struct Listed {
        const char* text;
        std::vector<int> rows;
        const char* count;
    };
    void ExpectListed(std::span<const Listed> cases)
    {
        for (const Listed& c : cases) {
            SCOPED_TRACE(c.text);
            List(QString::fromUtf8(c.text));
            // Listed by records: every line found holds a record.
            if (!c.rows.empty())
                EXPECT_GT(m_pane->Model()->RecordCount(), 0);
            EXPECT_EQ(Rows(), c.rows);
            EXPECT_EQ(State(), c.count);
        }
    }
    std::string Clipboard() const { return QGuiApplication::clipboard()->text().toStdString(); }
    std::string Lines(int from, int to) const
    {
        std::string text;
        for (int line = from; line < to; ++line)
            text += (line > from ? "\r\n" : "") + kJavaLog[static_cast<size_t>(line)];
        return text;
    }
};

// Each record that holds a match lists with all its lines, once however many
// of its lines match, and the count counts records.
TEST_F(MatchRecords, ARecordThatMatchesListsWithAllItsLinesOnce)
{
    const Listed cases[] = {
        {"ERROR", {2, 3, 4, 5, 6, 8, 9, 10}, "2 件"},
        {"IOException", {2, 3, 4, 5, 6, 8, 9, 10}, "2 件"},  // found in the traces alone
        {"at com", {2, 3, 4, 5, 6, 8, 9, 10}, "2 件"},       // three lines in two records
        {"Caused by", {2, 3, 4, 5, 6}, "1 件"},
        {"service", {0}, "1 件"},                            // the lines before the first stamp
        {"stopped", {11}, "1 件"},
        {"no such text", {}, "見つかりません"},
    };
    ExpectListed(cases);
    // The box off: the lines found alone, counted as lines.
    RecordsBox(m_pane.get())->setChecked(false);
    List("at com");
    EXPECT_EQ(Rows(), (std::vector<int>{4, 6, 10}));
    EXPECT_EQ(State(), "3 件");
    EXPECT_FALSE(CMatchHistory::Load().front().records);
    RecordsBox(m_pane.get())->setChecked(true);
    Settle();
    EXPECT_TRUE(CMatchHistory::Load().front().records);
}

// A copy takes each record of the rows selected whole, once; a click on a
// line of a record goes to its own match, or to the record's first line
// found when it has none; F4 and Shift+F4 step from record to record.
TEST_F(MatchRecords, CopiesClicksAndStepsGoByRecords)
{
    List("at com");
    ASSERT_EQ(Rows(), (std::vector<int>{2, 3, 4, 5, 6, 8, 9, 10}));
    CopySelected({1});
    EXPECT_EQ(Clipboard(), Lines(2, 7));
    CopySelected({2, 4, 6});
    EXPECT_EQ(Clipboard(), Lines(2, 7) + "\r\n" + Lines(8, 11));

    CMatchListView* list = m_pane->List();
    auto click = [&](int entry) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(m_pane->Model()->index(entry)).center());
    };
    click(0);  // the ERROR line: the trace's first "at com"
    EXPECT_EQ(GetSelection(), (Selection{4, 1, 4, 7}));
    click(4);  // a line that matches itself
    EXPECT_EQ(GetSelection(), (Selection{6, 1, 6, 7}));
    click(5);  // the second record's first line
    EXPECT_EQ(GetSelection(), (Selection{10, 1, 10, 7}));

    m_view->SetCaret(0, 0, 0, 0);
    m_nBeeps = 0;
    m_pane->StepToMatch(true);
    EXPECT_EQ(GetSelection(), (Selection{4, 1, 4, 7}));
    m_pane->StepToMatch(true);  // line 6 matches too, but in the same record
    EXPECT_EQ(GetSelection(), (Selection{10, 1, 10, 7}));
    EXPECT_EQ(list->currentIndex().row(), 7);
    m_pane->StepToMatch(true);
    EXPECT_EQ(m_nBeeps, 1);
    m_pane->StepToMatch(false);
    EXPECT_EQ(GetSelection(), (Selection{4, 1, 4, 7}));
    m_pane->StepToMatch(false);
    EXPECT_EQ(m_nBeeps, 2);
}

// Lines appended under the record listed last join it; a stamped line that
// matches starts a record of its own.
TEST_F(MatchRecords, ARecordGrowsWithTheLinesAppendedToIt)
{
    List("gave up");
    ASSERT_EQ(Rows(), (std::vector<int>{8, 9, 10}));
    m_pane->List()->setFocus();
    ASSERT_EQ(m_doc.Append("\tat com.example.Main.run(Main.java:3)\r\n"), 1);  // under line 11's record
    Settle();
    EXPECT_EQ(Rows(), (std::vector<int>{8, 9, 10}));
    ASSERT_EQ(m_doc.Append("2026-12-01 10:00:05,006 ERROR [main] c.e.App - gave up again\r\n"), 1);
    ASSERT_EQ(m_doc.Append("java.lang.Error: out\r\n"), 1);
    Settle();
    EXPECT_EQ(Rows(), (std::vector<int>{8, 9, 10, 13, 14}));
    ASSERT_EQ(m_doc.Append("\tat com.example.Main.run(Main.java:3)\r\n"), 1);
    Settle();
    EXPECT_EQ(Rows(), (std::vector<int>{8, 9, 10, 13, 14, 15}));
    EXPECT_EQ(State(), "2 件");
}

// Logs of two stamp formats merged by time: each row starts a record by its
// own file's format, so a line of the one file never joins a record of the other.
TEST_F(MatchRecords, RecordsOfAMergeAreFoundByEachFilesFormat)
{
    const std::string app = m_xdg.Path().toStdString() + "/app.log", web = m_xdg.Path().toStdString() + "/web.log";
    Write("2026-12-01T10:00:01.000Z ERROR app failed\n"
          "\tat a.App.handle(App.java:1)\n"
          "2026-12-01T10:00:03.000Z INFO app fine\n", app);
    Write("10.0.0.1 - - [01/Dec/2026:10:00:00 +0000] \"GET /a HTTP/1.1\" 200\n"
          "10.0.0.1 - - [01/Dec/2026:10:00:02 +0000] \"GET /b HTTP/1.1\" 500 ERROR\n"
          "10.0.0.1 - - [01/Dec/2026:10:00:04 +0000] \"GET /c HTTP/1.1\" 200\n", web);
    ASSERT_TRUE(m_doc.OpenMerged({app, web}));
    // Rows: 0 web /a, 1 app ERROR, 2 its trace, 3 web ERROR, 4 app fine, 5 web /c.
    ASSERT_EQ(m_doc.Merged()->At(Row(3)).file, 1);
    const Listed cases[] = {
        {"ERROR", {1, 2, 3}, "2 件"},
        {"App.java", {1, 2}, "1 件"},
        {"GET /c", {5}, "1 件"},
        {"GET /a", {0}, "1 件"},
    };
    ExpectListed(cases);
}

// Without a time-stamp format there are no records: the box is off, and a
// listing with it checked lists lines.
TEST_F(MatchRecords, AFileWithoutStampsListsLines)
{
    Open({"no stamp ERROR", "\tat trace", "again ERROR"});
    EXPECT_FALSE(RecordsBox(m_pane.get())->isEnabled());
    EXPECT_EQ(RecordsBox(m_pane.get())->toolTip().toStdString(), "このﾌｧｲﾙの行に時刻の形式がないため、行ごとに一覧します");
    List("ERROR");
    EXPECT_EQ(m_pane->Model()->RecordCount(), 0);
    EXPECT_EQ(Rows(), (std::vector<int>{0, 2}));
    EXPECT_EQ(State(), "2 件");
}

}  // namespace
