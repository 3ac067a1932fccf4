// A document host that records what the document tells, in order, instead
// of showing it: the document's tests compare these records. Waiting runs
// the event loop (the index built off the thread comes through it), so a
// test needs a QCoreApplication at most (CoreApp below).
#pragma once

#include <QCoreApplication>

#include <functional>
#include <string>
#include <vector>

#include "document/doc.h"

inline void CoreApp()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "zabo-test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

class RecordingDocHost : public CDocHost {
public:
    struct AppendRecord {
        int count;
        AutoScroll autoScroll;
        std::vector<std::string> texts;  // the new rows, read while the call runs (readRows)
    };
    struct UpdateRecord {
        DocUpdate update;
        int rowsBefore;
    };

    void Error(const std::string& text) override
    {
        Log(errors, "error", text);
        if (onError)
            onError(text);
    }
    void Progress(const std::string& text) override { Log(progress, "progress", text); }
    void ProgressTip(const std::string& text) override { Log(tips, "tip", text); }
    void Notice(const std::string& text) override { Log(notices, "notice", text); }
    void BeginWait() override
    {
        ++waits;
        ++waiting;
    }
    void EndWait() override { --waiting; }
    void Pump(int) override
    {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
    }
    void WaitUntil(const std::function<bool()>& done, bool) override
    {
        while (!done() && !StopAsked())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    void AllowStop(bool allow) override
    {
        stoppable += allow ? 1 : -1;
        if (!stoppable)
            stopped = false;
    }
    // Asks stop, once it says so, while a step may be stopped.
    bool StopAsked() override
    {
        if (stoppable && !stopped && stop)
            stopped = stop();
        return stoppable && stopped;
    }
    void Appended(CDoc& doc, const AppendedRows& rows) override
    {
        AppendRecord a{rows.count, rows.autoScroll, {}};
        char buf[kLineBuffer];
        for (int i = doc.m_nLines - rows.count; readRows && i < doc.m_nLines; ++i) {
            doc.ReadLine(buf, Row(i));
            a.texts.emplace_back(buf);
        }
        appended.push_back(a);
        events.push_back("appended " + std::to_string(rows.count));
    }
    void Updated(CDoc& doc, DocUpdate update, int rowsBefore) override
    {
        // As a view's repaint does.
        char buf[kLineBuffer];
        if (readRows)
            doc.ReadLine(buf, Row(0));
        updates.push_back({update, rowsBefore});
        events.push_back("update " + std::to_string(static_cast<int>(update)));
    }

    // Whether the notices of the views read rows as a view does.
    bool readRows = false;
    // Runs while an error is shown, as what the box's own loop lets through.
    std::function<void(const std::string&)> onError;
    // Whether the user asks to stop now, while a step may be stopped.
    std::function<bool()> stop;
    int stoppable = 0;     // AllowStop(true) calls not yet ended
    bool stopped = false;  // stop said so
    std::vector<std::string> errors, progress, tips, notices;
    std::vector<AppendRecord> appended;
    std::vector<UpdateRecord> updates;
    std::vector<std::string> events;  // all of the above, in order
    int waits = 0;    // BeginWait calls
    int waiting = 0;  // BeginWait calls not yet ended

private:
    void Log(std::vector<std::string>& into, const char* what, const std::string& text)
    {
        into.push_back(text);
        events.push_back(std::string(what) + " " + text);
    }
};
