// The text of a compressed file as a source of the document's bytes, and
// the one way a path is opened for viewing: a plain file is read as it is,
// a compressed one (compress/format.h decides, from its bytes, never from
// its name) is decompressed once by its pass and read from then on from the
// checkpoints the pass recorded.
//
// A compressed source cannot be mapped: every read decompresses (or copies
// from its reader's ring of recent text). Each clone has a decoder and a
// descriptor of its own and shares the checkpoints, so readers on several
// threads need no lock. The cache file the pass may have made goes with the
// last reader of its checkpoints.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "compress/checkpoints.h"
#include "compress/decompress_pass.h"
#include "compress/format.h"
#include "document/file_reader.h"

class CompressedReader;

class CCompressedSource : public CFileReader {
public:
    // Takes fd, the compressed file the pass read (closed with the reader);
    // table: the checkpoints of its text.
    CCompressedSource(std::shared_ptr<const CheckpointTable> table, int fd);
    ~CCompressedSource() override;
    CCompressedSource(const CCompressedSource&) = delete;
    CCompressedSource& operator=(const CCompressedSource&) = delete;

    int64_t Read(char* out, int64_t offset, int64_t n) override;
    std::unique_ptr<CFileReader> Clone() const override;
    int MappableFd(int64_t, int64_t) override { return -1; }

    // Bytes of text the pass gave (up to a fault, if it met one).
    int64_t Size() const;
    Compression Format() const;
    const std::shared_ptr<const CheckpointTable>& Table() const { return m_table; }

private:
    const std::shared_ptr<const CheckpointTable> m_table;
    const int m_fd;
    const std::unique_ptr<CompressedReader> m_reader;
};

// The first chunk of a compressed file's text, what can be read of it while
// its pass runs: reads past it give what it holds.
class CTextHead : public CFileReader {
public:
    explicit CTextHead(std::string text) : m_text(std::make_shared<const std::string>(std::move(text))) {}
    int64_t Read(char* out, int64_t offset, int64_t n) override;
    std::unique_ptr<CFileReader> Clone() const override { return std::make_unique<CTextHead>(*this); }
    int MappableFd(int64_t, int64_t) override { return -1; }

private:
    std::shared_ptr<const std::string> m_text;
};

// A file opened for viewing.
struct ViewedFile {
    // Its text: a CFdReader for a plain file, a CCompressedSource for a
    // compressed one; null when it could not be opened or read, or the pass
    // was cancelled.
    std::unique_ptr<CFileReader> reader;
    Compression format = Compression::None;
    // Bytes of text: the plain file's size when opened, or what the pass gave.
    int64_t size = 0;
    // What to tell the user, empty when nothing went wrong: why the file
    // could not be opened, or where its compressed data broke off (the text
    // up to there is still read, the reader is there).
    std::string message;
    bool cancelled = false;
};

// Opens path read-only (a regular file only). A compressed file's pass runs
// before this returns, decoding on a thread of its own where there are two
// cores; sink, when given, gets its text as it comes (on the calling
// thread), so that the caller indexes it without reading it again; a plain
// file's text is not read here. cancel stops the pass between chunks.
ViewedFile OpenForViewing(const std::string& path, const ChunkSink& sink = {},
                          const std::atomic<bool>* cancel = nullptr, const PassOptions& options = {});
// The same for the file open as fd, which it takes (closed with the reader,
// or at once when there is none).
ViewedFile ViewFd(int fd, const ChunkSink& sink = {}, const std::atomic<bool>* cancel = nullptr,
                  const PassOptions& options = {});
