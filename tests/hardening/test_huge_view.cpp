// A sparse file of more than 4 GiB in the view: painting at both ends,
// searching across the 4 GiB mark both ways, copying across it and appending.
#include "tests/hardening/bad_file_fixture.h"

namespace {

TEST_F(BadFileTest, FileOverFourGiBWorksAtBothEnds)
{
    // "first" CR LF, zeros (lines of 8190 bytes) up to an LF just past 4 GiB,
    // then "needle here" and "last".
    const int64_t lf = 4 * kGiB + 30000;
    const std::string path = Path("huge.txt");
    ASSERT_TRUE(WriteSparse(path, {{0, "first\r\n"}, {lf, "\nneedle here\r\nlast\r\n"}}));

    ASSERT_TRUE(OpenFile(path));
    const int pieces = static_cast<int>(Pieces(lf - 7));
    const int needleLine = 1 + pieces;
    ASSERT_EQ(m_doc.m_nLines, needleLine + 2);
    Paint();
    MoveToEndAndBack();
    m_view->GotoBottom(0);
    Paint();

    m_view->GotoTop(0);
    m_view->OnFindReplace(FR_FINDNEXT | FR_DOWN, "needle", 0);
    EXPECT_EQ(GetSelection(), (Selection{needleLine, 0, needleLine, 6}));
    m_view->GotoBottom(0);
    m_view->OnFindReplace(FR_FINDNEXT, "first", 0);
    EXPECT_EQ(GetSelection(), (Selection{0, 0, 0, 5}));

    // From the last zeros before the line end to the middle of the needle's line.
    SetSelection(needleLine - 1, 2, needleLine, 6);
    m_view->OnEditCopy();
    const std::string lastZeros((lf - 7) - int64_t(pieces - 1) * kMaxLineText, '\xFF');
    const QByteArray raw = QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("text/plain;charset=Shift_JIS"));
    EXPECT_TRUE(raw.toStdString() == lastZeros.substr(2) + "\nneedle");  // the file's LF

    ASSERT_EQ(m_doc.Append("appended\r\n"), 1);
    char buf[kLineBuffer];
    ASSERT_EQ(m_doc.ReadLine(buf, Row(m_doc.m_nLines - 1)), 1);
    EXPECT_STREQ(buf, "appended");
    ExpectIndexMatchesFile(path);
    Paint();
    EXPECT_TRUE(m_messages.boxes.empty()) << m_messages.boxes.front().text;
}

}  // namespace
