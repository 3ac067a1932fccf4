// Messages to the user, progress in the status line, the beep, and the
// bounded message pump that keeps the window alive inside long loops.
#pragma once

#include <functional>
#include <string>

#include "platform/status_panes.h"

class QWidget;

// The Beep option; one per process.
extern int g_bBeep;

constexpr int MB_ICONHAND = 16;         // stop icon
constexpr int MB_ICONINFORMATION = 64;  // information icon
constexpr int IDOK = 1;

// printf-style; the text is cut to 1023 bytes. Modal, owned by the main window,
// captioned "zabo". Returns IDOK.
int ErrorBox(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
int InfoBox(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// A message box by type (MB_ICONHAND or MB_ICONINFORMATION, or 0 for the
// framework's exclamation box); the text is shown unformatted.
int AfxMessageBox(const std::string& text, int type);

// While one lives, message boxes do not wait for the user: each is shown
// once the last of them ends, from the event loop, without blocking and
// owned by the main window (so that a box left open closes with it). For
// work whose caller must have its answer before anyone reads a box.
class CMessagesAfterwards {
public:
    CMessagesAfterwards();
    ~CMessagesAfterwards();
    CMessagesAfterwards(const CMessagesAfterwards&) = delete;
    CMessagesAfterwards& operator=(const CMessagesAfterwards&) = delete;
};

// Writes a formatted text into pane 0 or 1 of the main window's status bar and
// paints it before returning; does nothing while there is no status bar.
void StatusPrintf(int pane, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// The tooltip of a pane of the main window's status bar.
void StatusSetTip(int pane, const char* tip);
// The time pane of the main window's status bar: shown with text, painted
// when the event loop next runs (a caret that moves fast costs no paint a
// move), or hidden for null.
void StatusShowTime(const char* text);
// The part pane, after the time pane, as the time pane.
void StatusShowPart(const char* text);

// A notice in pane 0 that gives way to the idle prompt after kNoticeMs,
// unless something else has been written there meanwhile.
constexpr int kNoticeMs = 5000;
void StatusNotice(const char* text);

void BeepIfEnabled();

// Dispatches pending events and runs idle passes, n units of budget in all;
// a quit requested meanwhile stays requested and ends the pump early.
void PumpMessages(int n);

void BeginWaitCursor();
void EndWaitCursor();
// The wait cursor for the guard's lifetime.
struct CWaitCursor {
    CWaitCursor() { BeginWaitCursor(); }
    ~CWaitCursor() { EndWaitCursor(); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};

// The main window, which owns message boxes and holds the status bar.
void AfxSetMainWnd(QWidget* w);
QWidget* AfxGetMainWnd();
// Closes the main window as the user would; false when there is none or it
// stays open.
bool AfxCloseMainWnd();
void AfxHideMainWnd();

// Idle pass (command state updates); set by the application.
void AfxSetIdleHandler(std::function<bool(long count)> onIdle);
// A quit request that PumpMessages must respect.
void AfxPostQuitMessage(int code);
bool AfxQuitPosted();

// Tests replace the modal boxes and the beep with recorders.
using MessageSink = std::function<int(const std::string& text, int type)>;
void SetMessageSink(MessageSink sink);
void SetBeepSink(std::function<void()> sink);
