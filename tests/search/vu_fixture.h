// A real document in a real view inside a main window with a status bar,
// offscreen, with message boxes and beeps recorded.
#pragma once

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/doc.h"
#include "regex/regex_message.h"
#include "tests/support/message_recorder.h"
#include "platform/messages.h"
#include "platform/profile.h"
#include "platform/statusbar.h"
#include "search/block_scan.h"
#include "tests/support/gui_env.h"
#include "view/screen_host.h"
#include "view/vu.h"

class VuFixture : public testing::Test, public WithGuiApp {
protected:
    static constexpr int kRows = 40;

    void SetUp() override
    {
        WriteProfileString(Settings::FaceName, kTestFace);
        WriteProfileInt(Settings::PointSize, 100);
        SetRegexMessageHandler([](const char* text) { AfxMessageBox(text, MB_ICONHAND); });
        g_bBeep = 1;
        SetBeepSink([this] { ++m_nBeeps; });
        m_main = std::make_unique<QMainWindow>();
        m_bar = new CStatusBar(m_main.get());
        m_main->setStatusBar(m_bar);
        AfxSetMainWnd(m_main.get());
        m_view = new CVu(m_main.get());
        m_main->setCentralWidget(m_view);
        m_doc.AddView(m_view);
        m_main->resize(640, 480);
        m_main->show();
    }

    void TearDown() override
    {
        AfxSetIdleHandler(nullptr);
        SetBeepSink(nullptr);
        g_bBeep = 0;
        SetRegexMessageHandler(nullptr);
        CloseWindow();
    }

    // The main window goes, and the view and its dialogs with it.
    void CloseWindow()
    {
        if (!m_main)
            return;
        m_doc.RemoveView(m_view);
        m_view = nullptr;
        m_main.reset();
        AfxSetMainWnd(nullptr);
    }

    // Writes the lines (CR LF) and opens them; the view shows kRows whole rows.
    void Open(const std::vector<std::string>& lines)
    {
        std::string bytes;
        for (const std::string& line : lines)
            bytes += line + "\r\n";
        OpenBytes(bytes);
    }
    // Writes bytes as the file and opens it, as Open does.
    void OpenBytes(const std::string& bytes)
    {
        const std::string path = m_xdg.Path().toStdString() + "/text.txt";
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        ASSERT_TRUE(m_doc.OnOpenDocument(path.c_str()));
        m_doc.WaitForIndex();
        m_view->OnInitialUpdate();
        CRect rc;
        m_view->GetClientRect(&rc);
        const int want = kRows * m_view->m_nLineHeight + m_view->m_nLineHeight / 2;
        m_main->resize(m_main->width(), m_main->height() + want - (rc.bottom - rc.top));
        QCoreApplication::processEvents();
        ASSERT_EQ(m_view->m_nPageLines, kRows);
    }

    // count lines "line N", with extra text appended to the ones listed.
    static std::vector<std::string> Numbered(int count, const std::vector<std::pair<int, std::string>>& extra = {})
    {
        std::vector<std::string> lines;
        for (int i = 0; i < count; ++i)
            lines.push_back("line " + std::to_string(i));
        for (const auto& [line, text] : extra)
            lines[line] += text;
        return lines;
    }

    // count lines of about 400 bytes, so that the file spans blocks of the search.
    static std::vector<std::string> Long(int count, const std::vector<std::pair<int, std::string>>& extra = {})
    {
        std::vector<std::string> lines = Numbered(count);
        for (std::string& line : lines)
            line += std::string(400 - line.size(), '.');
        for (const auto& [line, text] : extra)
            lines[line] += text;
        return lines;
    }
    // The status texts of the progress points of a search that ends no block
    // early: forward the last line before each block end, backward the first
    // line wholly after it, from the block that holds the end of the line
    // above line.
    std::vector<std::string> Points(bool forward, int line = 0) const
    {
        std::vector<std::string> points;
        const int64_t size = m_doc.LineOffset(Row(m_doc.m_nLines));
        for (int64_t at = kScanBlock; forward && at < size; at += kScanBlock)
            points.push_back(std::to_string(m_doc.LineAt(at).Get() - 1));
        for (int64_t at = (m_doc.LineOffset(Row(line)) - 1) / kScanBlock * kScanBlock; !forward && at > 0; at -= kScanBlock) {
            const int in = m_doc.LineAt(at).Get();
            points.push_back(std::to_string(in + (m_doc.LineOffset(Row(in)) != at)));
        }
        return points;
    }

    void SetSelection(int anchorLine, int anchorCol, int caretLine, int caretCol)
    {
        m_view->m_nAnchorLine = anchorLine;
        m_view->m_nAnchorCol = anchorCol;
        m_view->m_nCaretLine = caretLine;
        m_view->m_nCaretCol = caretCol;
    }

public:
    struct Selection {
        int anchorLine, anchorCol, caretLine, caretCol;
        bool operator==(const Selection&) const = default;
    };

protected:
    Selection GetSelection() const
    {
        return {m_view->m_nAnchorLine, m_view->m_nAnchorCol, m_view->m_nCaretLine, m_view->m_nCaretCol};
    }

    std::string Pane0() const { return m_bar->GetPaneText(0).toStdString(); }

    // Runs action once from the message loop of the search's first progress
    // point whose status text is pane; the idle pass posts it, so it arrives at
    // the progress point after that one.
    void AtProgress(const std::string& pane, std::function<void()> action)
    {
        auto posted = std::make_shared<bool>(false);
        AfxSetIdleHandler([this, pane, action, posted](long) {
            if (!*posted && Pane0() == pane) {
                *posted = true;
                QTimer::singleShot(0, m_view, action);
            }
            return false;
        });
    }

    // Runs a command as the menu or a key would, or asks whether it is enabled.
    void Command(int id) { m_view->OnCmdMsg(id, nullptr); }
    bool Enabled(int id)
    {
        CCmdUI ui(id);
        m_view->OnCmdMsg(id, &ui);
        return ui.m_bEnabled;
    }

    ScopedXdg m_xdg;
    MessageRecorder m_messages;
    int m_nBeeps = 0;
    std::unique_ptr<QMainWindow> m_main;
    CStatusBar* m_bar = nullptr;
    CVu* m_view = nullptr;
    CDoc m_doc{ScreenHost()};
};

inline std::ostream& operator<<(std::ostream& os, const VuFixture::Selection& s)
{
    return os << "anchor (" << s.anchorLine << "," << s.anchorCol << ") caret (" << s.caretLine << "," << s.caretCol
              << ")";
}
