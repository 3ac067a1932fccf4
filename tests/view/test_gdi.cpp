/*
 * Measures and draws code page text through a CDC on an in-memory image, then compares the results
 * with Qt's font metrics and with the pixels left behind. The fixture provides the font and a
 * white image; a test selects the font, then sums advances with Adv or looks for ink with
 * InkColumns. Ink means any pixel that is not white, so an image must be filled white again before
 * a second output is judged on its own.
 */
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QImage>
#include <QScreen>

#include <cmath>
#include <string>

#include "tests/support/gui_env.h"
#include "platform/gdi.h"

namespace {

// The members are constructed before SetUp runs, so the font is created there, after GuiApp.
class Gdi : public ::testing::Test {
protected:
    void SetUp() override
    {
        GuiApp();
        ASSERT_TRUE(m_font.CreatePointFont(110, kTestFace));
        m_image.fill(Qt::white);
    }
    // Measures one UTF-16 unit, so code points above U+FFFF do not fit.
    int Adv(char32_t cp) const
    {
        return QFontMetrics(m_font.GetQFont()).horizontalAdvance(QChar(static_cast<char16_t>(cp)));
    }
    // Leftmost and rightmost column in rows [top, bottom) whose pixel is not white; -1 when none.
    std::pair<int, int> InkColumns(int top, int bottom) const
    {
        int first = -1, last = -1;
        for (int x = 0; x < m_image.width(); ++x)
            for (int y = top; y < bottom; ++y)
                if (m_image.pixelColor(x, y) != QColor(Qt::white)) {
                    if (first < 0)
                        first = x;
                    // The break leaves only the row loop, so later columns with ink keep moving
                    // last to the right.
                    last = x;
                    break;
                }
        return {first, last};
    }

    ScopedXdg m_xdg;
    CFont m_font;
    QImage m_image{600, 60, QImage::Format_RGB32};
};

}  // namespace

TEST_F(Gdi, PointFontFollowsDpiAndRefusesWhatDoesNotExist)
{
    const int dpi = qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchY());
    // The size is in tenths of a point, 720 to the inch, and the division truncates: at 96 dpi, 96
    // * 110 / 720 gives 14 pixels.
    EXPECT_EQ(m_font.GetQFont().pixelSize(), dpi * 110 / 720);
    EXPECT_EQ(m_font.GetQFont().family(), QString(kTestFace));
    EXPECT_FALSE(m_font.GetQFont().kerning());

    CFont f;
    EXPECT_TRUE(f.CreatePointFont(90, "dejavu sans MONO"));  // faces match without case
    EXPECT_EQ(f.GetQFont().family(), QString(kTestFace));
    EXPECT_TRUE(f.CreatePointFont(110, "System"));
    EXPECT_EQ(f.GetQFont().family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());

    CFont bad;
    EXPECT_FALSE(bad.CreatePointFont(110, "No Such Face 42"));
    EXPECT_FALSE(bad.CreatePointFont(0, kTestFace));
    EXPECT_FALSE(bad.CreatePointFont(-10, kTestFace));
    EXPECT_FALSE(bad.IsValid());
}

TEST_F(Gdi, MetricsAndWidthsAddUpOverCodePageText)
{
    CDC dc(&m_image);
    dc.SelectObject(&m_font);
    const QFontMetrics fm(m_font.GetQFont());
    TEXTMETRIC tm;
    ASSERT_TRUE(dc.GetTextMetrics(&tm));
    // The descent comes from the fractional metrics and is rounded up, so a descent of 3.2 takes 4
    // pixels.
    EXPECT_EQ(tm.tmHeight, fm.ascent() + static_cast<int>(std::ceil(QFontMetricsF(m_font.GetQFont()).descent())));
    EXPECT_EQ(tm.tmExternalLeading, qMax(0, fm.leading()));

    // 'a', U+3042 (0x82 0xA0), half-width katakana U+FF71 (0xB1), 'z'
    const std::string s = "a\x82\xA0\xB1z";
    const int expected[] = {0, Adv('a'), Adv('a') + Adv(0x3042), Adv('a') + Adv(0x3042) + Adv(0xFF71),
                            Adv('a') + Adv(0x3042) + Adv(0xFF71) + Adv('z')};
    // Byte offsets of the character boundaries; 2 is left out because it would split the two-byte
    // character.
    const int cuts[] = {0, 1, 3, 4, 5};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(dc.GetTextExtent(s.c_str(), cuts[i]), expected[i]) << "first " << cuts[i] << " bytes";
        // The widths of the two parts must add up to the whole at each cut, which holds only if
        // characters are measured independently of their neighbours.
        EXPECT_EQ(dc.GetTextExtent(s.c_str(), cuts[i]) + dc.GetTextExtent(s.c_str() + cuts[i], 5 - cuts[i]),
                  expected[4]);
    }
}

TEST_F(Gdi, ControlAndUndefinedBytesMeasureAsVisibleSymbols)
{
    CDC dc(&m_image);
    dc.SelectObject(&m_font);
    struct Case {
        std::string bytes;
        char32_t shown;
    } cases[] = {{"\x01", 0x2401}, {"\x1B", 0x241B}, {"\x7F", 0x2421}, {"\x80", 0xFFFD}, {"\xFF", 0xFFFD},
                 {"\x82", 0xFFFD} /* lead byte without its second byte */};
    std::vector<QImage> drawn;
    for (const Case& c : cases) {
        const int w = dc.GetTextExtent(c.bytes.c_str(), 1);
        m_image.fill(Qt::white);
        dc.ExtTextOut(10, 10, 0, nullptr, c.bytes.c_str(), 1);
        EXPECT_GE(InkColumns(0, 60).first, 0) << "byte " << int(uint8_t(c.bytes[0])) << " drew nothing";
        drawn.push_back(m_image.copy());
        if (c.shown == 0xFFFD) {
            EXPECT_EQ(w, Adv(c.shown));
            continue;
        }
        // The control symbol, or where no font has one, caret notation.
        const char caret[] = {'^', static_cast<char>(c.shown == 0x2421 ? '?' : c.shown - 0x2400 + 0x40)};
        // The caret text for 0x1B is 0x241B - 0x2400 + 0x40 = 0x5B, giving ^[, while 0x7F is
        // outside that pattern and gives ^?.
        m_image.fill(Qt::white);
        dc.ExtTextOut(10, 10, 0, nullptr, caret, 2);
        // Equal width alone would not prove the caret form, so the pixels must also match those
        // drawn for the raw byte.
        EXPECT_TRUE(w == Adv(c.shown) || (w == dc.GetTextExtent(caret, 2) && m_image == drawn.back()))
            << "byte " << int(uint8_t(c.bytes[0]));
    }
    EXPECT_NE(drawn[0], drawn[1]);  // control bytes stay apart
}

TEST_F(Gdi, TabsAdvanceToTheNextStopFromTheTextOrOrigin)
{
    CDC dc(&m_image);
    dc.SelectObject(&m_font);
    const int sp = Adv(' '), stop = 8 * sp;
    EXPECT_EQ(dc.GetTextExtent("\t", 1), stop);
    // The tab takes up what "ab" leaves of the first eight cells, so 'c' starts exactly at the
    // stop.
    EXPECT_EQ(dc.GetTextExtent("ab\tc", 4), stop + Adv('c'));
    EXPECT_EQ(dc.GetTextExtent("abcdefgh\t", 9), 2 * stop);  // a full cell goes to the stop after
    EXPECT_EQ(dc.GetTextExtent("\t\t", 2), 2 * stop);

    // Output at x = 30 with the origin at 20: "a" ends before the first stop at 20 + stop.
    dc.SetTabOrigin(20);
    dc.SetTextColor(Qt::black);
    dc.ExtTextOut(30, 10, 0, nullptr, "a\t|", 3);
    m_image.fill(Qt::white);
    dc.ExtTextOut(30, 10, 0, nullptr, "\t|", 2);
    auto [first, last] = InkColumns(0, 60);
    // The bar is the only ink, and it must lie within the one cell that starts at the stop counted
    // from 20, not from the output position 30.
    EXPECT_GE(first, 20 + stop);
    EXPECT_LT(last, 20 + stop + Adv('|'));
}

TEST_F(Gdi, OpaqueOutputFillsItsRectangleAndIsNotClippedToIt)
{
    CDC dc(&m_image);
    dc.SelectObject(&m_font);
    dc.SetBkColor(Qt::blue);
    dc.SetTextColor(Qt::red);
    const CRect rc{5, 5, 25, 30};
    dc.ExtTextOut(5, 5, ETO_OPAQUE, &rc, "WWWWWWWWWW", 10);
    for (int y = rc.top; y < rc.bottom; ++y)
        for (int x = rc.left; x < rc.right; ++x) {
            QColor c = m_image.pixelColor(x, y);
            // A glyph edge blended from red and blue still has more red than green, whereas an
            // unfilled white pixel has them equal and fails.
            ASSERT_TRUE(c == QColor(Qt::blue) || c.red() > c.green()) << x << "," << y;  // fill or glyph
        }
    EXPECT_EQ(m_image.pixelColor(rc.right, rc.bottom + 2), QColor(Qt::white));
    // The text runs on past the rectangle's right edge.
    auto [first, last] = InkColumns(5, 30);
    EXPECT_GT(last, rc.right + 5 * Adv('W'));
    // The blue fill counts as ink, so the first column is the rectangle's own left edge.
    EXPECT_EQ(first, rc.left);
}

TEST_F(Gdi, ViewportOriginShiftsOutputAndPaintedRectIsInDevicePixels)
{
    CDC dc(&m_image);
    dc.SelectObject(&m_font);
    dc.SetViewportOrg(-100, 0);
    dc.SetBkColor(Qt::green);
    const CRect rc{100, 0, 200, 20};
    // With no text the rectangle is still filled; logical 100 to 200 lands on device 0 to 100, and
    // column 100 itself stays white.
    dc.ExtTextOut(100, 0, ETO_OPAQUE, &rc, "", 0);
    EXPECT_EQ(m_image.pixelColor(0, 5), QColor(Qt::green));
    EXPECT_EQ(m_image.pixelColor(100, 5), QColor(Qt::white));
    EXPECT_EQ(dc.PaintedRect(), QRect(0, 0, 100, 20));
}

TEST_F(Gdi, DefaultFontWhenNoneOrAnInvalidOneIsSelected)
{
    CDC dc(&m_image);
    CFont invalid;
    const int withDefault = dc.GetTextExtent("abc", 3);
    QFont def = QGuiApplication::font();
    // Kerning is off to match the per-character sums expected below.
    def.setKerning(false);
    const QFontMetrics fm(def);
    EXPECT_EQ(withDefault, fm.horizontalAdvance(QChar('a')) + fm.horizontalAdvance(QChar('b'))
                               + fm.horizontalAdvance(QChar('c')));
    // SelectObject returns the previous selection, null at first. The invalid font is remembered
    // and returned next time, although measuring falls back to the default.
    EXPECT_EQ(dc.SelectObject(&invalid), nullptr);
    EXPECT_EQ(dc.GetTextExtent("abc", 3), withDefault);
    EXPECT_EQ(dc.SelectObject(&m_font), &invalid);
    EXPECT_EQ(dc.GetTextExtent("abc", 3), 3 * Adv('a'));
}

// Rows are drawn top to bottom, each filling its own height first, so a glyph
// that reaches below its row is covered by the next one: the row's height must
// hold the lowest glyph, at every size.
TEST_F(Gdi, TheRowHeightHoldsTheUnderscoreAtEverySize)
{
    // From 6 to 24 points in half-point steps, since rounding of the metrics differs from size to
    // size.
    for (int tenths = 60; tenths <= 240; tenths += 5) {
        CFont font;
        ASSERT_TRUE(font.CreatePointFont(tenths, kTestFace));
        m_image.fill(Qt::white);
        CDC dc(&m_image);
        dc.SelectObject(&font);
        // A fill of another colour would itself count as ink and hide a missing underscore.
        dc.SetBkColor(Qt::white);
        dc.SetTextColor(Qt::black);
        TEXTMETRIC tm;
        ASSERT_TRUE(dc.GetTextMetrics(&tm));
        const int h = tm.tmHeight + tm.tmExternalLeading;
        const CRect row{0, 0, 100, h}, next{0, h, 100, 2 * h};
        dc.ExtTextOut(0, 0, ETO_OPAQUE, &row, "___", 3);
        // Blanks add no ink, but their white fill wipes whatever the first row drew at or below h.
        dc.ExtTextOut(0, h, ETO_OPAQUE, &next, "   ", 3);
        EXPECT_NE(InkColumns(0, h).first, -1) << "underscores hidden at " << tenths / 10.0 << " pt";
    }
}
