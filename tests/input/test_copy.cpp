// Copy to the clipboard, read back from the real (in-process) clipboard.
#include <QClipboard>
#include <QMimeData>

#include <sys/resource.h>

#include <cstring>
#include <fstream>

#include "tests/input/input_fixture.h"
#include "res/resource.h"
#include "text/codepage.h"

namespace {

using Selection = InputTest::Selection;

class Copy : public InputTest {
protected:
    void SetUp() override
    {
        InputTest::SetUp();
        Open({"hello world", "", "", "abc", "defg", "hi", "x", "y\x82\xa0z"});
    }
    static QByteArray Raw()
    {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        return data ? data->data("text/plain;charset=Shift_JIS") : QByteArray();
    }
};

}  // namespace

// The raw bytes are the document's; the clipboard's own terminating zero
// makes the counts one more (hello world's "world" is 6 bytes with it).
TEST_F(Copy, SelectedBytesWithCrLfBetweenLines)
{
    struct Case {
        Selection selection;
        const char* bytes;
        int withZero;
    } const cases[] = {
        {{0, 6, 0, 11}, "world", 6},
        {{0, 11, 0, 6}, "world", 6},
        {{3, 1, 5, 1}, "bc\r\ndefg\r\nh", 12},
        {{5, 1, 3, 1}, "bc\r\ndefg\r\nh", 12},
        {{3, 0, 4, 0}, "abc\r\n", 6},
        {{6, 0, 8, 0}, "x\r\ny\x82\xa0z\r\n", 10},  // the end on line m_nLines
        {{0, 11, 3, 2}, "\r\n\r\n\r\nab", 9},
        {{7, 1, 7, 3}, "\x82\xa0", 3},  // a double-byte character whole
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        SetSelection(c.selection.anchorLine, c.selection.anchorCol, c.selection.caretLine, c.selection.caretCol);
        ASSERT_TRUE(State(ID_EDIT_COPY).m_bEnabled);
        Command(ID_EDIT_COPY);
        const QByteArray raw = Raw();
        EXPECT_EQ(raw, QByteArray(c.bytes));
        EXPECT_EQ(raw.size() + 1, c.withZero);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), DecodeText(c.bytes, static_cast<int>(std::strlen(c.bytes))));
    }
    EXPECT_EQ(GetSelection(), (Selection{7, 1, 7, 3}));  // copying moves nothing
    EXPECT_TRUE(m_messages.boxes.empty());
}

// A copy holds the line ends the file has; after a last line without one,
// a file of CR LF lines gives it CR LF, any other none.
using CopyLineEnds = InputTest;

TEST_F(CopyLineEnds, AsTheFileHasThem)
{
    const std::string longLine(9000, 'x');  // two rows, joined as the file joins them
    struct Case {
        const char* name;
        std::string file;
        Selection selection;
        std::string copied;
    } const cases[] = {
        {"LF", "a\nb\n", {0, 0, 2, 0}, "a\nb\n"},
        {"LF, last line unterminated", "a\nb", {0, 0, 2, 0}, "a\nb"},
        {"LF, last line ends in a CR", "a\nb\r", {0, 0, 2, 0}, "a\nb\r"},
        {"LF, within lines", "ab\ncd\nef\n", {0, 1, 2, 1}, "b\ncd\ne"},
        {"LF, the last line alone", "a\nb", {1, 0, 2, 0}, "b"},
        {"CR LF, last line unterminated", "a\r\nb", {0, 0, 2, 0}, "a\r\nb\r\n"},
        {"CR LF, the last line alone", "a\r\nb", {1, 0, 2, 0}, "b\r\n"},
        {"one line without a line end", "abc", {0, 0, 1, 0}, "abc\r\n"},
        {"mixed", "a\r\nb\nc", {0, 0, 3, 0}, "a\r\nb\nc"},
        {"CR", "a\rb\rc", {0, 0, 3, 0}, "a\rb\rc"},
        {"a zero byte, as shown", std::string("a\0b\n", 4), {0, 0, 1, 0}, "a\xFF" "b\n"},
        {"a long line", longLine + "\ny", {0, 0, 3, 0}, longLine + "\ny"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenBytes(c.file);
        SetSelection(c.selection.anchorLine, c.selection.anchorCol, c.selection.caretLine, c.selection.caretCol);
        Command(ID_EDIT_COPY);
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        ASSERT_TRUE(data);
        EXPECT_EQ(data->data("text/plain;charset=Shift_JIS"), QByteArray::fromStdString(c.copied));
        // From the other end the same.
        SetSelection(c.selection.caretLine, c.selection.caretCol, c.selection.anchorLine, c.selection.anchorCol);
        Command(ID_EDIT_COPY);
        EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data("text/plain;charset=Shift_JIS"),
                  QByteArray::fromStdString(c.copied));
    }
    EXPECT_TRUE(m_messages.boxes.empty());
}

TEST_F(Copy, TextIsDecodedFromTheCodePage)
{
    SetSelection(7, 0, 8, 0);
    Command(ID_EDIT_COPY);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("yあz\r\n"));
    if (QGuiApplication::clipboard()->supportsSelection()) {
        EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Selection), QString::fromUtf8("yあz\r\n"));
    }
}

TEST_F(Copy, EmptySelectionIsDisabledAndKeepsTheClipboard)
{
    QGuiApplication::clipboard()->setText("kept");
    SetSelection(4, 2, 4, 2);
    EXPECT_FALSE(State(ID_EDIT_COPY).m_bEnabled);
    Command(ID_EDIT_COPY);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");
}

// A selection larger than the memory left is refused with the memory
// message; the clipboard keeps what it held.
using CopyLimits = InputTest;

TEST_F(CopyLimits, SelectionThatCannotBeAllocatedIsRefused)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than any limit leaves";
#else
    const std::string line(8000, 'w');
    std::vector<std::string> lines(4000, line);
    // Threads leave the allocator arenas of reserved address space to fall
    // back on, which the limit below would not bound: one pass builds the
    // index, the file being less than one piece.
    m_doc.SetIndexThreads(1, int64_t(1) << 40);
    Open(lines);  // 32 MB of text
    QGuiApplication::clipboard()->setText("kept");
    SetSelection(0, 0, 4000, 0);

    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &old), 0);
    rlimit tight = old;
    tight.rlim_cur = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (16 << 20);
    ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
    Command(ID_EDIT_COPY);
    ASSERT_EQ(setrlimit(RLIMIT_AS, &old), 0);

    ASSERT_EQ(m_messages.boxes.size(), 1u);
    EXPECT_EQ(m_messages.boxes[0].text, "メモリが足りません");
    EXPECT_EQ(m_messages.boxes[0].type, MB_ICONHAND);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");
#endif
}
