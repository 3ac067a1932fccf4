// The parts of a rotated log read as one text: each part's text in turn,
// oldest first, the live file last.
//
// A part boundary is a line boundary. A part that is no longer live has a
// fixed length, the text it held when it stopped being live; when that text
// does not end in LF, one LF of the set's own (a byte no file holds) follows
// it, so that its last line ends there and the next part begins a line of
// its own, whatever the line-end rule. The live part has no fixed length:
// reads past the earlier parts go on into it as far as its file goes.
//
// Every reader of one set (the document's, and the clones for other threads)
// shares one table of parts behind a mutex: a rotation makes the live part a
// fixed one and adds a new live part, or gives a part's text another file to
// be read from (its copy, when the live file was copied and cut), and every
// reader sees that at its next read. Nothing is ever taken out of the table,
// so the offsets of the text read so far never move. Each reader reads the
// parts through readers of its own, cloned when it first reads a part from
// the part's origin, which only clones and is never read from.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "document/file_reader.h"
#include "document/rotated_set.h"

struct SetPartInfo {
    std::string name;    // the file's name in the set's folder, as the listing last showed it
    int64_t start = 0;   // the offset in the set of the part's first byte
    int64_t length = -1; // the part's text; -1 for the live part
    bool lineEndAdded = false;
    bool compressed = false;
};

class CRotatedText : public CFileReader {
public:
    CRotatedText();

    // Adds a part after the last one, which is a fixed one by then: reader
    // reads its text, length bytes of it, or -1 for the live part. False
    // when the part's last byte cannot be read to decide its end.
    bool AddPart(std::string name, std::unique_ptr<CFileReader> reader, int64_t length, bool compressed = false);
    // Fixes the live part's length at length bytes of its text, with an LF
    // after it where its last byte is none. False when that byte cannot be read.
    bool FreezeLive(int64_t length);
    // Part part's text is read from reader from now on (the same bytes, in
    // another file).
    void ReplaceReader(size_t part, std::unique_ptr<CFileReader> reader);
    void Rename(size_t part, std::string name);

    size_t Parts() const;
    SetPartInfo Part(size_t part) const;
    // The part that holds the byte at offset (the live one past the others).
    size_t PartAt(int64_t offset) const;
    // Where the live part begins in the set.
    int64_t LiveStart() const;
    bool HasCompressedParts() const;

    int64_t Read(char* out, int64_t offset, int64_t n) override;
    std::unique_ptr<CFileReader> Clone() const override;
    // A part's descriptor only for the first part, whose bytes lie at the
    // set's offsets; every other range is copied.
    int MappableFd(int64_t from, int64_t to) override;
    void ReadsInOrder() override;

private:
    struct Entry {
        SetPartInfo info;
        std::shared_ptr<const CFileReader> origin;
    };
    struct Table {
        mutable std::mutex mutex;
        std::vector<Entry> parts;
    };
    struct Held {
        std::shared_ptr<const CFileReader> origin;
        std::unique_ptr<CFileReader> reader;
    };

    explicit CRotatedText(std::shared_ptr<Table> table) : m_table(std::move(table)) {}
    // This reader's own reader of part (of origin, as the table has it now).
    // Only this part's and the one read before it are kept: each holds a
    // descriptor, and a compressed part's a ring of its recent text.
    CFileReader* ReaderOf(size_t part, const std::shared_ptr<const CFileReader>& origin);
    static size_t PartAt(const std::vector<Entry>& parts, int64_t offset);

    std::shared_ptr<Table> m_table;
    std::vector<Held> m_held;
    size_t m_nLastPart = SIZE_MAX;  // the part read last
    bool m_bInOrder = false;
};

// A part opened for reading as the text it holds.
struct OpenedPart {
    std::unique_ptr<CFileReader> reader;  // null when it cannot be read
    int64_t length = 0;                   // of the text
    std::string why;                      // for the user: why it cannot be read, or where it breaks off
};

// A part of set opened as the text it holds: the file opened without
// following a link, only when it is still the file listed, and read as the
// text its bytes hold (a compressed one, whatever its name, after its
// decompression pass, which cancel stops). A compressed part that breaks off
// gives its reader of the text before the fault, and why.
OpenedPart OpenRotatedPart(const RotatedSet& set, const RotatedPart& part, const std::atomic<bool>* cancel = nullptr);
