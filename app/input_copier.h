// The process that copies a window's standard input into its spool.
//
// It is forked from the window's process and does nothing but read the
// input and write the spool (document/input_copy.h), so the writer of the
// input goes at the speed of the page cache whatever the user-interface
// thread is doing (a search, a modal box), and that thread never waits for
// the writer. It tells the window what happens through a pipe of its own:
// a first write that failed, and the end of the input; the window takes the
// news on its event loop.
//
// It ends with its input, or when the window ends it (closing the window,
// another file opened in it): the writer then sees a closed pipe, as with
// any reader that goes away. It also ends when the window's process dies
// (the parent-death signal), leaving the spool to the next window's sweep.
#pragma once

#include <sys/types.h>

#include <QObject>
#include <QSocketNotifier>

#include <cstdint>
#include <functional>
#include <memory>

class CInputCopier : public QObject {
public:
    struct News {
        bool ended = false;    // the input has ended, or cannot be read
        int writeError = 0;    // errno of the first write that failed, 0 for none
        int readError = 0;     // errno of the read that ended the input, 0 at its end
        uint64_t copied = 0;   // bytes in the spool
        uint64_t lost = 0;     // bytes read but not written
        bool cut = false;      // the copier ended before the input did (it was killed)
    };

    explicit CInputCopier(std::function<void(const News&)> onNews);
    ~CInputCopier() override;

    // Starts the process reading input into out. The input is this
    // process's no longer: it is closed here (standard input becomes
    // /dev/null). False, with errno, when no process could be started.
    bool Start(int input, int out);
    // Ends the process, if it still runs.
    void Stop();
    bool IsRunning() const { return m_pid > 0; }

private:
    void TakeNews();
    void Reap();

    std::function<void(const News&)> m_onNews;
    pid_t m_pid = -1;
    bool m_bEnded = false;
    int m_newsFd = -1;
    std::unique_ptr<QSocketNotifier> m_pNotifier;
};
