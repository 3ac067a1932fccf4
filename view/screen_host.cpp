/*
 * Carries out a document's requests to its user interface: messages go to boxes and the status
 * bar, waits run the event loop, and changes are passed on to the views. A stoppable step is
 * bracketed by AllowStop calls, between which an application-wide filter swallows input and turns
 * Esc into a flag. WaitUntil and StopAsked both read that flag.
 */
#include "view/screen_host.h"

#include <QApplication>
#include <QKeyEvent>

#include "document/doc.h"
#include "platform/messages.h"
#include "view/vu.h"

namespace {

// While a step may be stopped: the keys, clicks and drops of the program's
// windows are dropped, and Esc asks the stop. A modal box shown meanwhile
// takes its own as usual.
class CStopKeys final : public QObject {
public:
    bool asked = false;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // Only input is held back; paints, timers and other events pass, so the windows keep
        // redrawing during the step.
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            break;
        default:
            return QObject::eventFilter(watched, e);
        }
        if (QApplication::activeModalWidget())
            return false;
        // Other keys are swallowed without effect. The flag stays set until AllowStop clears it.
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape)
            asked = true;
        return true;
    }
};

class CScreenHost final : public CDocHost {
public:
    void Error(const std::string& text) override;
    void Progress(const std::string& text) override;
    void ProgressTip(const std::string& text) override;
    void Notice(const std::string& text) override;
    void BeginWait() override;
    void EndWait() override;
    void Pump(int budget) override;
    void WaitUntil(const std::function<bool()>& done, bool input) override;
    void AllowStop(bool allow) override;
    bool StopAsked() override { return m_stopKeys.asked; }
    void Appended(CDoc& doc, const AppendedRows& rows) override;
    void Updated(CDoc& doc, DocUpdate update, int rowsBefore) override;

private:
    CStopKeys m_stopKeys;
    // How many AllowStop(true) calls are still open; above zero, WaitUntil lets input events in.
    int m_nStoppable = 0;
};

// The text goes in as an argument, so a percent sign in it is not read as a format.
void CScreenHost::Error(const std::string& text) { ErrorBox("%s", text.c_str()); }

void CScreenHost::Progress(const std::string& text) { StatusPrintf(kCountPane, "%s", text.c_str()); }

void CScreenHost::ProgressTip(const std::string& text) { StatusSetTip(kCountPane, text.c_str()); }

void CScreenHost::Notice(const std::string& text) { StatusNotice(text.c_str()); }

void CScreenHost::BeginWait() { BeginWaitCursor(); }

void CScreenHost::EndWait() { EndWaitCursor(); }

void CScreenHost::Pump(int budget) { PumpMessages(budget); }

void CScreenHost::WaitUntil(const std::function<bool()>& done, bool input)
{
    // A step that may be stopped lets the keys in, to its filter.
    const QEventLoop::ProcessEventsFlags flags = input || m_nStoppable
                                                     ? QEventLoop::WaitForMoreEvents
                                                     : QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeUserInputEvents;
    // Returns on done, on quit or on a stop, without saying which. Each pass sleeps until an event
    // comes, so whatever makes done true must also wake the event loop, or it is not tested again.
    while (!done() && !AfxQuitPosted() && !StopAsked())
        QCoreApplication::processEvents(flags);
}

// Calls nest and must be paired: for true, true, false, false the filter goes in at the first and
// out at the fourth. The last one also clears the flag, so StopAsked has to be read before it.
void CScreenHost::AllowStop(bool allow)
{
    if (allow && m_nStoppable++ == 0) {
        m_stopKeys.asked = false;
        qApp->installEventFilter(&m_stopKeys);
    } else if (!allow && --m_nStoppable == 0) {
        qApp->removeEventFilter(&m_stopKeys);
        m_stopKeys.asked = false;
    }
}

void CScreenHost::Appended(CDoc& doc, const AppendedRows& rows)
{
    // The document's first (and only) view.
    if (auto* view = dynamic_cast<CVu*>(doc.GetFirstView()))
        view->OnAppended(rows);
}

void CScreenHost::Updated(CDoc& doc, DocUpdate update, int rowsBefore)
{
    // Views of other classes are passed over.
    for (CView* view : doc.GetViews())
        if (auto* vu = dynamic_cast<CVu*>(view))
            vu->OnUpdate(update, rowsBefore);
}

}  // namespace

CDocHost& ScreenHost()
{
    // Made at the first call and shared by all callers, so the stop count and flag are common to
    // every document using it.
    static CScreenHost host;
    return host;
}
