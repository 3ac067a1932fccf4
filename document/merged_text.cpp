/*
 * Serves byte ranges of the merged text by walking its rows and gathering each one's bytes from
 * the file it came from. Read turns the offset into a row, then asks ReadFile for that row's share
 * and the following ones until n bytes are done or the rows end. Clones share the constant
 * snapshot, but readers and buffers change with each read, so two threads must not use one object.
 */
#include "document/merged_text.h"

#include <algorithm>
#include <cstring>

#include "document/line_index.h"

namespace {

constexpr int64_t kFileBuffer = 64 * 1024;

}  // namespace

CMergedText::CMergedText(std::shared_ptr<const MergedSnapshot> snapshot, std::vector<std::unique_ptr<CFileReader>> readers)
    : m_snapshot(std::move(snapshot)), m_readers(std::move(readers)), m_buffers(m_readers.size())
{
}

CMergedText::~CMergedText() = default;

// The clone starts with empty buffers; a single reader that cannot be cloned makes the whole
// result null.
std::unique_ptr<CFileReader> CMergedText::Clone() const
{
    std::vector<std::unique_ptr<CFileReader>> readers;
    for (const std::unique_ptr<CFileReader>& reader : m_readers) {
        readers.push_back(reader->Clone());
        if (!readers.back())
            return nullptr;
    }
    return std::make_unique<CMergedText>(m_snapshot, std::move(readers));
}

int64_t CMergedText::ReadFile(int file, char* out, int64_t offset, int64_t n)
{
    Buffer& buffer = m_buffers[file];
    if (n >= kFileBuffer)
        return m_readers[file]->Read(out, offset, n);
    if (offset < buffer.start || offset + n > buffer.start + buffer.held) {
        if (!buffer.data)
            buffer.data = std::make_unique<char[]>(kFileBuffer);
        const int64_t got = m_readers[file]->Read(buffer.data.get(), offset, kFileBuffer);
        if (got < 0) {
            // The failed read may have overwritten the block, so its old range must not match
            // again.
            buffer.held = 0;
            return -1;
        }
        buffer.start = offset;
        buffer.held = got;
    }
    // Short where the file ends early: with 10 bytes held from offset and n of 50, take is 10.
    const int64_t take = std::clamp<int64_t>(buffer.start + buffer.held - offset, 0, n);
    std::memcpy(out, buffer.data.get() + (offset - buffer.start), take);
    return take;
}

int64_t CMergedText::Read(char* out, int64_t offset, int64_t n)
{
    const MergedSnapshot& s = *m_snapshot;
    if (s.rows == 0 || n <= 0)
        return 0;
    const int64_t end = s.merged->Offset(Row(s.rows));
    if (offset >= end)
        return 0;
    Row row = s.merged->RowAt(offset, Row(0), Row(s.rows));
    int64_t done = 0;
    int64_t rowStart = s.merged->Offset(row);
    while (done < n && row < Row(s.rows)) {
        const int64_t rowEnd = s.merged->Offset(row + 1);
        const MergedRow from = s.map.At(row);
        // Nonzero only in the first row: with a row from 100 to 150 and offset 120, skip is 20 and
        // take at most 30.
        const int64_t skip = offset + done - rowStart;
        const int64_t take = std::min(n - done, rowEnd - rowStart - skip);
        const int64_t got = ReadFile(from.file, out + done, s.files[from.file]->Offset(from.row) + skip, take);
        if (got < 0)
            return -1;
        // A file cut shorter under us: its rows read as blanks, and still
        // end where the index has them end, until the merge is made again.
        if (got < take) {
            std::memset(out + done + got, ' ', take - got);
            if (skip + take == rowEnd - rowStart)
                out[done + take - 1] = '\n';
        }
        done += take;
        ++row;
        rowStart = rowEnd;
    }
    return done;
}
