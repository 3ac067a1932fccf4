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
// What each thread's blocks are written into, a mapping at a time.
constexpr size_t kArenaBytes = 4 << 20;

// The bytes of long lines read again, through a buffer that holds a run of
// the file at a time.
class BytesAgain {
public:
    BytesAgain(CFileReader& reader, char* buf, size_t bytes) : m_reader(reader), m_buf(buf), m_bytes(bytes) {}

    // The n bytes at offset, or nullptr where the file no longer has them.
    const char* At(int64_t offset, int64_t n)
    {
        if (offset < m_held || offset + n > m_heldEnd) {
            const int64_t read = m_reader.Read(m_buf, offset, m_bytes);
            m_held = offset;
            m_heldEnd = offset + std::max<int64_t>(read, 0);
            if (offset + n > m_heldEnd)
                return nullptr;
        }
        return m_buf + (offset - m_held);
    }

private:
    CFileReader& m_reader;
    char* const m_buf;
    const size_t m_bytes;
    int64_t m_held = 0, m_heldEnd = 0;  // the bytes m_buf holds
};

// The rows of a piece into blocks, on the thread that read it: a row after
// every line end, and where a line that began within the piece is too long
// for one row, the rows it is cut into, read again from the file and cut
// where the one pass cuts them. The piece's first line began before it: the
// builder's own thread cuts that one. Where a long line's bytes are gone
// when read again (the file was cut meanwhile) the piece ends before it.
void RowsOfPiece(const IndexRequest& request, CBlockArena& arena, LineEndPiece& piece, CFileReader& reader, char* buf,
                 size_t bytes)
{
    PieceRows& rows = piece.rows;
    rows.blocks.clear();
    rows.continuations.clear();
    rows.noMemory = false;
    CBlockWriter writer(arena, rows.blocks);
    BytesAgain again(reader, buf, bytes);
    auto bytesAt = [&](int64_t offset, int64_t n) { return again.At(offset, n); };
    auto add = [&](int64_t offset) {
        if (writer.Add(offset))
            return true;
        rows.noMemory = true;
        return false;
    };
    const uint32_t* starts = piece.starts.data();
    int64_t last = 0;  // the start of the last row
    // Rows after the line ends from .. to - 1, none of them long.
    auto shortLines = [&](size_t from, size_t to) {
        if (from == to)
            return true;
        if (!writer.AddLow(piece.begin, starts + from, to - from)) {
            rows.noMemory = true;
            return false;
        }
        last = NearPast(piece.begin, starts[to - 1]);
        return true;
    };
    // The line that starts at last and ends at line end k, cut into rows,
    // and the row after it.
    auto longLine = [&](size_t k) {
        const int64_t entry = NearPast(piece.begin, starts[k]);
        const int64_t at = entry - 1;  // the line-end byte
        const char* before = bytesAt(at - 1, 1);
        bool lost = !before;
        if (!lost) {
            const bool cr = request.eol == '\n' && *before == '\r';
            lost = !CutLongLine(
                request.encoding, &last, at - cr,
                [&](int64_t offset) {
                    const char* p = bytesAt(offset, kMaxLineText);
                    lost = !p;
                    return p;
                },
                [&](int64_t row) {
                    rows.continuations.push_back(static_cast<int>(writer.Entries()));
                    return add(row);
                });
        }
        if (lost && !rows.noMemory)
            piece.end = last;
        if (lost || rows.noMemory || !add(entry))
            return false;
        last = entry;
        return true;
    };
    size_t done = 0;
    bool whole = true;
    for (const uint32_t k : piece.longLines) {
        if (!shortLines(done, k) || !longLine(k)) {
            whole = false;
            break;
        }
        done = k + 1;
    }
    if (whole)
        shortLines(done, piece.starts.size());
    if (!writer.Flush())
        rows.noMemory = true;
    rows.rows = writer.Entries();
    rows.last = last;
}

// The rows of the whole file from the rows of its pieces: the same entries as
// the one pass. Where a piece's first line began in an earlier piece and is
// too long for one row, it is read again and cut where the one pass cuts it,
// which depends on where the line starts.
void Stitch(const IndexRequest& request, std::vector<CBlockArena>& threadArenas, BatchRows& rows,
            const std::function<bool()>& stale)
{
    CFileReader& reader = *request.reader;
    const char eol = request.eol;
    const PageMapping buf(kReadChunk);
    if (!buf.Data())
        throw std::bad_alloc();
    int64_t start = request.start;        // where the current line begins
    BytesAgain again(reader, buf.Data(), kReadChunk);
    auto bytesAt = [&](int64_t offset, int64_t n) { return again.At(offset, n); };
    bool go = true, lost = false;  // lost: a long line's bytes were gone when read again
    bool noMemory = false;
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
    int64_t end = 0;  // the bytes read
    int error = 0;
    const PieceWork work = [&](LineEndPiece& piece, CFileReader& own, char* b, size_t n, int thread) {
        RowsOfPiece(request, threadArenas[thread], piece, own, b, n);
    };
    const bool found = FindLineEnds(reader, request.size, eol, request.pieceBytes, request.threads,
                                    [&](const LineEndPiece& piece) {
        if (stale())
            return go = false;
        if (piece.rows.noMemory) {
            noMemory = true;
            return go = false;
        }
        if (piece.rows.rows > 0) {
            // The piece's first line began before it, where the rows so far end.
            const int64_t at = NearPast(piece.begin, piece.starts[0]) - 1;
            if (at - start > kMaxLineText) {
                const char* before = bytesAt(start, std::min<int64_t>(at - start, kReadChunk)) ? bytesAt(at - 1, 1) : nullptr;
                if (!before) {
                    lost = true;
                    return go = false;
                }
                if (!cut(at - (eol == '\n' && *before == '\r')))
                    return false;
            }
            if (!(go = rows.Rows(piece.rows)))
                return false;
            start = piece.rows.last;
        }
        end = piece.end;
        error = piece.error;
        return true;
    }, work);
    if (noMemory || rows.NoRoom())
        throw std::bad_alloc();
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
    try {
        // The blocks of every thread and of this one go into one store,
        // which the index keeps once it takes them.
        const auto store = std::make_shared<CBlockStore>();
        std::vector<CBlockArena> arenas(std::max(request.threads, 1) + 1, CBlockArena(store, kArenaBytes));
        BatchRows rows(generation, request.firstBatchRows, request.batchRows, arenas.back(), [&](IndexBatch& batch) {
            m_handOver.Put(generation, std::move(batch), kHeldBatches);
            return !stale();
        });
        Stitch(request, arenas, rows, stale);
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
