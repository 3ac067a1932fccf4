// The document with a window: progress in the status line, the view's
// notices, appending as the view sees it, and the automation calls.
#include <QEvent>
#include <QCoreApplication>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

#include "doc_files.h"
#include "res/resource.h"
#include "platform/appstate.h"
#include "platform/profile.h"
#include "platform/statusbar.h"
#include "platform/view.h"
#include "view/gui_env.h"

namespace {

// Stands in for the text view: records what the document tells it, reads
// the first line when told (as the real view's repaint does) and the new
// lines while the append is still running.
class RecordingView : public CView {
public:
    // One WM_APPENDED as it arrived: wParam is the number of new lines and lParam the auto-scroll
    // flag.
    struct Appended {
        long lines, autoScroll;
        std::vector<std::string> texts;
    };
    void OnDraw(CDC*) override {}
    void OnUpdate(CView*, long, void*) override
    {
        ++m_nUpdates;
        char buf[kLineBuffer];
        static_cast<CDoc*>(GetDocument())->ReadLine(buf, 0);
    }
    long WindowProc(unsigned msg, long wParam, long lParam) override
    {
        if (msg != WM_APPENDED)
            return 0;
        auto* doc = static_cast<CDoc*>(GetDocument());
        Appended a{wParam, lParam, {}};
        char buf[kLineBuffer];
        // The new lines are the last wParam ones: with 5 lines in all and 2 new, indices 3 and 4
        // are read. This works only if m_nLines is already updated when the message arrives.
        for (int i = doc->m_nLines - static_cast<int>(wParam); i < doc->m_nLines; ++i) {
            doc->ReadLine(buf, i);
            a.texts.emplace_back(buf);
        }
        m_appended.push_back(a);
        return 0;
    }
    int m_nUpdates = 0;
    std::vector<Appended> m_appended;
};

// Pane texts as they are painted.
class PaneRecorder : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) {
            // The cast relies on the filter being installed on status panes only. A filter runs
            // before the widget handles the event, so this is the text about to be painted.
            QString text = static_cast<CStatusPane*>(o)->Text();
            // Repaints of the same text count once, and an empty pane is not recorded.
            if (!text.isEmpty() && (m_texts.isEmpty() || m_texts.back() != text))
                m_texts.push_back(text);
        }
        // False passes the event on, so the pane still paints itself.
        return false;
    }
    QStringList m_texts;
};

class DocGui : public DocFiles {
protected:
    DocGui()
    {
        // The application object has to exist before any widget is made.
        GuiApp();
        m_doc = std::make_unique<CDoc>();
        m_view = std::make_unique<RecordingView>();
        m_doc->AddView(m_view.get());
        // As the application does: the path already open is not read again.
        AfxSetOpenDocumentHandler([this](const char* path) -> CDocument* {
            namespace fs = std::filesystem;
            // A null path asks for a new document.
            if (!path)
                return m_doc->OnNewDocument() ? m_doc.get() : nullptr;
            // With an error code, equivalent returns false instead of throwing when a path does
            // not exist, and the file is then opened in the normal way.
            std::error_code ec;
            if (!m_doc->GetPathName().empty() && fs::equivalent(m_doc->GetPathName(), path, ec))
                return m_doc.get();
            return m_doc->OnOpenDocument(path) ? m_doc.get() : nullptr;
        });
    }
    ~DocGui() override
    {
        // The handler captures this, so it is taken out before the fixture's members go. The view
        // is removed from the document for the same reason: it is destroyed first, being declared
        // last.
        AfxSetOpenDocumentHandler(nullptr);
        AfxSetServer(false);
        m_doc->RemoveView(m_view.get());
    }
    std::unique_ptr<CDoc> m_doc;
    std::unique_ptr<RecordingView> m_view;
};

TEST_F(DocGui, IndexingCountsInPaneOne)
{
    QWidget main;
    auto* bar = new CStatusBar(&main);
    main.resize(400, 100);
    main.show();
    AfxSetMainWnd(&main);
    CStatusPane* pane1 = nullptr;
    // Pane 1 is recognised by its frame.
    for (CStatusPane* pane : bar->findChildren<CStatusPane*>())
        if (pane->frameShape() != QFrame::NoFrame)
            pane1 = pane;
    ASSERT_NE(pane1, nullptr);
    PaneRecorder recorder;
    pane1->installEventFilter(&recorder);

    std::string lines;
    // 25000 lines go past the first count at 10000 and end between two round counts, so the last
    // number shown must be the final total.
    for (int i = 0; i < 25000; ++i)
        lines += "x\r\n";
    // A document without lines shows no count at all.
    ASSERT_TRUE(m_doc->OnOpenDocument(Write("empty.txt", "").c_str()));
    EXPECT_TRUE(recorder.m_texts.isEmpty());
    ASSERT_TRUE(m_doc->OnOpenDocument(Write("f.txt", lines).c_str()));
    // The first count is painted before the builder goes on; counts that follow
    // within the same frame are painted when it ends.
    ASSERT_FALSE(recorder.m_texts.isEmpty());
    EXPECT_EQ(recorder.m_texts.front(), "10000");
    // Gives the paint still pending at the end of the frame time to happen.
    RunEventsFor(40);
    EXPECT_EQ(recorder.m_texts.back(), "25000");
    EXPECT_EQ(bar->GetPaneText(1), "25000");
    // main is a local widget, so the global pointer to it is cleared before it is destroyed.
    AfxSetMainWnd(nullptr);
}

TEST_F(DocGui, EveryResetTellsTheView)
{
    ASSERT_TRUE(m_doc->OnOpenDocument(Write("a.txt", "a\r\n").c_str()));
    EXPECT_EQ(m_view->m_nUpdates, 1);
    ASSERT_TRUE(m_doc->OnOpenDocument(Write("empty.txt", "").c_str()));
    EXPECT_EQ(m_view->m_nUpdates, 2);
    // The handler does not read the open path again, yet Open still resets the document and tells
    // the view.
    m_doc->Open(Path("empty.txt").c_str());
    EXPECT_EQ(m_view->m_nUpdates, 3);
}

// One Append: its text, its return value of 1 for taken or 0 for refused, and what the view hears
// of it.
struct Call {
    std::string text;
    int result;
    long lines;  // WM_APPENDED's count; -1: no message
};

struct AppendCase {
    const char* name;
    std::string before;  // the file's bytes before Open, or none ("-")
    std::vector<Call> calls;
    std::string after;
    std::vector<std::string> lines;
    // One more entry than there are lines; the last is where the next line will start. "abcdef"
    // with CR LF gives 0 and 8.
    std::vector<int64_t> offsets;
};

void PrintTo(const AppendCase& c, std::ostream* os) { *os << c.name; }

// 8189 bytes and CR LF make 8191, the longest text accepted, so both strings sit at the limit.
// They must stand before kAppends, which copies them while it is initialised.
const std::string k8189(8189, 'a'), k8191(8191, 'a');

// Text without its line end is held back and reaches neither the file nor the index. For "x\r"
// followed by "\ny\r\n", the first call completes no line since an LF may still follow; the second
// completes x and y at once, giving offsets 0, 3 and 6.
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

class Appends : public DocGui, public ::testing::WithParamInterface<AppendCase> {};

TEST_P(Appends, FileIndexAndView)
{
    const AppendCase& c = GetParam();
    std::string path = Path("log.txt");
    // With "-" the file is not written, so Open has to create it.
    if (c.before != "-")
        Write("log.txt", c.before);
    ASSERT_TRUE(m_doc->Open(path.c_str()));
    std::vector<RecordingView::Appended> expected;
    // Starts from the lines already in the file. For "abc\r\ndef" that is 2: the first append ends
    // the open last line with CR LF, and "gh" with "i\r\n" becomes a third line at offset 10.
    int lines = m_doc->m_nLines;
    for (const Call& call : c.calls) {
        EXPECT_EQ(m_doc->Append(call.text.c_str()), call.result) << call.text.substr(0, 20);
        // A refused append sends the view no message, unlike one that is taken but completes no
        // line, which sends a count of 0.
        if (call.lines < 0)
            continue;
        // The texts expected are the next stretch of the case's lines, empty for a count of 0.
        expected.push_back({call.lines, 1, {c.lines.begin() + lines, c.lines.begin() + lines + call.lines}});
        lines += call.lines;
    }
    EXPECT_EQ(FileContents(path), c.after);
    EXPECT_EQ(DocLines(*m_doc), c.lines);
    EXPECT_EQ(DocOffsets(*m_doc), c.offsets);
    // The offset one past the last line is the size of the file, so index and file agree on where
    // the next append goes.
    EXPECT_EQ(m_doc->LineOffset(m_doc->m_nLines), static_cast<int64_t>(c.after.size()));
    ASSERT_EQ(m_view->m_appended.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(m_view->m_appended[i].lines, expected[i].lines) << "call " << i;
        EXPECT_EQ(m_view->m_appended[i].autoScroll, 1) << "call " << i;
        EXPECT_EQ(m_view->m_appended[i].texts, expected[i].texts) << "call " << i;
    }
    // Opened again, the file gives the lines the appends showed.
    CDoc reopened;
    ASSERT_TRUE(reopened.OnOpenDocument(path.c_str()));
    EXPECT_EQ(DocLines(reopened), c.lines);
    size_t refused = 0;
    for (const Call& call : c.calls)
        refused += call.result == 0;
    // One box for each refused call and none for the others.
    ASSERT_EQ(m_boxes.boxes.size(), refused);
    for (const auto& box : m_boxes.boxes)
        EXPECT_EQ(box.text, "Append() の引数が長すぎます");
}

INSTANTIATE_TEST_SUITE_P(Texts, Appends, ::testing::ValuesIn(kAppends), CaseName);

// A client appends right after Open: the answer comes with the whole index,
// and the lines go after the file's last one.
TEST_F(DocGui, OpenAnswersOnceTheIndexIsWhole)
{
    std::string bytes;
    for (int i = 0; i < 30000; ++i)
        bytes += "line " + std::to_string(i) + "\r\n";
    const std::string path = Write("big.txt", bytes);
    CDoc whole;
    // An index made by one thread is the reference for the one made below with other thread and
    // batch settings.
    whole.SetIndexThreads(1, int64_t(1) << 40);
    ASSERT_TRUE(whole.OnOpenDocument(path.c_str()));
    m_doc->SetIndexThreads(2, 4096);
    m_doc->SetIndexBatchRows(10, 1000);
    ASSERT_TRUE(m_doc->Open(path.c_str()));
    EXPECT_FALSE(m_doc->IsIndexing());
    EXPECT_EQ(DocOffsets(*m_doc), DocOffsets(whole));
    // More than two messages show that the lines reached the view in several batches while Open
    // was still running.
    EXPECT_GT(m_view->m_appended.size(), 2u);
    // A wrong end offset or an unfinished index at this point would put the new line in the wrong
    // place.
    ASSERT_EQ(m_doc->Append("after\r\n"), 1);
    EXPECT_EQ(FileContents(path), bytes + "after\r\n");
    EXPECT_EQ(m_doc->m_nLines, 30001);
}

TEST_F(DocGui, OpeningTheOpenPathAgainClearsTheDisplayOnly)
{
    std::string path = Write("log.txt", "old 1\r\nold 2\r\n");
    ASSERT_TRUE(m_doc->Open(path.c_str()));
    ASSERT_EQ(m_doc->m_nLines, 2);
    // Has no line end, so it is held back and counted in m_nAppend.
    ASSERT_EQ(m_doc->Append("pending"), 1);
    ASSERT_TRUE(m_doc->Open(path.c_str()));
    EXPECT_EQ(m_doc->m_nLines, 0);
    // The held text is dropped with the display and never reaches the file, as the contents below
    // show.
    EXPECT_EQ(m_doc->m_nAppend, 0);
    ASSERT_EQ(m_doc->Append("new\r\n"), 1);
    EXPECT_EQ(DocLines(*m_doc), std::vector<std::string>{"new"});
    EXPECT_EQ(DocOffsets(*m_doc), (std::vector<int64_t>{14, 19}));
    EXPECT_EQ(FileContents(path), "old 1\r\nold 2\r\nnew\r\n");
    EXPECT_EQ(m_view->m_appended.back().texts, std::vector<std::string>{"new"});
}

TEST_F(DocGui, OpenCreatesAMissingFileOrSaysWhyNot)
{
    std::string path = Path("new.txt");
    ASSERT_TRUE(m_doc->Open(path.c_str()));
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(m_doc->m_nLines, 0);
    EXPECT_EQ(m_doc->GetPathName(), path);
    ASSERT_EQ(m_doc->Append("x\r\n"), 1);
    EXPECT_EQ(DocLines(*m_doc), std::vector<std::string>{"x"});

    // Only the file itself is created, not the folders above it.
    std::string bad = Path("no/such/dir/log.txt");
    EXPECT_FALSE(m_doc->Open(bad.c_str()));
    ASSERT_EQ(m_boxes.boxes.size(), 1u);
    EXPECT_EQ(m_boxes.boxes[0].text, "can't open " + bad);
    EXPECT_EQ(m_doc->m_nLines, 0);
}

TEST_F(DocGui, AFailedOpenLeavesNoFileBehind)
{
    ASSERT_EQ(mkdir(Path("dir").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
    const std::string log = Write("a.log", "");
    for (const std::string& bad : {Path("dir"), Path("fifo"), Path("no/such/dir/log.txt")}) {
        SCOPED_TRACE(bad);
        // Opening the log again in each round gives the failed Open a working document to leave.
        ASSERT_TRUE(m_doc->Open(log.c_str()));
        ASSERT_EQ(m_doc->Append("kept\r\n"), 1);
        // Cleared so that the count below covers this round only.
        m_boxes.boxes.clear();
        EXPECT_FALSE(m_doc->Open(bad.c_str()));
        EXPECT_EQ(m_boxes.boxes.size(), 1u);
        // After a failed Open the document has no file, not the one it had before, so a later
        // append cannot go to the old log.
        EXPECT_EQ(m_doc->GetPathName(), "");
        EXPECT_EQ(m_doc->m_nLines, 0);
        EXPECT_EQ(m_doc->Append("lost\r\n"), 0);
        EXPECT_EQ(m_boxes.boxes.size(), 1u) << "a refused append of a document without a file is no news";
    }
    // One line from each of the three rounds, and none of the refused ones.
    EXPECT_EQ(FileContents(log), "kept\r\nkept\r\nkept\r\n");
    EXPECT_FALSE(std::filesystem::exists(Path("dir/lost")));
}

TEST_F(DocGui, AutoScrollCommandFollowsServerModeAndTheFlag)
{
    struct {
        bool server;
        int autoScroll;
        bool enabled;
        int checked;
    } const states[] = {{false, 1, false, 0}, {true, 1, true, 1}, {true, 0, true, 0}};
    for (const auto& s : states) {
        AfxSetServer(s.server);
        m_doc->m_bAutoScroll = s.autoScroll;
        CCmdUI ui(ID_AUTOSCROLL);
        // With a CCmdUI the call only asks for the state of the command; with nullptr, as below,
        // it carries it out.
        EXPECT_TRUE(m_doc->OnCmdMsg(ID_AUTOSCROLL, &ui));
        EXPECT_EQ(ui.m_bEnabled, s.enabled) << s.server << s.autoScroll;
        EXPECT_EQ(ui.m_nCheck, s.checked) << s.server << s.autoScroll;
    }
    ASSERT_TRUE(m_doc->Open(Path("log.txt").c_str()));
    m_doc->m_bAutoScroll = 1;
    EXPECT_TRUE(m_doc->OnCmdMsg(ID_AUTOSCROLL, nullptr));
    EXPECT_EQ(m_doc->m_bAutoScroll, 0);
    m_doc->Append("a\r\n");
    // The flag travels with each message, so switching it off shows in the next append.
    EXPECT_EQ(m_view->m_appended.back().autoScroll, 0);
    // A command the document does not handle is reported as such.
    EXPECT_FALSE(m_doc->OnCmdMsg(ID_JUMP, nullptr));
}

TEST_F(DocGui, AutoScrollSettingLivesWithTheDocument)
{
    WriteProfileInt(Settings::AutoScroll, 0);
    {
        // The constructor reads the setting and the destructor writes it, so the inner scope has
        // to end before the stored value is checked.
        CDoc doc;
        EXPECT_EQ(doc.m_bAutoScroll, 0);
        doc.m_bAutoScroll = 1;
    }
    EXPECT_EQ(GetProfileInt(Settings::AutoScroll), 1);
}

TEST_F(DocGui, TestAppendOpensFooTxtOnceThenAddsEightyLines)
{
    std::filesystem::path old = std::filesystem::current_path();
    // The command opens foo.txt by a relative name, so the working folder is moved to the
    // temporary one to keep the file out of the real one. It is restored before the checks, which
    // use full paths.
    std::filesystem::current_path(m_dir.path().toStdString());
    // The user's own foo.txt keeps its lines.
    Write("foo.txt", "the user's\r\n");
    m_doc->OnCmdMsg(ID_TEST_APPEND, nullptr);
    // The second run must not open the file again, as that would clear the lines shown.
    m_doc->OnCmdMsg(ID_TEST_APPEND, nullptr);
    std::filesystem::current_path(old);

    std::string expected = "the user's\r\n";
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 80; ++i)
            expected += std::to_string(i) + "aaaaaaa\r\n";
    EXPECT_EQ(FileContents(Path("foo.txt")), expected);
    // The user's line and two rounds of 80. A second opening would have left only 80.
    EXPECT_EQ(m_doc->m_nLines, 161);
    ASSERT_EQ(m_view->m_appended.size(), 160u);
    // Entry 79 is the last of the first round, which counts from 0.
    EXPECT_EQ(m_view->m_appended[79].texts, std::vector<std::string>{"79aaaaaaa"});
    for (const auto& a : m_view->m_appended)
        EXPECT_EQ(a.lines, 1);
}

}  // namespace
