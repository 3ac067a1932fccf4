// A UTF-8 document through every path where a character matters: the
// encoding found and chosen, measuring, caret steps, words, copy and search.
#include <QClipboard>
#include <QMimeData>

#include <cstring>

#include "tests/input/input_fixture.h"
#include "res/resource.h"
#include "view/finddlg.h"
#include "text/codepage.h"

namespace {

using Selection = InputTest::Selection;

// ASCII, then characters of two, three and four bytes, bytes that form no
// character, and a sequence cut by the line end. The file begins with a
// byte-order mark.
const std::vector<std::string> kLines = {
    "\xEF\xBB\xBF" "plain words",
    "caf\xC3\xA9 au lait",
    "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86 \xE6\xBC\xA2\xE5\xAD\x97x",
    "a\xF0\x9F\x98\x80" "b \xF0\x9F\x98\x80",
    "bad\xFF\xC0\xAF end",
    "cut \xE3\x81",
};

class Utf8Doc : public InputTest {
protected:
    void SetUp() override
    {
        InputTest::SetUp();
        Open(kLines);
    }
    std::string Line(int line)
    {
        char text[kLineBuffer];
        m_doc.ReadLine(text, Row(line));
        return text;
    }
    void Choose(int id) { m_doc.OnCmdMsg(id, nullptr); }
};

// Width of the first col bytes of a line as a plain rendering of the decoded
// text gives it: each character's own advance.
int ReferenceWidth(const QFont& font, const std::string& line, int col)
{
    const QFontMetrics fm(font);
    int w = 0;
    for (char32_t cp : DecodeText(Encoding::Utf8, line.data(), col).toUcs4())
        w += cp < 0x10000 ? fm.horizontalAdvance(QChar(static_cast<char16_t>(cp)))
                          : fm.horizontalAdvance(QString::fromUcs4(&cp, 1));
    return w;
}

}  // namespace

TEST_F(Utf8Doc, TheEncodingIsFoundAndTheChoiceOverridesIt)
{
    EXPECT_EQ(m_doc.GetEncoding(), Encoding::Utf8);
    EXPECT_EQ(Line(0), "plain words");  // the byte-order mark is no text
    EXPECT_EQ(m_bar->findChildren<CStatusPane*>()[1]->toolTip(), QString::fromUtf8("文字ｺｰﾄﾞ: UTF-8"));

    m_view->m_nCaretLine = 2;
    m_view->m_nCaretCol = 3;  // after あ: inside a double-byte character in CP932
    Choose(ID_ENCODING_SJIS);
    EXPECT_EQ(m_doc.GetEncoding(), Encoding::Cp932);
    EXPECT_EQ(Line(0), "\xEF\xBB\xBF" "plain words");
    EXPECT_EQ(GetProfileInt(Settings::Encoding), 1);
    EXPECT_EQ(GetSelection(), (Selection{2, 2, 2, 2}));  // snapped back onto a character
    CCmdUI ui(ID_ENCODING_SJIS);
    m_doc.OnCmdMsg(ID_ENCODING_SJIS, &ui);
    EXPECT_EQ(ui.m_nCheck, 1);

    // The last choice is the one the next file opens with.
    Open({"caf\xC3\xA9"});
    EXPECT_EQ(m_doc.GetEncoding(), Encoding::Cp932);
    Choose(ID_ENCODING_AUTO);
    EXPECT_EQ(m_doc.GetEncoding(), Encoding::Utf8);
    EXPECT_EQ(GetProfileInt(Settings::Encoding), 0);

    // Half-width katakana whose bytes happen to be valid UTF-8 (ﾃｽﾄｶ ﾂｱ).
    OpenBytes("\xC3\xBD\xC4\xB6 \xC2\xB1\r\n");
    EXPECT_EQ(m_doc.GetEncoding(), Encoding::Cp932);
    EXPECT_EQ(m_bar->findChildren<CStatusPane*>()[1]->toolTip(), QString::fromUtf8("文字ｺｰﾄﾞ: Shift_JIS"));
}

TEST_F(Utf8Doc, ColumnsMeasureAsTheCharactersAreDrawnAndHitTestBack)
{
    const QFont& font = m_view->m_font.GetQFont();
    const int gutter = m_view->MeasureColumn("", 0);
    for (int line = 0; line < static_cast<int>(kLines.size()); ++line) {
        const std::string text = Line(line);
        const int len = static_cast<int>(text.size());
        for (int col = 0; col <= len; col += col < len ? CharLength(Encoding::Utf8, text.data(), len, col) : 1) {
            SCOPED_TRACE(testing::Message() << "line " << line << " col " << col);
            const int x = m_view->MeasureColumn(text.c_str(), col);
            EXPECT_EQ(x - gutter, ReferenceWidth(font, text, col));
            int hitCol = -1, hitLine = -1;
            m_view->HitTest(x, line * m_view->m_nLineHeight + 1, &hitCol, &hitLine);
            EXPECT_EQ(hitLine, line);
            EXPECT_EQ(hitCol, col);
        }
    }
}

TEST_F(Utf8Doc, CaretAndShiftRightStepOverWholeCharacters)
{
    struct Case {
        int line;
        std::vector<int> stops;
    } const cases[] = {
        {1, {0, 1, 2, 3, 5, 6}},
        {2, {0, 3, 6, 9, 10, 13, 16, 17}},
        {3, {0, 1, 5, 6, 7, 11}},
        {4, {0, 1, 2, 3, 4, 5, 6, 7}},
        {5, {0, 1, 2, 3, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        SetSelection(c.line, 0, c.line, 0);
        for (size_t i = 1; i < c.stops.size(); ++i) {
            Key(Qt::Key_Right, Qt::ShiftModifier);
            EXPECT_EQ(GetSelection(), (Selection{c.line, 0, c.line, c.stops[i]}));
        }
        for (size_t i = c.stops.size() - 1; i > 0; --i) {
            Key(Qt::Key_Left);
            EXPECT_EQ(m_view->m_nCaretCol, c.stops[i - 1]);
        }
    }
}

TEST_F(Utf8Doc, WordsAreLettersOfEveryScript)
{
    struct Case {
        int line, col, start, end;
    } const cases[] = {
        {1, 0, 0, 5},    // café
        {2, 3, 0, 9},    // あいう
        {2, 13, 10, 17}, // 漢字x
        {3, 1, 5, 6},    // the emoji is no word: the word after it
        {4, 3, 4, 4},    // nor a byte that forms no character
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line << " col " << c.col);
        SetSelection(c.line, c.col, c.line, c.col);
        int start = -1, end = -1;
        ASSERT_TRUE(m_view->WordAtCaret(&start, &end));
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(end, c.end);
    }
}

// The clipboard's UTF-8 is the file's bytes where they are UTF-8 and the
// replacement mark for each byte that forms no character, as shown.
TEST_F(Utf8Doc, CopyGivesTheBytesAsUtf8)
{
    SetSelection(1, 0, 3, 6);
    Command(ID_EDIT_COPY);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    const std::string valid = kLines[1] + "\r\n" + kLines[2] + "\r\n" + kLines[3].substr(0, 6);
    EXPECT_EQ(data->data("text/plain;charset=utf-8"), QByteArray::fromStdString(valid));
    EXPECT_EQ(data->data("text/plain"), QByteArray::fromStdString(valid));
    EXPECT_EQ(data->formats(), (QStringList{"text/plain", "text/plain;charset=utf-8"}));

    SetSelection(3, 1, 5, 6);
    Command(ID_EDIT_COPY);
    const QString shown = QString::fromUtf8("😀b 😀\r\nbad\uFFFD\uFFFD\uFFFD end\r\ncut \uFFFD\uFFFD");
    data = QGuiApplication::clipboard()->mimeData();
    EXPECT_EQ(data->data("text/plain;charset=utf-8"), shown.toUtf8());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), shown);
}

TEST_F(Utf8Doc, PlainAndPatternSearchesMatchCharacters)
{
    struct Case {
        const char* find;
        int regex;
        Selection found;
    } const cases[] = {
        {"\xE6\xBC\xA2\xE5\xAD\x97", 0, {2, 10, 2, 16}},       // 漢字
        {"\x98\x80", 0, {0, 0, 0, 0}},                         // never inside a character
        {"\xFF", 0, {4, 3, 4, 4}},                             // a bad byte, as a byte
        {"\xF0\x9F\x98\x80.", 1, {3, 1, 3, 6}},                // the emoji and one character
        {"d... end", 1, {4, 2, 4, 10}},                        // each bad byte is one
        {"[\xE3\x81\x81-\xE3\x82\x93]+ ", 1, {2, 6, 2, 10}},   // a range of code points
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.find);
        SetSelection(0, 0, 0, 0);
        m_view->OnFindReplace(FR_FINDNEXT | FR_DOWN, c.find, c.regex);
        EXPECT_EQ(GetSelection(), c.found);
    }
}
