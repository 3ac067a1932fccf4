/*
 * Gives a document a host that needs no window: one stateless object, shared by whoever asks for
 * it.
 */
#include "document/doc_host.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

class CUnattendedHost final : public CDocHost {
public:
    void Error(const std::string& text) override { std::fprintf(stderr, "zabo: %s\n", text.c_str()); }
    void Progress(const std::string&) override {}
    void ProgressTip(const std::string&) override {}
    void Notice(const std::string&) override {}
    void BeginWait() override {}
    void EndWait() override {}
    void Pump(int) override {}
    void WaitUntil(const std::function<bool()>& done, bool) override
    {
        // Tested before the first wait, so a condition already met returns at once; otherwise each
        // pass sleeps until an event arrives, and done() is looked at again only then.
        while (!done())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    void AllowStop(bool) override {}
    bool StopAsked() override { return false; }
    void Appended(CDoc&, const AppendedRows&) override {}
    void Updated(CDoc&, DocUpdate, int) override {}
};

}  // namespace

CDocHost& UnattendedHost()
{
    // Built at the first call and kept until the program exits, so the reference stays valid for
    // documents that hold it.
    static CUnattendedHost host;
    return host;
}
