#include "view/screen_host.h"

#include <QCoreApplication>

#include "document/doc.h"
#include "platform/messages.h"
#include "view/vu.h"

namespace {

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
    void Appended(CDoc& doc, const AppendedRows& rows) override;
    void Updated(CDoc& doc, DocUpdate update, int rowsBefore) override;
};

void CScreenHost::Error(const std::string& text) { ErrorBox("%s", text.c_str()); }

void CScreenHost::Progress(const std::string& text) { StatusPrintf(kCountPane, "%s", text.c_str()); }

void CScreenHost::ProgressTip(const std::string& text) { StatusSetTip(kCountPane, text.c_str()); }

void CScreenHost::Notice(const std::string& text) { StatusNotice(text.c_str()); }

void CScreenHost::BeginWait() { BeginWaitCursor(); }

void CScreenHost::EndWait() { EndWaitCursor(); }

void CScreenHost::Pump(int budget) { PumpMessages(budget); }

void CScreenHost::WaitUntil(const std::function<bool()>& done, bool input)
{
    const QEventLoop::ProcessEventsFlags flags =
        input ? QEventLoop::WaitForMoreEvents : QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeUserInputEvents;
    while (!done() && !AfxQuitPosted())
        QCoreApplication::processEvents(flags);
}

void CScreenHost::Appended(CDoc& doc, const AppendedRows& rows)
{
    // The document's first (and only) view.
    if (auto* view = dynamic_cast<CVu*>(doc.GetFirstView()))
        view->OnAppended(rows);
}

void CScreenHost::Updated(CDoc& doc, DocUpdate update, int rowsBefore)
{
    for (CView* view : doc.GetViews())
        if (auto* vu = dynamic_cast<CVu*>(view))
            vu->OnUpdate(update, rowsBefore);
}

}  // namespace

CDocHost& ScreenHost()
{
    static CScreenHost host;
    return host;
}
