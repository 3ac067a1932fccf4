// What the document needs of the program around it: someone to tell of
// errors, progress and notices, someone who waits (the wait cursor, the
// event loop while it waits for the index), and its views, which learn of
// new and re-read rows. The document itself knows no window: the program
// implements the host with its message boxes, status panes and cursor
// (view/screen_host.h); tests record what the document says.
#pragma once

#include <functional>
#include <string>

class CDoc;

// How the view follows rows that were added at the end.
enum class AutoScroll {
    Off,        // the rows are drawn where they fall; the view stays
    On,         // the view keeps the end in sight
    WhileAtEnd  // only while the caret is on the last line and it is in view
};

// Rows added at the end of the index: appended by a client, grown by the
// file another program writes, or a batch of the index being built.
struct AppendedRows {
    int count = 0;
    AutoScroll autoScroll = AutoScroll::Off;
};

// What changed in the whole document, for its views.
enum class DocUpdate {
    Reset,      // the index was dropped: a new file, or none; the view starts over
    Encoding,   // the same bytes are read in another encoding
    Reindexed,  // read again from its start (cut, replaced, rewritten): the view keeps its place
    RowsCut,    // the rows past the file's new end are gone; place and selection stay where they can
    StampFormat // the rows' time stamps are read in another format, or no longer
};

class CDocHost {
public:
    virtual ~CDocHost() = default;

    // An error, shown as a stop box; returns once the user has seen it.
    virtual void Error(const std::string& text) = 0;
    // The indexing count, shown at once (it changes inside long loops).
    virtual void Progress(const std::string& text) = 0;
    // What the count's place tells when asked (the text's encoding).
    virtual void ProgressTip(const std::string& text) = 0;
    // A notice that shows for a few seconds.
    virtual void Notice(const std::string& text) = 0;
    // The user waits from BeginWait to its EndWait; the pairs nest.
    virtual void BeginWait() = 0;
    virtual void EndWait() = 0;
    // Lets what is pending through, budget units of it, inside a long step.
    virtual void Pump(int budget) = 0;
    // Runs the event loop until done() holds or the program is quitting;
    // with input false, keys and clicks wait for afterwards.
    virtual void WaitUntil(const std::function<bool()>& done, bool input) = 0;
    // From AllowStop(true) to AllowStop(false) the user may stop what the
    // document does (Esc on the screen): the waits and the pumps meanwhile
    // let no other key or click through, and a wait ends once StopAsked.
    virtual void AllowStop(bool allow) = 0;
    virtual bool StopAsked() = 0;

    // The views of doc: rows were added at its end, or the whole changed;
    // rowsBefore is the row count before a Reindexed or RowsCut. Both arrive
    // while the document's call runs, before it returns.
    virtual void Appended(CDoc& doc, const AppendedRows& rows) = 0;
    virtual void Updated(CDoc& doc, DocUpdate update, int rowsBefore) = 0;
};

// The wait from construction to destruction.
class CHostWait {
public:
    explicit CHostWait(CDocHost& host) : m_host(host) { m_host.BeginWait(); }
    ~CHostWait() { m_host.EndWait(); }
    CHostWait(const CHostWait&) = delete;
    CHostWait& operator=(const CHostWait&) = delete;

private:
    CDocHost& m_host;
};

// A step the user may stop, from construction to destruction.
class CHostStoppable {
public:
    explicit CHostStoppable(CDocHost& host) : m_host(host) { m_host.AllowStop(true); }
    ~CHostStoppable() { m_host.AllowStop(false); }
    CHostStoppable(const CHostStoppable&) = delete;
    CHostStoppable& operator=(const CHostStoppable&) = delete;

private:
    CDocHost& m_host;
};

// The host of a document that nobody looks at (a tool, a benchmark): errors
// go to the standard error, the rest goes nowhere, and waiting runs the
// event loop, which brings the index built off the thread.
CDocHost& UnattendedHost();
