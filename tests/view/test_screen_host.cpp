// The document's host on the screen: what the document reports shows in the
// status line and in stop boxes.
#include <gtest/gtest.h>

#include <QEvent>

#include <fstream>

#include "document/doc.h"
#include "platform/messages.h"
#include "platform/statusbar.h"
#include "tests/support/gui_env.h"
#include "tests/support/message_recorder.h"
#include "view/screen_host.h"

namespace {

// Pane texts as they are painted.
class PaneRecorder : public QObject {
public:
    // The filter sees an event before the pane does and returns false, so the pane still paints.
    // Text is taken only on paint events: a value set and replaced between two paints is not
    // recorded. The cast requires that the watched object be a CStatusPane.
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) {
            QString text = static_cast<CStatusPane*>(o)->Text();
            if (!text.isEmpty() && (m_texts.isEmpty() || m_texts.back() != text))
                m_texts.push_back(text);
        }
        return false;
    }
    QStringList m_texts;
};

// Members are built in declaration order and destroyed in reverse, so m_xdg and m_boxes exist for
// the whole life of m_doc.
class ScreenHostTest : public ::testing::Test, WithGuiApp {
protected:
    std::string Write(const std::string& name, const std::string& bytes) const
    {
        const std::string path = m_xdg.Path().toStdString() + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    ScopedXdg m_xdg;
    MessageRecorder m_boxes;
    CDoc m_doc{ScreenHost()};
};

TEST_F(ScreenHostTest, IndexingCountsInPaneOne)
{
    QWidget main;
    auto* bar = new CStatusBar(&main);
    main.resize(400, 100);
    main.show();
    AfxSetMainWnd(&main);
    CStatusPane* pane1 = nullptr;
    // The pane wanted is told from the others by having a frame.
    for (CStatusPane* pane : bar->findChildren<CStatusPane*>())
        if (pane->frameShape() != QFrame::NoFrame)
            pane1 = pane;
    ASSERT_NE(pane1, nullptr);
    PaneRecorder recorder;
    pane1->installEventFilter(&recorder);

    // 25000 lines of three bytes pass the first expected count, 10000, and end on a number that is
    // no multiple of it.
    std::string lines;
    for (int i = 0; i < 25000; ++i)
        lines += "x\r\n";
    // An empty file paints no count, so the first text recorded below belongs to the second file.
    ASSERT_TRUE(m_doc.OnOpenDocument(Write("empty.txt", "").c_str()));
    EXPECT_TRUE(recorder.m_texts.isEmpty());
    ASSERT_TRUE(m_doc.OnOpenDocument(Write("f.txt", lines).c_str()));
    // The first count is painted before the builder goes on; counts that follow
    // within the same frame are painted when it ends.
    ASSERT_FALSE(recorder.m_texts.isEmpty());
    EXPECT_EQ(recorder.m_texts.front(), "10000");
    RunEventsFor(40);
    EXPECT_EQ(recorder.m_texts.back(), "25000");
    EXPECT_EQ(bar->GetPaneText(kCountPane), "25000");
    EXPECT_EQ(pane1->toolTip(), QString::fromUtf8("文字ｺｰﾄﾞ: Shift_JIS"));
    // main is a local, so the pointer registered above must be cleared before it is destroyed.
    AfxSetMainWnd(nullptr);
}

TEST_F(ScreenHostTest, ErrorsAreStopBoxes)
{
    ASSERT_TRUE(m_doc.OnOpenDocument(Write("log.txt", "").c_str()));
    EXPECT_EQ(m_doc.Append(std::string(8192, 'x').c_str()), 0);
    ASSERT_EQ(m_boxes.boxes.size(), 1u);
    EXPECT_EQ(m_boxes.boxes[0].text, "Append() の引数が長すぎます");
    EXPECT_EQ(m_boxes.boxes[0].type, MB_ICONHAND);
}

}  // namespace
