// The application object on offscreen Qt, with a settings folder of its own
// and message boxes recorded instead of shown.
#pragma once

#include <gtest/gtest.h>

#include <QDir>

#include <string>

#include "app/app.h"
#include "app/mainfrm.h"
#include "res/resource.h"
#include "platform/appstate.h"
#include "platform/document.h"
#include "platform/frame.h"
#include "platform/messages.h"
#include "platform/profile.h"
#include "platform/view.h"
#include "platform/winapp.h"
#include "tests/support/message_recorder.h"
#include "tests/support/gui_env.h"

// A view that holds one command (ID_JUMP), enabled only when told so, and
// counts how often it is carried out.
class CommandView : public CView {
public:
    using CView::CView;
    void OnDraw(CDC*) override {}
    void OnKeyDown(unsigned, unsigned, unsigned) override { ++m_nKeys; }
    bool OnCmdMsg(int nID, CCmdUI* pUI) override
    {
        if (nID != m_nCommand)
            return false;
        if (pUI)
            pUI->Enable(m_bEnabled);
        else
            ++m_nDelivered;
        return true;
    }
    int m_nCommand = 0;
    bool m_bEnabled = false;
    int m_nDelivered = 0;
    int m_nKeys = 0;
};

// A document that counts its loads.
class CountingDoc : public CDocument {
public:
    void Serialize(CArchive&) override { ++m_nLoads; }
    int m_nLoads = 0;
};

class ShellTest : public ::testing::Test, public WithGuiApp {
protected:
    ShellTest() { QDir().mkpath(m_xdg.Path() + "/config"); }
    ~ShellTest() override
    {
        g_bBeep = 0;
        AfxSetServer(false);
        AfxSetInstance(0);
    }

    std::string PathOf(const char* name) const { return (m_xdg.Path() + "/" + name).toStdString(); }

    // A template of counting document, plain frame and command view; the
    // application owns it.
    CSingleDocTemplate* PlainTemplate()
    {
        auto* tpl = new CSingleDocTemplate(
            IDR_MAINFRAME, [] { return new CountingDoc; }, [] { return new CFrameWnd(MainFrameResources()); },
            [](QWidget* parent) -> CView* { return new CommandView(parent); });
        m_app.AddDocTemplate(tpl);
        return tpl;
    }

    ScopedXdg m_xdg;
    MessageRecorder m_messages;
    CApp m_app;
};
