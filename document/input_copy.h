// A stream (a pipe, a FIFO, a socket, a terminal) copied into a file exactly
// as it arrives, a block at a time: zabo-tail's loop, and the loop of the
// process that keeps a window's standard input in its spool file.
//
// After a write fails nothing more goes to the file, so the file keeps no
// gap; the rest of the input is still read and counted as lost, so that
// the program writing it is neither stopped nor killed for our failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

constexpr size_t kInputBlock = 1 << 20;

// A pipe on fd grows to one block: the program before us writes on while we
// write, with a wake-up a block instead of one every 64 KiB. Anything else
// on fd is left as it is.
void GrowPipeToBlock(int fd);

class CInputCopy {
public:
    // Reads in, writes to out; neither is closed here. The block is
    // allocated now, so that a forked process need not allocate.
    CInputCopy(int in, int out);
    ~CInputCopy();
    CInputCopy(const CInputCopy&) = delete;
    CInputCopy& operator=(const CInputCopy&) = delete;

    enum class Step {
        More,        // a block was read (or the read was interrupted): read again
        End,         // the input has ended
        ReadFailed,  // the input cannot be read (ReadError says why)
    };
    // Waits for input, reads what has come (up to a block) and writes it.
    // Only read, write, poll: safe in a process forked from a threaded one.
    Step Read();

    uint64_t Copied() const { return m_nCopied; }
    uint64_t Lost() const { return m_nLost; }
    // errno of the write that failed (ENOSPC for one that wrote nothing), 0 while none has.
    int WriteError() const { return m_nWriteError; }
    int ReadError() const { return m_nReadError; }

private:
    int m_in, m_out;
    std::unique_ptr<char[]> m_block;
    uint64_t m_nCopied = 0, m_nLost = 0;
    int m_nWriteError = 0, m_nReadError = 0;
};
