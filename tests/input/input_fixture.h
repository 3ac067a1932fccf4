// A real document in a real view of known size inside a main window,
// offscreen, with the font the setup installs; message boxes and beeps are
// recorded, and keys and mouse events reach the view as the user's would.
#pragma once

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QTest>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "doc/doc.h"
#include "res/resource.h"
#include "util/message_recorder.h"
#include "util/messages.h"
#include "util/profile.h"
#include "view/gui_env.h"
#include "view/vu.h"

struct Selection {
    int anchorLine, anchorCol, caretLine, caretCol;
    bool operator==(const Selection&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Selection& s)
{
    return os << "anchor (" << s.anchorLine << "," << s.anchorCol << ") caret (" << s.caretLine << "," << s.caretCol
              << ")";
}

// Width of a text as the view measures it: its characters' advances added up.
inline int Advance(const QFont& font, const QString& text)
{
    const QFontMetrics fm(font);
    int w = 0;
    for (QChar c : text)
        w += fm.horizontalAdvance(c);
    return w;
}

class InputTest : public testing::Test, public WithGuiApp {
protected:
    static constexpr int kRows = 20;
    static constexpr int kWidth = 500;

    void SetUp() override
    {
        WriteProfileString(Settings::FaceName, kTestFace);
        WriteProfileInt(Settings::PointSize, 100);
        g_bBeep = 1;
        SetBeepSink([this] { ++m_nBeeps; });
        m_main = std::make_unique<QMainWindow>();
        AfxSetMainWnd(m_main.get());
        m_view = new CVu(m_main.get());
        m_main->setCentralWidget(m_view);
        m_doc.AddView(m_view);
        m_main->resize(640, 480);
        m_main->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_main.get()));
        m_view->setFocus();
    }

    void TearDown() override
    {
        SetBeepSink(nullptr);
        g_bBeep = 0;
        m_doc.RemoveView(m_view);
        m_main.reset();
        AfxSetMainWnd(nullptr);
    }

    // Writes the lines with CR LF and opens them in a client of kRows whole
    // rows (and a partial one) and kWidth pixels.
    void Open(const std::vector<std::string>& lines)
    {
        const std::string path = m_xdg.Path().toStdString() + "/text.txt";
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(f);
        for (const std::string& line : lines)
            std::fprintf(f, "%s\r\n", line.c_str());
        std::fclose(f);
        ASSERT_TRUE(m_doc.OnOpenDocument(path.c_str()));
        m_view->OnInitialUpdate();
        CRect rc;
        m_view->GetClientRect(&rc);
        const int h = m_view->m_nLineHeight;
        m_main->resize(m_main->width() + kWidth - rc.Width(), m_main->height() + kRows * h + h / 2 - rc.Height());
        QCoreApplication::processEvents();
        ASSERT_EQ(m_view->m_nPageLines, kRows);
        ASSERT_EQ(m_view->m_nClientWidth, kWidth);
    }

    static std::vector<std::string> Numbered(int count)
    {
        std::vector<std::string> lines;
        for (int i = 0; i < count; ++i)
            lines.push_back("line " + std::to_string(i));
        return lines;
    }

    // A key press as the window system delivers it to the focused view.
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(m_main->windowHandle(), key, mods);
    }

    QWidget* Client() const { return m_view->ClientWidget(); }

    void SetSelection(int anchorLine, int anchorCol, int caretLine, int caretCol)
    {
        m_view->m_nAnchorLine = anchorLine;
        m_view->m_nAnchorCol = anchorCol;
        m_view->m_nCaretLine = caretLine;
        m_view->m_nCaretCol = caretCol;
    }

    Selection GetSelection() const
    {
        return {m_view->m_nAnchorLine, m_view->m_nAnchorCol, m_view->m_nCaretLine, m_view->m_nCaretCol};
    }

    void Command(int id) { m_view->OnCmdMsg(id, nullptr); }
    CCmdUI State(int id)
    {
        CCmdUI ui(id);
        m_view->OnCmdMsg(id, &ui);
        return ui;
    }

    ScopedXdg m_xdg;
    MessageRecorder m_messages;
    int m_nBeeps = 0;
    std::unique_ptr<QMainWindow> m_main;
    CVu* m_view = nullptr;
    CDoc m_doc;
};
