// Where every reader of the file's text gets its bytes: the line reader, the
// index build, the search's blocks and the match list. A reader belongs to
// one thread at a time; Clone gives another for another thread, reading the
// same text. Offsets are 64 bits. Whether the bytes may be read through a
// mapping instead is a property of the source: a file's may, a text that is
// no file's bytes (one decompressed from checkpoints, or several files read
// as one) may not, and such a source stands behind this interface alone.
#pragma once

#include <cstdint>
#include <memory>

class CFileReader {
public:
    virtual ~CFileReader() = default;

    // Up to n bytes of the text from offset into out, fewer only where the
    // text ends; -1 when it cannot be read (errno says why).
    virtual int64_t Read(char* out, int64_t offset, int64_t n) = 0;
    // Another reader of the same text, for another thread; null when there
    // is none to be had (no descriptor left).
    virtual std::unique_ptr<CFileReader> Clone() const = 0;
    // A descriptor of a file that holds the bytes [from, to) of the text
    // byte for byte at the same offsets, to be mapped; -1 where they are to
    // be read with Read.
    virtual int MappableFd(int64_t from, int64_t to) = 0;
    // The reads that follow go through the text from its start in order:
    // what comes next may be read ahead.
    virtual void ReadsInOrder() {}
};

// A file's bytes through a descriptor of the reader's own, read with pread
// only (so a descriptor shared with another does not matter).
class CFdReader : public CFileReader {
public:
    // Takes fd, which it closes.
    explicit CFdReader(int fd) : m_fd(fd) {}
    ~CFdReader() override;
    CFdReader(const CFdReader&) = delete;
    CFdReader& operator=(const CFdReader&) = delete;

    // A reader of the very file held open as fd (never the file a path names
    // now, which may be another after a rotation): the file opened again
    // through /proc, so that the reader's read-ahead is its own, or else a
    // duplicate of fd; null when neither can be had.
    static std::unique_ptr<CFdReader> Of(int fd);

    int64_t Read(char* out, int64_t offset, int64_t n) override;
    std::unique_ptr<CFileReader> Clone() const override { return Of(m_fd); }
    int MappableFd(int64_t, int64_t) override { return m_fd; }
    void ReadsInOrder() override;
    int Fd() const { return m_fd; }

private:
    const int m_fd;
};
