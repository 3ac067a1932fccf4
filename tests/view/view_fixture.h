// A real text view over a real document in a temporary file, offscreen, with
// a fixed font and a client area of a known number of rows.
#pragma once

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "document/doc.h"
#include "tests/support/gui_env.h"
#include "platform/messages.h"
#include "platform/profile.h"
#include "view/screen_host.h"
#include "view/vu.h"

// Lines "L0", "L1", ... of the given count, each ending in CR LF.
inline std::string NumberedLines(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "L" + std::to_string(i) + "\r\n";
    return text;
}

class ViewFixture : public ::testing::Test, WithGuiApp {
protected:
    void SetUp() override
    {
        g_bBeep = 1;
        SetBeepSink([this] { ++m_nBeeps; });
        SetMessageSink([this](const std::string& text, int) {
            m_messages.push_back(text);
            return IDOK;
        });
    }
    void TearDown() override
    {
        m_view.reset();
        m_doc.reset();
        SetBeepSink(nullptr);
        SetMessageSink(nullptr);
    }

    // Opens text as the document in a view of rows whole rows (plus extra
    // pixels of a partial row) and width client pixels.
    void Open(const std::string& text, int rows, bool gutter = false, int width = 400, int extra = -1)
    {
        const std::string path = (m_xdg.Path() + "/doc.txt").toStdString();
        std::ofstream(path, std::ios::binary) << text;
        WriteProfileString(Settings::FaceName, kTestFace);
        WriteProfileInt(Settings::LineNumber, gutter ? 1 : 0);
        m_doc = std::make_unique<CDoc>(ScreenHost());
        ASSERT_TRUE(m_doc->OnOpenDocument(path.c_str()));
        m_doc->WaitForIndex();
        m_view = std::make_unique<CVu>();
        m_doc->AddView(m_view.get());
        const QFontMetrics fm(m_view->m_font.GetQFont());
        m_h = RowHeight(m_view->m_font.GetQFont());
        m_cw = fm.horizontalAdvance(QChar('x'));
        m_view->show();
        Resize(width, rows * m_h + (extra < 0 ? m_h / 2 : extra));
        m_view->OnInitialUpdate();
        m_nBeeps = 0;
    }
    // Makes the client area exactly width x height.
    void Resize(int width, int height)
    {
        m_view->resize(width + 40, height + 40);
        QCoreApplication::processEvents();
        CRect rc;
        m_view->GetClientRect(&rc);
        m_view->resize(width + 40 + (width - rc.Width()), height + 40 + (height - rc.Height()));
        QCoreApplication::processEvents();
        m_view->GetClientRect(&rc);
        ASSERT_EQ(rc.Width(), width);
        ASSERT_EQ(rc.Height(), height);
    }

    QColor Pixel(int x, int y) const { return m_view->Surface().pixelColor(x, y); }
    static QColor Window() { return GetSysColor(COLOR_WINDOW); }
    static QColor HighlightColour() { return GetSysColor(COLOR_HIGHLIGHT); }
    // Expected client x of a column of a line of 'x' characters.
    int ColumnX(int col) const { return m_view->m_nHOffset + m_view->m_nGutterWidth + col * m_cw; }

    // The pixels of row r drawn afresh by a full paint equal what the surface shows now.
    QImage RowPixels(int r) const
    {
        const QImage& s = m_view->Surface();
        return s.copy(QRect(0, r * m_h, s.width(), m_h) & s.rect());
    }
    std::vector<QImage> AllRows() const
    {
        std::vector<QImage> rows;
        for (int r = 0; r * m_h < m_view->Surface().height(); ++r)
            rows.push_back(RowPixels(r));
        return rows;
    }
    std::vector<QImage> FullPaintRows()
    {
        m_view->Invalidate(false);
        m_view->UpdateWindow();
        return AllRows();
    }

    ScopedXdg m_xdg;
    std::unique_ptr<CDoc> m_doc;
    std::unique_ptr<CVu> m_view;
    int m_h = 0, m_cw = 0, m_nBeeps = 0;
    std::vector<std::string> m_messages;
};
