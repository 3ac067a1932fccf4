// What the document tells its host: the count while it indexes, the views'
// notices (appending as the view sees it, read while the call runs), and
// the automation calls. No window: the host records.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>

#include "doc_files.h"
#include "res/resource.h"
#include "platform/appstate.h"
#include "platform/profile.h"

namespace {

// Fixture around one document that reports to a recording host. A test drives the document through
// OnOpenDocument, Open, Append or OnCmdMsg, then compares three things: what the host recorded,
// the bytes of the file, and the rows and offsets of the index. The open handler it registers
// hands back this same document, so a path opened through it lands where the test is looking.
class DocHost : public DocFiles {
protected:
    DocHost()
    {
        CoreApp();
        m_host.readRows = true;
        m_doc = std::make_unique<CDoc>(m_host);
        // As the application does: the path already open is not read again.
        AfxSetOpenDocumentHandler([this](const char* path) -> CDocument* {
            namespace fs = std::filesystem;
            if (!path)
                return m_doc->OnNewDocument() ? m_doc.get() : nullptr;
            // With an error_code, equivalent returns false for a path that does not exist instead
            // of throwing, so a missing file goes on to OnOpenDocument. It compares the files, not
            // the spelling of their paths.
            std::error_code ec;
            if (!m_doc->GetPathName().empty() && fs::equivalent(m_doc->GetPathName(), path, ec))
                return m_doc.get();
            return m_doc->OnOpenDocument(path) ? m_doc.get() : nullptr;
        });
    }
    ~DocHost() override
    {
        // The handler captures this, so it goes before the members it uses are destroyed. Server
        // mode is turned off because a test may have left it on.
        AfxSetOpenDocumentHandler(nullptr);
        AfxSetServer(false);
    }
    // The host it reports to is a member of the base class and so outlives it.
    std::unique_ptr<CDoc> m_doc;
};

TEST_F(DocHost, IndexingCountsEveryTenThousandLinesThenTheWhole)
{
    std::string lines;
    for (int i = 0; i < 25000; ++i)
        lines += "x\r\n";
    ASSERT_TRUE(m_doc->OnOpenDocument(Write("empty.txt", "").c_str()));
    // An empty file reports no count, not even a 0.
    EXPECT_TRUE(m_host.progress.empty());
    ASSERT_TRUE(m_doc->OnOpenDocument(Write("f.txt", lines).c_str()));
    EXPECT_EQ(m_host.progress, (std::vector<std::string>{"10000", "20000", "25000"}));
    // No wait may be left open after the call; the next check shows that there was one at all.
    EXPECT_EQ(m_host.waiting, 0);
    EXPECT_GT(m_host.waits, 0);
}

TEST_F(DocHost, EveryResetTellsTheView)
{
    ASSERT_TRUE(m_doc->OnOpenDocument(Write("a.txt", "a\r\n").c_str()));
    EXPECT_EQ(m_host.updates.size(), 1u);
    ASSERT_TRUE(m_doc->OnOpenDocument(Write("empty.txt", "").c_str()));
    EXPECT_EQ(m_host.updates.size(), 2u);
    // This path is already open, so the handler hands the document back without reading, and the
    // view still gets its Reset.
    m_doc->Open(Path("empty.txt").c_str());
    ASSERT_EQ(m_host.updates.size(), 3u);
    for (const auto& update : m_host.updates)
        EXPECT_EQ(update.update, DocUpdate::Reset);
}

// A file cut shorter is read again: the count, then the view keeps its place
// with the row count it had, then the notice says why, in that order; rows
// another program adds come as rows the view follows only at the end.
TEST_F(DocHost, AFileReadAgainTellsTheCountTheViewAndTheNoticeInOrder)
{
    const std::string path = Write("log.txt", "a\r\nb\r\nc\r\n");
    ASSERT_TRUE(OpenWhole(*m_doc, path));
    // The first 3 bytes are "a" CR LF, so the second reading finds one line: hence "progress 1"
    // below, against the 3 rows from before.
    ASSERT_EQ(::truncate(path.c_str(), 3), 0);
    m_host.events.clear();
    m_doc->OnFileChanged();
    const std::vector<std::string> said(m_host.events.begin(), m_host.events.end());
    // An event that was not recorded gets the position said.size(). Once notice is known to lie
    // below that, count < update < notice proves that all three are there.
    auto at = [&](const std::string& event) {
        return std::find(said.begin(), said.end(), event) - said.begin();
    };
    const auto count = at("progress 1");
    const auto update = at("update " + std::to_string(static_cast<int>(DocUpdate::Reindexed)));
    const auto notice = at("notice ファイルが短くなりました。先頭から読み直しました");
    ASSERT_LT(notice, static_cast<long>(said.size())) << testing::PrintToString(said);
    EXPECT_LT(count, update);
    EXPECT_LT(update, notice);
    ASSERT_FALSE(m_host.updates.empty());
    EXPECT_EQ(m_host.updates.back().rowsBefore, 3);
    EXPECT_EQ(m_host.waiting, 0);

    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // OnFileChanged looks.
    std::ofstream(path, std::ios::app | std::ios::binary) << "d\r\ne\r\n";
    m_doc->OnFileChanged();
    ASSERT_FALSE(m_host.appended.empty());
    EXPECT_EQ(m_host.appended.back().count, 2);
    EXPECT_EQ(m_host.appended.back().autoScroll, AutoScroll::WhileAtEnd);
    EXPECT_EQ(m_host.appended.back().texts, (std::vector<std::string>{"d", "e"}));
}

// One Append and what must come of it. A call that completes no line still gives the view a
// record, with count 0; a refused call gives none.
struct Call {
    std::string text;
    int result;
    int lines;  // the count the view is told of; -1: not told
};

// A sequence of appends with the file, the rows and the index they must leave. offsets has one
// entry more than lines: the last one is where the next line will start.
struct AppendCase {
    const char* name;
    std::string before;  // the file's bytes before Open, or none ("-")
    std::vector<Call> calls;
    std::string after;
    std::vector<std::string> lines;
    std::vector<int64_t> offsets;
};

// Failure messages then show the name of the case instead of up to 8 KB of text.
void PrintTo(const AppendCase& c, std::ostream* os) { *os << c.name; }

// 8189 bytes and a CR LF make 8191, the longest text one Append takes; one byte more is refused.
const std::string k8189(8189, 'a'), k8191(8191, 'a');

// Text without its line end stays pending and is not in the file: "abc" writes nothing, then "def"
// CR LF writes "abcdef" CR LF, with entries 0 and 8. If the file's own last line has no end, it
// gets a CR LF first: "def" starts at 5, so "ghi" starts at 10 and the end is 15.
const AppendCase kAppends[] = {
    {"line in two pieces", "-", {{"abc", 1, 0}, {"def\r\n", 1, 1}}, "abcdef\r\n", {"abcdef"}, {0, 8}},
    {"CR LF split across calls", "-", {{"x\r", 1, 0}, {"\ny\r\n", 1, 2}}, "x\r\ny\r\n", {"x", "y"}, {0, 3, 6}},
    {"LF ends a line as in a loaded file", "-", {{"a\nb\r\nc\r\n", 1, 3}}, "a\nb\r\nc\r\n", {"a", "b", "c"},
     {0, 2, 5, 8}},
    {"LF line before a pending rest", "-", {{"a\nb", 1, 1}, {"\r", 1, 0}, {"\n", 1, 1}}, "a\nb\r\n", {"a", "b"},
     {0, 2, 5}},
    {"lone CR is text", "-", {{"a\rb\r\n", 1, 1}}, "a\rb\r\n", {"a\rb"}, {0, 5}},
    {"empty text", "-", {{"", 1, 0}}, "", {}, {0}},
    {"8191 bytes fit", "-", {{k8191, 1, 0}}, "", {}, {0}},
    {"8192 bytes do not", "-", {{k8191 + "a", 0, -1}, {"z\r\n", 1, 1}}, "z\r\n", {"z"}, {0, 3}},
    {"8191 bytes with their line end", "-", {{k8189 + "\r\n", 1, 1}}, k8189 + "\r\n", {k8189}, {0, 8191}},
    {"several lines at once", "-", {{"1\r\n22\r\n333", 1, 2}, {"\r\n", 1, 1}}, "1\r\n22\r\n333\r\n",
     {"1", "22", "333"}, {0, 3, 7, 12}},
    {"after the lines of the file", "abc\r\n", {{"de\r\n", 1, 1}}, "abc\r\nde\r\n", {"abc", "de"}, {0, 5, 9}},
    {"after a last line without a line end", "abc\r\ndef", {{"gh", 1, 0}, {"i\r\n", 1, 1}},
     "abc\r\ndef\r\nghi\r\n", {"abc", "def", "ghi"}, {0, 5, 10, 15}},
    {"after an LF file", "a\nb\n", {{"c\r\n", 1, 1}}, "a\nb\nc\r\n", {"a", "b", "c"}, {0, 2, 4, 7}},
};

class Appends : public DocHost, public ::testing::WithParamInterface<AppendCase> {};

// Runs the calls of a case and builds the records the view should have got, then checks the file,
// the index, the records and the errors against each other.
TEST_P(Appends, FileIndexAndView)
{
    const AppendCase& c = GetParam();
    std::string path = Path("log.txt");
    // Without this the file does not exist, and Open has to create it.
    if (c.before != "-")
        Write("log.txt", c.before);
    ASSERT_TRUE(m_doc->Open(path.c_str()));
    std::vector<RecordingDocHost::AppendRecord> expected;
    // Counts from the rows already in the file, so that each call's slice of c.lines starts after
    // them. With "abc" loaded, "de" is c.lines[1].
    int lines = m_doc->m_nLines;
    for (const Call& call : c.calls) {
        EXPECT_EQ(m_doc->Append(call.text.c_str()), call.result) << call.text.substr(0, 20);
        if (call.lines < 0)
            continue;
        expected.push_back({call.lines, AutoScroll::On, {c.lines.begin() + lines, c.lines.begin() + lines + call.lines}});
        lines += call.lines;
    }
    EXPECT_EQ(FileContents(path), c.after);
    EXPECT_EQ(DocLines(*m_doc), c.lines);
    EXPECT_EQ(DocOffsets(*m_doc), c.offsets);
    // Holds while text is pending too, since neither the index nor the file has it yet.
    EXPECT_EQ(m_doc->LineOffset(Row(m_doc->m_nLines)), static_cast<int64_t>(c.after.size()));
    ASSERT_EQ(m_host.appended.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(m_host.appended[i].count, expected[i].count) << "call " << i;
        EXPECT_EQ(m_host.appended[i].autoScroll, AutoScroll::On) << "call " << i;
        EXPECT_EQ(m_host.appended[i].texts, expected[i].texts) << "call " << i;
    }
    // Opened again, the file gives the lines the appends showed.
    CDoc reopened(m_host);
    // This document reports to the same host, so it is opened only after the append records have
    // been compared.
    ASSERT_TRUE(reopened.OnOpenDocument(path.c_str()));
    EXPECT_EQ(DocLines(reopened), c.lines);
    // Each refused call must give exactly one message, and an accepted call none.
    size_t refused = 0;
    for (const Call& call : c.calls)
        refused += call.result == 0;
    ASSERT_EQ(m_host.errors.size(), refused);
    for (const std::string& error : m_host.errors)
        EXPECT_EQ(error, "Append() の引数が長すぎます");
}

INSTANTIATE_TEST_SUITE_P(Texts, Appends, ::testing::ValuesIn(kAppends), CaseName);

// A client appends right after Open: the answer comes with the whole index,
// and the lines go after the file's last one.
TEST_F(DocHost, OpenAnswersOnceTheIndexIsWhole)
{
    std::string bytes;
    for (int i = 0; i < 30000; ++i)
        bytes += "line " + std::to_string(i) + "\r\n";
    const std::string path = Write("big.txt", bytes);
    CDoc whole(m_host);
    // One thread gives the offsets to measure by; m_doc below is indexed with two threads and
    // small batches and must arrive at the same ones.
    whole.SetIndexThreads(1, int64_t(1) << 40);
    ASSERT_TRUE(whole.OnOpenDocument(path.c_str()));
    m_doc->SetIndexThreads(2, 4096);
    m_doc->SetIndexBatchRows(10, 1000);
    ASSERT_TRUE(m_doc->Open(path.c_str()));
    // Checked right after Open returns, with no waiting in between: a client may append at once.
    EXPECT_FALSE(m_doc->IsIndexing());
    EXPECT_EQ(DocOffsets(*m_doc), DocOffsets(whole));
    // Several notices show that the rows came in batches. Had they come in one, the test would not
    // show that Open waits for the last.
    EXPECT_GT(m_host.appended.size(), 2u);
    ASSERT_EQ(m_doc->Append("after\r\n"), 1);
    EXPECT_EQ(FileContents(path), bytes + "after\r\n");
    EXPECT_EQ(m_doc->m_nLines, 30001);
}

TEST_F(DocHost, OpeningTheOpenPathAgainClearsTheDisplayOnly)
{
    std::string path = Write("log.txt", "old 1\r\nold 2\r\n");
    ASSERT_TRUE(m_doc->Open(path.c_str()));
    ASSERT_EQ(m_doc->m_nLines, 2);
    // Has no line end, so it is still pending when the path is opened again, and must be dropped:
    // it is neither in m_nAppend nor in the file afterwards.
    ASSERT_EQ(m_doc->Append("pending"), 1);
    ASSERT_TRUE(m_doc->Open(path.c_str()));
    EXPECT_EQ(m_doc->m_nLines, 0);
    EXPECT_EQ(m_doc->m_nAppend, 0);
    ASSERT_EQ(m_doc->Append("new\r\n"), 1);
    EXPECT_EQ(DocLines(*m_doc), std::vector<std::string>{"new"});
    // The two old lines take 7 bytes each, so the emptied index starts at 14, the end of the file,
    // and "new" CR LF ends at 19.
    EXPECT_EQ(DocOffsets(*m_doc), (std::vector<int64_t>{14, 19}));
    EXPECT_EQ(FileContents(path), "old 1\r\nold 2\r\nnew\r\n");
    EXPECT_EQ(m_host.appended.back().texts, std::vector<std::string>{"new"});
}

TEST_F(DocHost, OpenCreatesAMissingFileOrSaysWhyNot)
{
    std::string path = Path("new.txt");
    ASSERT_TRUE(m_doc->Open(path.c_str()));
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(m_doc->m_nLines, 0);
    EXPECT_EQ(m_doc->GetPathName(), path);
    ASSERT_EQ(m_doc->Append("x\r\n"), 1);
    EXPECT_EQ(DocLines(*m_doc), std::vector<std::string>{"x"});

    // Open creates a file but not the folders above it. The failure also drops the row "x" of the
    // document that was open.
    std::string bad = Path("no/such/dir/log.txt");
    EXPECT_FALSE(m_doc->Open(bad.c_str()));
    ASSERT_EQ(m_host.errors.size(), 1u);
    EXPECT_EQ(m_host.errors[0], "can't open " + bad);
    EXPECT_EQ(m_doc->m_nLines, 0);
}

TEST_F(DocHost, AFailedOpenLeavesNoFileBehind)
{
    ASSERT_EQ(mkdir(Path("dir").c_str(), 0700), 0);
    // Opening a FIFO can block until the other end is opened, so Open has to refuse it without
    // waiting.
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
    const std::string log = Write("a.log", "");
    for (const std::string& bad : {Path("dir"), Path("fifo"), Path("no/such/dir/log.txt")}) {
        SCOPED_TRACE(bad);
        // The failure of the round before left the document without a path, so the log is really
        // read again here.
        ASSERT_TRUE(m_doc->Open(log.c_str()));
        ASSERT_EQ(m_doc->Append("kept\r\n"), 1);
        m_host.errors.clear();
        EXPECT_FALSE(m_doc->Open(bad.c_str()));
        EXPECT_EQ(m_host.errors.size(), 1u);
        EXPECT_EQ(m_doc->GetPathName(), "");
        EXPECT_EQ(m_doc->m_nLines, 0);
        EXPECT_EQ(m_doc->Append("lost\r\n"), 0);
        EXPECT_EQ(m_host.errors.size(), 1u) << "a refused append of a document without a file is no news";
    }
    // One "kept" from each of the three rounds; "lost" did not reach the log that was open before
    // the failure.
    EXPECT_EQ(FileContents(log), "kept\r\nkept\r\nkept\r\n");
    EXPECT_FALSE(std::filesystem::exists(Path("dir/lost")));
}

TEST_F(DocHost, AutoScrollCommandFollowsServerModeAndTheFlag)
{
    struct {
        bool server;
        int autoScroll;
        bool enabled;
        // Checked needs server mode as well as the flag: the first state has the flag set but
        // stays unchecked and disabled.
        int checked;
    } const states[] = {{false, 1, false, 0}, {true, 1, true, 1}, {true, 0, true, 0}};
    for (const auto& s : states) {
        AfxSetServer(s.server);
        m_doc->m_bAutoScroll = s.autoScroll;
        CCmdUI ui(ID_AUTOSCROLL);
        EXPECT_TRUE(m_doc->OnCmdMsg(ID_AUTOSCROLL, &ui));
        EXPECT_EQ(ui.m_bEnabled, s.enabled) << s.server << s.autoScroll;
        EXPECT_EQ(ui.m_nCheck, s.checked) << s.server << s.autoScroll;
    }
    ASSERT_TRUE(m_doc->Open(Path("log.txt").c_str()));
    m_doc->m_bAutoScroll = 1;
    // With a CCmdUI the call only reports the state of the command; with null it carries the
    // command out, here turning the flag from 1 to 0.
    EXPECT_TRUE(m_doc->OnCmdMsg(ID_AUTOSCROLL, nullptr));
    EXPECT_EQ(m_doc->m_bAutoScroll, 0);
    m_doc->Append("a\r\n");
    EXPECT_EQ(m_host.appended.back().autoScroll, AutoScroll::Off);
    // The document answers false for a command that is not its own.
    EXPECT_FALSE(m_doc->OnCmdMsg(ID_JUMP, nullptr));
}

TEST_F(DocHost, AutoScrollSettingLivesWithTheDocument)
{
    WriteProfileInt(Settings::AutoScroll, 0);
    {
        // The constructor reads the setting and the destructor writes it, so the block has to end
        // before the profile is looked at.
        CDoc doc(m_host);
        EXPECT_EQ(doc.m_bAutoScroll, 0);
        doc.m_bAutoScroll = 1;
    }
    EXPECT_EQ(GetProfileInt(Settings::AutoScroll), 1);
}

TEST_F(DocHost, TestAppendOpensFooTxtOnceThenAddsEightyLines)
{
    // The command names foo.txt without a folder, so the test moves into its own folder, and moves
    // back before any check can end it early.
    std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(m_dir.path().toStdString());
    // The user's own foo.txt keeps its lines.
    Write("foo.txt", "the user's\r\n");
    m_doc->OnCmdMsg(ID_TEST_APPEND, nullptr);
    m_doc->OnCmdMsg(ID_TEST_APPEND, nullptr);
    std::filesystem::current_path(old);

    std::string expected = "the user's\r\n";
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 80; ++i)
            expected += std::to_string(i) + "aaaaaaa\r\n";
    EXPECT_EQ(FileContents(Path("foo.txt")), expected);
    // The user's line and twice 80. A second opening by the second command would have cleared the
    // display and left 80.
    EXPECT_EQ(m_doc->m_nLines, 161);
    // One record for each appended line; the line that was loaded with the file is not among them.
    ASSERT_EQ(m_host.appended.size(), 160u);
    EXPECT_EQ(m_host.appended[79].texts, std::vector<std::string>{"79aaaaaaa"});
    for (const auto& a : m_host.appended)
        EXPECT_EQ(a.count, 1);
}

}  // namespace
