/*
 * Brings messages to the user from any code that has no window at hand, through one main window
 * registered here and kept in file-level state. A box request passes a fixed chain: held back
 * while a CMessagesAfterwards lives, else given to the test sink, else printed to stderr when
 * there is no widget application, else shown. Status writes look up the bar under the main window
 * and do nothing without one. The pump lets a long loop dispatch events itself, and a posted quit
 * is remembered so that it can stop early.
 */
#include "platform/messages.h"

#include <QApplication>
#include <QCursor>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "platform/frame.h"
#include "platform/statusbar.h"
#include "res/resource.h"
#include "text/codepage.h"
#include "text/text_message.h"

int g_bBeep = 0;

namespace {

// Turns null by itself when the window is destroyed, so later boxes have no owner and status
// writes do nothing.
QPointer<QWidget> g_mainWnd;
std::function<bool(long)> g_onIdle;
MessageSink g_messageSink;
std::function<void()> g_beepSink;
// Never set back to false here: once a quit is posted, every later pump ends after one unit.
bool g_quitPosted = false;
int g_nAfterwards = 0;  // CMessagesAfterwards alive
std::vector<std::pair<std::string, int>> g_afterwards;  // boxes they hold back

constexpr int kFormatBuffer = 1024;

std::string Format(const char* fmt, va_list args)
{
    char buf[kFormatBuffer];
    int n = std::vsnprintf(buf, sizeof buf, fmt, args);
    if (n < 0)
        return std::string();
    // n counts the uncut text, so the length is measured in the buffer: for 3000 bytes n is 3000,
    // but buf holds 1023 and the terminator. A text of exactly 1023 bytes is whole and skips the
    // cut below.
    int len = static_cast<int>(std::strlen(buf));
    if (n >= kFormatBuffer)  // cut to 1023 bytes, maybe inside a UTF-8 character
        len = PieceLength(Encoding::Utf8, buf, len);
    return std::string(buf, len);
}

}  // namespace

void AfxSetMainWnd(QWidget* w) { g_mainWnd = w; }
QWidget* AfxGetMainWnd() { return g_mainWnd.data(); }
bool AfxCloseMainWnd() { return g_mainWnd && g_mainWnd->close(); }

void AfxHideMainWnd()
{
    if (g_mainWnd)
        g_mainWnd->hide();
}

void AfxSetIdleHandler(std::function<bool(long)> onIdle) { g_onIdle = std::move(onIdle); }
void SetMessageSink(MessageSink sink) { g_messageSink = std::move(sink); }
void SetBeepSink(std::function<void()> sink) { g_beepSink = std::move(sink); }

void AfxPostQuitMessage(int code)
{
    // QCoreApplication::exit only ends event loops that are running; the flag is what PumpMessages
    // can see from inside a long loop.
    g_quitPosted = true;
    QCoreApplication::exit(code);
}

bool AfxQuitPosted() { return g_quitPosted; }

namespace {

QMessageBox* NewBox(const std::string& text, int type)
{
    QMessageBox::Icon icon = type == MB_ICONHAND          ? QMessageBox::Critical
                             : type == MB_ICONINFORMATION ? QMessageBox::Information
                                                          : QMessageBox::Warning;
    return new QMessageBox(icon, QStringLiteral("zabo"), QString::fromUtf8(text.c_str()), QMessageBox::Ok,
                           AfxGetMainWnd());
}

// Shows a box that does not wait for the user; the sink still sees it.
void ShowWithoutWaiting(const std::string& text, int type)
{
    if (g_messageSink) {
        g_messageSink(text, type);
        return;
    }
    // Null both without an application and with one that has no widgets; a QMessageBox needs a
    // QApplication.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        std::fprintf(stderr, "zabo: %s\n", text.c_str());
        return;
    }
    QMessageBox* box = NewBox(text, type);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->show();
}

}  // namespace

CMessagesAfterwards::CMessagesAfterwards()
{
    ++g_nAfterwards;
}

CMessagesAfterwards::~CMessagesAfterwards()
{
    // Guards nest: with two alive the first to end leaves 1 and returns, the second reaches 0 and
    // releases the boxes.
    if (--g_nAfterwards > 0)
        return;
    // Queued calls run in the order the boxes were asked for. They go straight to
    // ShowWithoutWaiting, so a new guard begun meanwhile does not hold them back again.
    for (auto& [text, type] : g_afterwards)
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [text = std::move(text), type = type] { ShowWithoutWaiting(text, type); },
            Qt::QueuedConnection);
    g_afterwards.clear();
}

int AfxMessageBox(const std::string& text, int type)
{
    // Tested before the sink, so a recorder too sees a held box only once it is released. The
    // caller gets IDOK before anyone has answered.
    if (g_nAfterwards > 0) {
        g_afterwards.emplace_back(text, type);
        return IDOK;
    }
    if (g_messageSink)
        return g_messageSink(text, type);
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        std::fprintf(stderr, "zabo: %s\n", text.c_str());
        return IDOK;
    }
    std::unique_ptr<QMessageBox> box(NewBox(text, type));
    box->exec();
    return IDOK;
}

// The text codecs sit below this layer; wherever this module is linked, their
// messages become stop boxes like every other error.
static const TextMessageHandler g_textMessagesAsBoxes =
    SetTextMessageHandler([](const char* text) { AfxMessageBox(text, MB_ICONHAND); });

int ErrorBox(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string text = Format(fmt, args);
    va_end(args);
    return AfxMessageBox(text, MB_ICONHAND);
}

int InfoBox(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string text = Format(fmt, args);
    va_end(args);
    return AfxMessageBox(text, MB_ICONINFORMATION);
}

namespace {

CStatusBar* MainStatusBar()
{
    QWidget* main = AfxGetMainWnd();
    if (!main)
        return nullptr;
    // Progress writes come thousands of times a second: look the bar up once per main window.
    static QPointer<QWidget> s_barOwner;
    static QPointer<CStatusBar> s_bar;
    // The bar is looked up again when the main window changes or the bar has been destroyed; while
    // none is found, each call searches anew.
    if (s_barOwner != main || !s_bar) {
        s_barOwner = main;
        s_bar = main->findChild<CStatusBar*>(QString::number(AFX_IDW_STATUS_BAR));
    }
    return s_bar.data();
}

}  // namespace

void StatusNotice(const char* text)
{
    CStatusBar* bar = MainStatusBar();
    if (!bar)
        return;
    const QString notice = QString::fromUtf8(text);
    bar->SetPaneText(kPromptPane, notice, true);
    // With bar as the context object, Qt drops the call if the bar is destroyed first, so the
    // captured pointer is valid whenever it runs.
    QTimer::singleShot(kNoticeMs, bar, [bar, notice] {
        auto* frame = qobject_cast<CFrameWnd*>(bar->window());
        if (frame && bar->GetPaneText(kPromptPane) == notice)
            frame->SetMessageText(AFX_IDS_IDLEMESSAGE);
    });
}

void StatusSetTip(int pane, const char* tip)
{
    if (CStatusBar* bar = MainStatusBar())
        bar->SetPaneTip(pane, QString::fromUtf8(tip));
}

namespace {

// A pane there only while it has a text: shown with text, or hidden for null.
void ShowOptionalPane(int pane, void (CStatusBar::*show)(bool), const char* text)
{
    // Only null hides the pane; an empty text still shows it.
    CStatusBar* bar = MainStatusBar();
    if (!bar)
        return;
    (bar->*show)(text != nullptr);
    if (text)
        bar->SetPaneText(pane, QString::fromUtf8(text), false);
}

}  // namespace

void StatusShowTime(const char* text) { ShowOptionalPane(kTimePane, &CStatusBar::ShowTimePane, text); }

void StatusShowPart(const char* text) { ShowOptionalPane(kPartPane, &CStatusBar::ShowPartPane, text); }

void StatusPrintf(int pane, const char* fmt, ...)
{
    CStatusBar* bar = MainStatusBar();
    if (!bar)
        return;
    va_list args;
    va_start(args, fmt);
    std::string text = Format(fmt, args);
    va_end(args);
    bar->SetPaneText(pane, QString::fromUtf8(text.c_str()), true);
}

void BeepIfEnabled()
{
    if (!g_bBeep)
        return;
    if (g_beepSink)
        g_beepSink();
    else
        QApplication::beep();
}

void PumpMessages(int n)
{
    // One unit of budget dispatches what is pending once, then runs one idle pass.
    while (n > 0) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (g_onIdle) {
            // The handler is called with 0, 1, 2 and so on until it returns false, so it must do
            // so eventually or the pump never returns.
            for (long count = 0; g_onIdle(count); ++count) {
            }
        }
        --n;
        // Tested after the unit's work: with n = 5 and a quit during the second unit, two units
        // run.
        if (g_quitPosted)
            break;
    }
}

void BeginWaitCursor()
{
    // Qt stacks override cursors, so nested waits each push one and the wait cursor stays until
    // the outermost ends.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::setOverrideCursor(Qt::WaitCursor);
}

void EndWaitCursor()
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) && QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}
