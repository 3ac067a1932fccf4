#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QWidget>

#include "platform/messages.h"
#include "platform/statusbar.h"
#include "tests/support/gui_env.h"

namespace {

// Pane texts as they are painted.
class PaintRecorder : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            m_painted.push_back(static_cast<CStatusPane*>(o)->Text());
        return false;
    }
    QStringList m_painted;
};

}  // namespace

TEST(StatusBar, ProgressIsPaintedAtOnceAndAtMostOnceAFrame)
{
    GuiApp();
    QWidget main;
    auto* bar = new CStatusBar(&main);
    main.resize(400, 60);
    bar->setGeometry(0, 30, 400, 30);
    main.show();
    RunEventsFor(40);
    AfxSetMainWnd(&main);
    auto panes = bar->findChildren<CStatusPane*>();
    ASSERT_EQ(panes.size(), 2);
    CStatusPane* pane0 = panes[0]->frameShape() == QFrame::NoFrame ? panes[0] : panes[1];
    PaintRecorder recorder;
    pane0->installEventFilter(&recorder);

    StatusPrintf(0, "%d", 1000);
    EXPECT_EQ(recorder.m_painted, QStringList{"1000"});  // before the call returned
    for (int n = 2000; n <= 9000; n += 1000)
        StatusPrintf(0, "%d", n);
    EXPECT_EQ(bar->GetPaneText(0), "9000");
    EXPECT_LE(recorder.m_painted.size(), 2);  // a burst costs no paint per call
    RunEventsFor(40);
    EXPECT_EQ(recorder.m_painted.back(), "9000");  // the last count shows when the frame ends

    std::string longText(3000, 'x');
    StatusPrintf(0, "%s", longText.c_str());
    EXPECT_EQ(bar->GetPaneText(0).size(), 1023);
    // The cut at 1023 bytes falls inside the last character: it goes whole.
    const std::string cutInside = std::string(1021, 'x') + "あ";
    StatusPrintf(0, "%s", cutInside.c_str());
    EXPECT_EQ(bar->GetPaneText(0), QString(1021, u'x'));
    AfxSetMainWnd(nullptr);
}

// Only the main window's own bar receives the text; a hidden bar keeps it and
// shows it when it comes back.
TEST(StatusBar, TextGoesToTheMainWindowsBarOnly)
{
    GuiApp();
    QWidget other;
    auto* otherBar = new CStatusBar(&other);
    QWidget main;
    AfxSetMainWnd(&main);
    StatusPrintf(1, "%d", 5);  // a main window without a bar
    AfxSetMainWnd(nullptr);
    StatusPrintf(1, "%d", 6);  // no main window
    EXPECT_EQ(otherBar->GetPaneText(1), "");

    auto* bar = new CStatusBar(&main);
    main.resize(400, 60);
    bar->setGeometry(0, 30, 400, 30);
    main.show();
    bar->hide();
    RunEventsFor(40);
    AfxSetMainWnd(&main);
    StatusPrintf(1, "%d", 7);
    EXPECT_EQ(bar->GetPaneText(1), "7");
    EXPECT_EQ(otherBar->GetPaneText(1), "");
    auto panes = bar->findChildren<CStatusPane*>();
    ASSERT_EQ(panes.size(), 2);
    CStatusPane* pane1 = panes[0]->frameStyle() == (QFrame::Panel | QFrame::Sunken) ? panes[0] : panes[1];
    PaintRecorder recorder;
    pane1->installEventFilter(&recorder);
    bar->show();
    RunEventsFor(40);
    ASSERT_FALSE(recorder.m_painted.isEmpty());
    EXPECT_EQ(recorder.m_painted.back(), "7");
    AfxSetMainWnd(nullptr);
}

TEST(StatusBar, BothPanesLieWithinTheWindow)
{
    GuiApp();
    QMainWindow main;
    auto* bar = new CStatusBar(&main);
    main.setStatusBar(bar);
    main.resize(768, 300);
    main.show();
    RunEventsFor(40);
    bar->SetPaneText(1, QStringLiteral("10000000"));
    bar->SetPaneText(0, QString(200, QLatin1Char('x')));
    RunEventsFor(40);
    EXPECT_EQ(bar->width(), 768);
    for (CStatusPane* pane : bar->findChildren<CStatusPane*>()) {
        EXPECT_GE(pane->geometry().left(), 0);
        EXPECT_LE(pane->geometry().right(), bar->width() - 1) << pane->width();
    }
}
