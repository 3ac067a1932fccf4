/*
 * Checks what the view paints by reading pixels back from its surface. Tests first put magenta on
 * the surface, whole or one pixel per row; whatever is still magenta afterwards was not painted
 * over. Row content is compared with a reference image drawn by hand or with the rows of a fresh
 * full paint. The difference in m_nRowsDrawn tells how many rows a command drew, so it is read
 * after the setup moves.
 */
#include "view_fixture.h"

namespace {

class Paint : public ViewFixture {
protected:
    // Covers the whole surface with a colour no paint uses.
    void Smear()
    {
        CDC* dc = m_view->GetDC();
        dc->GetPainter()->fillRect(m_view->Surface().rect(), Qt::magenta);
        m_view->ReleaseDC(dc);
    }
    bool RowIs(int r, QColor c) const
    {
        const QImage row = RowPixels(r);
        for (int y = 0; y < row.height(); ++y)
            for (int x = 0; x < row.width(); ++x)
                if (row.pixelColor(x, y) != c)
                    return false;
        return true;
    }
    // Row 0 as the layout wants it: the gutter's number in the highlight
    // colour, then the text at the gutter's width, both opaque.
    QImage ExpectedRow(const char* number, const char* text, int offset)
    {
        QImage ref(m_view->Surface().width(), m_h, QImage::Format_RGB32);
        ref.fill(Qt::magenta);
        CDC dc(&ref);
        dc.SelectObject(&m_view->m_font);
        dc.SetViewportOrg(offset, 0);
        const int g = m_view->m_nGutterWidth;
        dc.SetBkColor(Window());
        dc.SetTextColor(HighlightColour());
        const CRect cell{0, 0, g, m_h};
        dc.ExtTextOut(0, 0, ETO_OPAQUE, &cell, number, static_cast<int>(strlen(number)));
        dc.SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
        // Tab stops count from the text's left edge g, not from the window's. The text comes after
        // the number so that its opaque rectangle covers digits that ran past g, and 4096 reaches
        // beyond the image even when shifted left by 100.
        dc.SetTabOrigin(g);
        const CRect row{g, 0, g + 4096, m_h};
        dc.ExtTextOut(g, 0, ETO_OPAQUE, &row, text, static_cast<int>(strlen(text)));
        return ref;
    }
    // Marks the right end of every row, which only a paint of that row covers.
    void MarkRows()
    {
        CDC* dc = m_view->GetDC();
        for (int r = 0; r * m_h < m_view->Surface().height(); ++r)
            dc->GetPainter()->fillRect(QRect(m_view->Surface().width() - 2, r * m_h + 1, 1, 1), Qt::magenta);
        m_view->ReleaseDC(dc);
    }
    // A scroll moves the marks along with their rows, so a moved row still shows one at the same
    // place and only a repainted row has lost it.
    bool RowMarked(int r) const { return Pixel(m_view->Surface().width() - 2, r * m_h + 1) == QColor(Qt::magenta); }
};

}  // namespace

TEST_F(Paint, ShortDocumentShowsItsLinesThenBlankRows)
{
    Open(NumberedLines(10), 40);
    Smear();
    m_view->Invalidate(false);
    m_view->UpdateWindow();
    for (int r = 0; r < 10; ++r)
        EXPECT_FALSE(RowIs(r, Window())) << "row " << r << " shows no text";
    // Forty whole rows and the half row that Open adds make 41, so index 40 is the partial one.
    for (int r = 10; r <= 40; ++r)
        EXPECT_TRUE(RowIs(r, Window())) << "row " << r << " is not blank";
}

TEST_F(Paint, EmptyDocumentDrawsNothing)
{
    Open("", 10);
    Smear();
    m_view->Invalidate(false);
    m_view->UpdateWindow();
    EXPECT_TRUE(RowIs(3, QColor(Qt::magenta)));
    m_view->Invalidate(true);  // only the erase reaches the window
    m_view->UpdateWindow();
    EXPECT_TRUE(RowIs(3, Window()));
}

TEST_F(Paint, RowLayoutOfGutterAndTextShiftedByTheOffset)
{
    // The 41 numbered lines are 0 to 40, so the mixed line, with a tab, a double-byte character
    // and a control byte, is number 41.
    std::string text = NumberedLines(41) + "a\tb\x82\xA0\x01z\r\n" + NumberedLines(3);
    Open(text, 10, true, 500);
    EXPECT_EQ(RowPixels(0), ExpectedRow("0000000:", "L0", 0));
    m_view->GotoLine(41);
    EXPECT_EQ(RowPixels(0), ExpectedRow("0000041:", "a\tb\x82\xA0\x01z", 0));
    m_view->m_nHOffset = -100;
    m_view->Invalidate(true);
    m_view->UpdateWindow();
    EXPECT_EQ(RowPixels(0), ExpectedRow("0000041:", "a\tb\x82\xA0\x01z", -100));
}

TEST_F(Paint, EightDigitLineNumberRunsPastTheGutterAndTheTextCoversIt)
{
    Open(NumberedLines(1), 1, true, 500);
    QImage image(500, m_h, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    {
        CDC dc(&image);
        // The number is passed in directly, so no document of ten million lines is needed. With
        // the colon it is nine characters, one more than the numbers in the test above.
        m_view->DrawRow(&dc, 0, 0, "L0", 10000000);
    }
    const QImage expected = ExpectedRow("10000000:", "L0", 0);
    EXPECT_EQ(image, expected);
}

TEST_F(Paint, TabsAgreeBetweenTextCaretAndHighlight)
{
    Open("a\tb\r\n", 5, true);
    const int g = m_view->m_nGutterWidth, stop = g + 8 * m_cw;
    m_view->SetCaret(2, 0, 0, 0);
    EXPECT_EQ(m_view->GetCaretPos().x, stop);
    // Extends the selection from column 2 to 3, which is just the b. The three probes fall inside
    // b, inside the tab's gap and behind b.
    m_view->SetCaret(3, 0, 1, 0);
    EXPECT_EQ(Pixel(stop + 1, 1), HighlightColour());
    EXPECT_EQ(Pixel(stop - 2, 1), Window());
    EXPECT_EQ(Pixel(stop + m_cw + 1, 1), Window());
}

TEST_F(Paint, OneRowScrollsRedrawOnlyTheUncoveredRows)
{
    Open(NumberedLines(100), 10);
    // Each move shifts the page by one line. Going down, row 9 was only half visible as row 10 and
    // must be drawn whole, and row 10 shows a new line; going up, only row 0 is new.
    const struct {
        const char* name;
        void (CVu::*move)(int, int);
        int startTop, startCaret;
        std::vector<int> repainted;
    } cases[] = {
        {"LineDown", &CVu::LineDown, 0, 9, {9, 10}},
        {"LineUp", &CVu::LineUp, 5, 5, {0}},
        {"ScrollLineUp", &CVu::ScrollLineUp, 5, 7, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto start = [&] {
            m_view->GotoTop(0);
            m_view->GotoLine(c.startTop);
            m_view->SetCaret(0, c.startCaret, 0, 0);
        };
        start();
        MarkRows();
        const long drawn = m_view->m_nRowsDrawn;
        (m_view.get()->*c.move)(0, 0);
        EXPECT_EQ(m_view->m_nRowsDrawn - drawn, static_cast<long>(c.repainted.size()));
        for (int r = 0; r <= 10; ++r) {
            const bool repainted = std::find(c.repainted.begin(), c.repainted.end(), r) != c.repainted.end();
            EXPECT_EQ(RowMarked(r), !repainted) << "row " << r;
        }
        start();  // again without marks: moved and repainted rows make up the new page
        (m_view.get()->*c.move)(0, 0);
        // Copied before FullPaintRows repaints the surface these rows are read from.
        const std::vector<QImage> shown = AllRows();
        EXPECT_TRUE(shown == FullPaintRows()) << "the scrolled page differs from a full paint";
    }
}

TEST_F(Paint, ScrollLineDownDrawsTwoRowsAndComposesTheLastRow)
{
    Open(NumberedLines(100), 10);
    const long drawn = m_view->m_nRowsDrawn;
    m_view->ScrollLineDown(0, 0);
    EXPECT_EQ(m_view->m_nRowsDrawn - drawn, 2);
    const std::vector<QImage> shown = AllRows();
    EXPECT_TRUE(shown == FullPaintRows());
    EXPECT_EQ(m_view->m_nCaretLine, 1);  // taken along from the row that left
}

TEST_F(Paint, FullPaintDrawsEveryRowOnce)
{
    Open(NumberedLines(100), 10);
    const long drawn = m_view->m_nRowsDrawn;
    m_view->PageDown(0);
    // Ten whole rows and the partial one are drawn, including row 0, whose line was already
    // visible further down.
    EXPECT_EQ(m_view->m_nRowsDrawn - drawn, 11);
}
