// Time stamps on the real document and view: the format found as a file
// opens, grows or is read again, the choice of the menu, the time pane of
// the status line, and the jump to a time with its dialog.
#include <utime.h>

#include <fstream>

#include "tests/input/input_fixture.h"
#include "tests/timestamp/stamp_fixture.h"
#include "view/timejumpdlg.h"

namespace {

// Every kind, as logs write it: prefixes of varying length, lines without a
// stamp that belong to the record above, equal stamps. The zone is JST-9,
// so a local 10:00 is 01:00 UTC.
struct FormatCase {
    const char* name;
    StampKind kind;
    std::vector<std::string> lines;
    // Jumps: a time in UTC, and the row the caret lands on (-1: past the
    // last stamp, the last line with a beep).
    std::vector<std::pair<const char*, int>> jumps;
};

const FormatCase kFormats[] = {
    {"ISO 8601 after a host and a level",
     StampKind::Iso8601,
     {"web1 INFO  2026-12-01 10:00:00.100 start", "db-primary WARN 2026-12-01 10:00:05.000 slow query",
      "java.lang.IllegalStateException: stale", "\tat com.example.Db.run(Db.java:12)",
      "web1 INFO  2026-12-01 10:00:05.000 equal stamp", "web1 ERROR 2026-12-01 10:01:00,250 comma decimals",
      "web1 INFO  2026-12-01T10:02:00 last"},
     {{"2026-12-01 00:00:00", 0}, {"2026-12-01 01:00:05", 1}, {"2026-12-01 01:00:05.001", 5},
      {"2026-12-01 01:02:00", 6}, {"2026-12-01 01:02:00.001", -1}}},
    {"journald short-iso",
     StampKind::JournalIso,
     {"2026-12-01T10:00:00+0900 host sshd[10]: accepted", "2026-12-01T10:00:30+0900 host sshd[10]: session",
      "2026-12-01T02:01:00+0100 host cron[2]: job"},
     {{"2026-12-01 01:00:10", 1}, {"2026-12-01 01:00:31", 2}, {"2026-12-01 01:01:01", -1}}},
    {"syslog across the new year",
     StampKind::Syslog,
     {"Dec 31 23:59:58 host app: one", "Dec 31 23:59:59 host app: two", "  continued", "Jan  1 00:00:01 host app: three"},
     {{"2026-12-31 14:59:59", 1}, {"2026-12-31 15:00:00", 3}, {"2026-12-31 15:00:02", -1}}},
    {"access log after a header",
     StampKind::CommonLog,
     {"# requests of web1", "10.0.0.1 - - [01/Dec/2026:10:00:00 +0000] \"GET / HTTP/1.1\" 200 512",
      "10.0.0.22 - alice [01/Dec/2026:10:00:07 +0000] \"GET /a HTTP/1.1\" 404 0",
      "10.0.0.1 - - [01/Dec/2026:10:05:00 +0000] \"POST /b HTTP/1.1\" 201 9"},
     {{"2026-12-01 09:00:00", 1}, {"2026-12-01 10:00:01", 2}, {"2026-12-01 10:05:00", 3}}},
    {"time of day alone",
     StampKind::TimeOfDay,
     {"10:00:00.123 [main] start", "10:00:00.500 [main] ready", "10:30:00.000 [main] stop"},
     {{"1970-01-01 10:00:00.200", 1}, {"1970-01-01 10:30:00", 2}, {"1970-01-01 11:00:00", -1}}},
    {"epoch seconds",
     StampKind::EpochSeconds,
     {"1733047200 start", "1733047260.5 mid", "1733047320 end"},
     {{"2024-12-01 10:00:30", 1}, {"2024-12-01 10:01:00.6", 2}}},
    {"epoch milliseconds",
     StampKind::EpochMillis,
     {"1733047200123 start", "1733047200999 mid", "1733047201000 end"},
     {{"2024-12-01 10:00:00.5", 1}, {"2024-12-01 10:00:01", 2}, {"2024-12-01 10:00:02", -1}}},
};

class TimeTest : public InputTest {
protected:
    void SetUp() override
    {
        UseZone("JST-9");
        InputTest::SetUp();
    }

    std::string Path() const { return m_xdg.Path().toStdString() + "/text.txt"; }
    // Sets the file's last change (the year of its syslog stamps).
    void Touch(const char* utc)
    {
        const struct utimbuf times = {Utc(utc) / 1000000, Utc(utc) / 1000000};
        ASSERT_EQ(::utime(Path().c_str(), &times), 0);
    }
    void Append(const std::string& bytes)
    {
        std::ofstream(Path(), std::ios::binary | std::ios::app) << bytes;
    }

    CStatusPane* TimePane() const
    {
        const QList<CStatusPane*> panes = m_bar->findChildren<CStatusPane*>();
        return panes.size() > kTimePane ? panes[kTimePane] : nullptr;
    }
    bool TimePaneShown() const { return TimePane() && TimePane()->isVisible(); }
    std::string TimeText() const { return m_bar->GetPaneText(kTimePane).toStdString(); }
    std::string Tip() const { return m_bar->findChildren<CStatusPane*>()[1]->toolTip().toStdString(); }
    // The state of a command of the document's (the menu's choice of format).
    CCmdUI DocState(int id)
    {
        CCmdUI ui(id);
        m_doc.OnCmdMsg(id, &ui);
        return ui;
    }

    void Caret(int line) { m_view->SetCaret(0, line, 0, 0); }
    int TopAndCaret() const { return m_view->m_nTopLine == m_view->m_nCaretLine ? m_view->m_nCaretLine : -100; }
};

}  // namespace

TEST_F(TimeTest, EachFormatIsFoundOnOpenAndTheJumpFindsTheFirstLineAtOrAfterATime)
{
    for (const FormatCase& c : kFormats) {
        SCOPED_TRACE(c.name);
        Open(c.lines);
        // A syslog file last written in January: December is the year before.
        Touch("2027-01-02 00:00:00");
        ASSERT_TRUE(m_doc.OnReopenDocument());
        ASSERT_EQ(m_doc.GetStampFormat().kind, c.kind);
        EXPECT_EQ(Tip(), std::string("文字ｺｰﾄﾞ: Shift_JIS\n時刻の形式: ") + StampKindName(c.kind));
        EXPECT_TRUE(TimePaneShown());
        EXPECT_TRUE(Enabled(ID_TIME_JUMP));
        for (const auto& [utc, row] : c.jumps) {
            SCOPED_TRACE(utc);
            Caret(1);
            const int beeps = m_nBeeps;
            m_view->JumpToTime(Utc(utc));
            const int last = static_cast<int>(c.lines.size()) - 1;
            EXPECT_EQ(TopAndCaret(), row < 0 ? last : row);
            EXPECT_EQ(m_view->m_nCaretCol, 0);
            EXPECT_EQ(m_nBeeps - beeps, row < 0 ? 1 : 0);
        }
    }

    // No stamps: no format, no pane, no jump.
    Open({"plain text", "2026 was a year", "12:00 is noon"});
    EXPECT_FALSE(m_doc.GetStampFormat().IsOn());
    EXPECT_EQ(Tip(), "文字ｺｰﾄﾞ: Shift_JIS");
    EXPECT_FALSE(TimePaneShown());
    EXPECT_FALSE(Enabled(ID_TIME_JUMP));
    EXPECT_TRUE(m_messages.boxes.empty());
}

TEST_F(TimeTest, AJumpInAFileOutOfOrderLandsAtOrAfterTheTimeAndSaysSo)
{
    // A line a second from 10:00 on; rows 400 to 599 written with a clock
    // 150 s behind, or not.
    for (const bool skewed : {true, false}) {
        SCOPED_TRACE(skewed);
        std::vector<std::string> lines;
        char text[64];
        for (int row = 0; row < 1000; ++row) {
            const int second = row - (skewed && row >= 400 && row < 600 ? 150 : 0);
            std::snprintf(text, sizeof text, "2026-12-01 10:%02d:%02d INFO tick %d", second / 60, second % 60, row);
            lines.push_back(text);
        }
        Open(lines);
        StatusNotice("");
        // 10:05:00: its probes meet row 500 (10:05:50 when skewed) and then row 375 (10:06:15).
        m_view->JumpToTime(Utc("2026-12-01 01:05:00"));
        EXPECT_EQ(TopAndCaret(), 300);
        EXPECT_EQ(Pane0().find("時刻の順に並んでいない所があります") != std::string::npos, skewed) << Pane0();
    }
}

TEST_F(TimeTest, TheFormatIsFoundOnceRowsShowItAsTheFileGrowsOrIsIndexedInPieces)
{
    // Opened empty, then written to: the stamped lines bring the format.
    OpenBytes("");
    EXPECT_FALSE(m_doc.GetStampFormat().IsOn());
    Append("starting\r\n2026-12-01 10:00:00 ready\r\n");
    m_doc.OnFileChanged();
    EXPECT_FALSE(m_doc.GetStampFormat().IsOn());  // one stamp among two lines shows no format yet
    Append("2026-12-01 10:00:01 go\r\n");
    m_doc.OnFileChanged();
    EXPECT_EQ(m_doc.GetStampFormat().kind, StampKind::Iso8601);
    EXPECT_TRUE(TimePaneShown());

    // Read again from its start as another kind of log.
    std::ofstream(Path(), std::ios::binary | std::ios::trunc) << "Dec  1 10:00:00 host a\r\nDec  1 10:00:01 host b\r\n";
    m_doc.OnFileChanged();
    EXPECT_EQ(m_doc.GetStampFormat().kind, StampKind::Syslog);

    // Indexed in pieces whose first batch is a header: found in the next.
    std::string bytes;
    for (int i = 0; i < 40; ++i)
        bytes += "header line without a time\r\n";
    for (int i = 0; i < 2000; ++i)
        bytes += "2026-12-01 10:00:00.000 [worker] line " + std::to_string(i) + "\r\n";
    m_doc.SetIndexThreads(2, 4096);
    m_doc.SetIndexBatchRows(16, 64);
    OpenBytes(bytes);
    EXPECT_EQ(m_doc.GetStampFormat().kind, StampKind::Iso8601);
    EXPECT_TRUE(m_messages.boxes.empty());
}

TEST_F(TimeTest, TheMenuChoiceAppliesAtOnceAndTheNextFileOpensWithIt)
{
    const std::vector<std::string> iso = {"2026-12-01 10:00:00 a", "2026-12-01 10:00:01 b"};
    Open(iso);
    CCmdUI automatic = DocState(ID_STAMP_AUTO);
    EXPECT_EQ(automatic.m_nCheck, 1);
    EXPECT_EQ(automatic.m_strText, "自動判定: ISO 8601(&A)");

    // A kind the lines do not carry: the pane stays, with no time in it.
    m_doc.OnCmdMsg(ID_STAMP_KIND_FIRST + 2, nullptr);
    EXPECT_EQ(m_doc.GetStampFormat().kind, StampKind::Syslog);
    EXPECT_EQ(GetProfileInt(Settings::StampFormat), 3);
    EXPECT_TRUE(TimePaneShown());
    EXPECT_EQ(TimeText(), "");
    EXPECT_EQ(DocState(ID_STAMP_AUTO).m_strText, "自動判定(&A)");

    // Off: no pane and no jump, in this file and the next.
    m_doc.OnCmdMsg(ID_STAMP_OFF, nullptr);
    EXPECT_EQ(DocState(ID_STAMP_OFF).m_nCheck, 1);
    EXPECT_FALSE(TimePaneShown());
    EXPECT_FALSE(Enabled(ID_TIME_JUMP));
    Open(iso);
    EXPECT_FALSE(m_doc.GetStampFormat().IsOn());
    EXPECT_EQ(GetProfileInt(Settings::StampFormat), 8);

    m_doc.OnCmdMsg(ID_STAMP_AUTO, nullptr);
    EXPECT_EQ(m_doc.GetStampFormat().kind, StampKind::Iso8601);
    EXPECT_EQ(TimeText(), "2026-12-01 10:00:00 +09:00");

    // Garbage stored reads as the automatic choice.
    WriteProfileInt(Settings::StampFormat, 99);
    Open(iso);
    EXPECT_EQ(m_doc.GetStampChoice(), StampChoice{});
}

TEST_F(TimeTest, ThePaneShowsTheCaretsRecordAndReadsOnlyWhenTheLineChanges)
{
    Open(kFormats[0].lines);
    EXPECT_EQ(TimeText(), "2026-12-01 10:00:00.100 +09:00");
    Key(Qt::Key_Down);
    EXPECT_EQ(TimeText(), "2026-12-01 10:00:05 +09:00");
    // A stack trace shows its error's time.
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    EXPECT_EQ(TimeText(), "2026-12-01 10:00:05 +09:00");
    // Along the same line nothing is read or written.
    m_bar->SetPaneText(kTimePane, "unchanged");
    Key(Qt::Key_Right);
    Key(Qt::Key_End);
    EXPECT_EQ(TimeText(), "unchanged");
    // The empty place after the last line belongs to the last record.
    Key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(TimeText(), "2026-12-01 10:02:00 +09:00");
    // The panes before it keep their texts and sizes.
    const QList<CStatusPane*> panes = m_bar->findChildren<CStatusPane*>();
    EXPECT_EQ(panes[1]->Text(), "7");
    EXPECT_EQ(panes[1]->width(), CStatusBar(nullptr).findChildren<CStatusPane*>()[1]->width());
    EXPECT_GE(TimePane()->width(), TimePane()->fontMetrics().horizontalAdvance("2026-12-01 10:00:00.100000 +09:00"));
}

TEST_F(TimeTest, TheDialogReadsTheTimeAgainstTheCaretsLineAndKeepsAnErrorInItself)
{
    Open(kFormats[0].lines);
    Caret(3);  // in the stack trace: its record's time is the reference
    OnModal([](CDialog* dlg) {
        EXPECT_EQ(dlg->objectName(), QString::number(IDD_TIME_JUMP));
        EXPECT_EQ(Edit(dlg, IDC_TIME_TEXT)->text(), "2026-12-01 10:00:05");
        EXPECT_EQ(Edit(dlg, IDC_TIME_TEXT)->selectedText(), "2026-12-01 10:00:05");
        Type(dlg, IDC_TIME_TEXT, "soon");
        Click(dlg, IDOK);
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_EQ(dlg->GetDlgItemText(IDC_TIME_MESSAGE).toStdString(), "「soon」は時刻として読めません");
        Type(dlg, IDC_TIME_TEXT, "+55s");
        QTest::keyClick(Edit(dlg, IDC_TIME_TEXT), Qt::Key_Return);
        EXPECT_FALSE(dlg->isVisible());
    });
    Command(ID_TIME_JUMP);
    EXPECT_EQ(TopAndCaret(), 5);  // 10:01:00.250, the first at or after 10:01:00
    EXPECT_TRUE(m_messages.boxes.empty());

    // Cancel leaves the view as it was.
    OnModal([](CDialog* dlg) { Type(dlg, IDC_TIME_TEXT, "10:00"); });
    Command(ID_TIME_JUMP);
    EXPECT_EQ(TopAndCaret(), 5);
}
