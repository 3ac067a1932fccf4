#include "document/index_builder.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <system_error>

#include "document/file_reader.h"
#include "document/line_cut.h"
#include "document/line_text.h"
#include "document/line_ends.h"
#include "document/offset_steps.h"
#include "document/page_mapping.h"
#include "text/codepage.h"

namespace {

constexpr size_t kReadChunk = 1 << 20;
constexpr size_t kHeldBatches = 2;

// The rows of the whole file from the line ends FindLineEnds finds: the same
// entries as the one pass. Lines too long for one row are read again and cut
// where the one pass cuts them, which depends on where the line starts.
void Stitch(const IndexRequest& request, BatchRows& rows, const std::function<bool()>& stale)
{
    CFileReader& reader = *request.reader;
    const char eol = request.eol;
    const PageMapping buf(kReadChunk);
    if (!buf.Data())
        throw std::bad_alloc();
    int64_t start = request.start;        // where the current line begins
    int64_t held = 0, heldEnd = 0;        // the bytes buf holds
    // The n bytes at offset, or nullptr where the file no longer has them.
    auto bytesAt = [&](int64_t offset, int64_t n) -> const char* {
        if (offset < held || offset + n > heldEnd) {
            const int64_t read = reader.Read(buf.Data(), offset, kReadChunk);
            held = offset;
            heldEnd = offset + std::max<int64_t>(read, 0);
            if (offset + n > heldEnd)
                return nullptr;
        }
        return buf.Data() + (offset - held);
    };
    bool go = true, lost = false;  // lost: a long line's bytes were gone when read again
    // Cuts the line at start while more than one row's text is left of it.
    auto cut = [&](int64_t textEnd) {
        if (!go)
            return false;
        auto bytes = [&](int64_t offset) {
            const char* p = bytesAt(offset, kMaxLineText);
            lost = !p;
            return p;
        };
        return CutLongLine(request.encoding, &start, textEnd, bytes, [&](int64_t row) { return go = rows.Piece(row); });
    };
    // The line from start to the line-end byte at, cut into rows, and the row after it.
    auto longLine = [&](int64_t at) {
        // Read from the line's start, its last byte with the rest.
        const char* before = bytesAt(start, std::min<int64_t>(at - start, kReadChunk)) ? bytesAt(at - 1, 1) : nullptr;
        if (!before) {
            lost = true;
            return false;
        }
        if (!cut(at - (eol == '\n' && *before == '\r')))
            return false;
        start = at + 1;
        return go = rows.Line(start);
    };
    int64_t end = 0;  // the bytes read
    int error = 0;
    const bool found = FindLineEnds(reader, request.size, eol, request.pieceBytes, request.threads,
                                    [&](const LineEndPiece& piece) {
        if (stale())
            return go = false;
        const uint32_t* starts = piece.starts.data();
        auto lineEnd = [&](size_t k) {
            return NearPast(piece.begin, starts[k]) - 1;
        };
        // Rows after the line ends k, from <= k < to, none of them long.
        auto shortLines = [&](size_t from, size_t to) {
            if (from == to)
                return true;
            start = lineEnd(to - 1) + 1;
            return go = rows.Starts(piece.begin, starts + from, to - from);
        };
        size_t done = 0;
        // The piece's first line began before it, where the rows so far end.
        if (!piece.starts.empty() && lineEnd(0) - start > kMaxLineText) {
            if (!longLine(lineEnd(0)))
                return false;
            done = 1;
        }
        for (const size_t k : piece.longLines) {
            if (!shortLines(done, k) || !longLine(lineEnd(k)))
                return false;
            done = k + 1;
        }
        if (!shortLines(done, piece.starts.size()))
            return false;
        end = piece.end;
        error = piece.error;
        return true;
    });
    if (!found) {
        rows.Finish(IndexBatch::End::NoRoom, 0, false);
        return;
    }
    if (!go && !lost)
        return;  // cancelled
    // The last line has no line end; its end entry lies two bytes past the
    // file's end, where a CR LF would put it.
    if (!lost && cut(end)) {
        if (end > start && !rows.Line(end + 2))
            return;
        rows.Finish(IndexBatch::End::Done, end, error != 0);
        return;
    }
    if (!lost)
        return;  // cancelled
    // The file was cut while it was read: it ends, as far as the index knows,
    // where the rows so far end.
    rows.Finish(IndexBatch::End::Done, start, error != 0);
}

}  // namespace

CIndexBuilder::CIndexBuilder(std::function<void(IndexBatch&)> take) : m_take(std::move(take)) {}

CIndexBuilder::~CIndexBuilder() { Cancel(); }

bool CIndexBuilder::Start(const IndexRequest& request)
{
    return StartThread([this, request](int generation) { Run(request, generation); });
}

bool CIndexBuilder::StartThread(std::function<void(int generation)> run)
{
    Cancel();
    const int generation = m_handOver.Generation();
    try {
        m_thread = std::thread([run = std::move(run), generation] { run(generation); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void CIndexBuilder::PutNoMemory(int generation)
{
    IndexBatch failed;
    failed.generation = generation;
    failed.end = IndexBatch::End::NoMemory;
    m_handOver.Put(generation, std::move(failed));
}

void CIndexBuilder::Cancel()
{
    // A thread waiting for room sees the new generation, and puts no more.
    m_handOver.NewGeneration();
    if (m_thread.joinable())
        m_thread.join();
}

void CIndexBuilder::Run(IndexRequest request, int generation)
{
    auto stale = [&] { return !m_handOver.IsCurrent(generation); };
    BatchRows rows(generation, request.firstBatchRows, request.batchRows, [&](IndexBatch& batch) {
        m_handOver.Put(generation, std::move(batch), kHeldBatches);
        return !stale();
    });
    try {
        Stitch(request, rows, stale);
    } catch (const std::bad_alloc&) {
        PutNoMemory(generation);
    }
}

void CIndexBuilder::Take(IndexBatch& batch)
{
    // The last batch: the thread is done with it.
    if (batch.end != IndexBatch::End::More && m_thread.joinable())
        m_thread.join();
    m_take(batch);
}
