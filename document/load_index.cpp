// Loading a file into the index: one sequential pass over the file recording
// where every row starts, or the same entries from line ends found by several
// threads, built off this thread (document/index_builder.h) and taken in
// batches.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "document/doc.h"
#include "document/eol_scan.h"
#include "document/file_reader.h"
#include "document/line_cut.h"
#include "document/page_mapping.h"
#include "document/row_feed.h"
#include "compress/format.h"
#include "posix/usable_cores.h"
#include "text/codepage.h"
#include "text/detect_encoding.h"
#include "platform/errno_text.h"
#include "platform/profile.h"

namespace {

constexpr size_t kReadChunk = 1 << 20;
constexpr int kProgressStep = 10000;
// More threads than this only wait for the memory.
constexpr int kMaxIndexThreads = 8;

}  // namespace

int64_t SizeOfText(int fd, int64_t reported)
{
    char byte;
    if (reported > 0 || ::pread(fd, &byte, 1, 0) != 1)
        return reported;
    // A file written to since its size was taken says so now.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0)
        return st.st_size;
    return -1;
}

void CDoc::SetIndexThreads(int threads, int64_t pieceBytes)
{
    m_nIndexThreads = threads;
    m_nIndexPieceBytes = pieceBytes;
}

void CDoc::Serialize(CArchive& ar)
{
    // The framework opened the file read-only; Linux has no share mode that
    // would keep other writers out while we read.
    // Each file opens with the last choice made, whichever document it was made for.
    const int choice = GetProfileInt(Settings::Encoding);
    m_encodingChoice = choice == 1 || choice == 2 ? static_cast<EncodingChoice>(choice) : EncodingChoice::Auto;
    m_detected = Encoding::Cp932;
    // A rotated set is indexed through its text, the live file's
    // descriptor held for the follow; any other file is no set.
    m_pSet = std::move(m_pSetToIndex);
    const int64_t size = SizeOfText(ar.m_fd, ar.m_nSize);
    if (size != 0)
        m_host.Pump(128);
    // The path is still the previous file's: until the index is whole, or the
    // build is started, nothing (the reset's repaint, the messages of the
    // build and whatever they let through) reads or appends, or the stream
    // would be opened on the previous file again.
    m_bIndexing = true;
    ResetIndex();
    m_compression = Compression::None;
    ApplyEncoding();
    // The index builder's descriptor stays with the follow, which reads what
    // is added later from the very file indexed now. A file without a size
    // is read to its end once: its size never tells of a change.
    if (size < 0)
        m_follow.Stop();
    else
        m_follow.Adopt(::fcntl(ar.m_fd, F_DUPFD_CLOEXEC, 0));
    if (size == 0) {
        m_bIndexing = false;
        return;
    }
    // A compressed file is indexed off this thread, as its pass decompresses
    // it. A set's descriptor is its live file's, read as it is.
    if (const Compression format = size > 0 && !m_pSet ? DetectCompression(ar.m_fd) : Compression::None;
        format != Compression::None) {
        const bool started = GrowIndex() && StartCompressedIndex(ar.m_fd, format);
        m_bIndexing = false;
        if (!started) {
            ResetIndex();
            ar.m_bFailed = true;
        }
        return;
    }
    int threads = m_nIndexThreads;
    if (threads == 0)
        threads = std::clamp(UsableCores(), 1, kMaxIndexThreads);
    // A compressed part is read in order best: the pieces one after another.
    if (m_pSet && m_pSet->HasCompressedParts())
        threads = 1;
    // A file of more than one piece is indexed off this thread, even on one
    // core, so that its first page shows at once and the window stays live.
    if (size > m_nIndexPieceBytes) {
        const bool started = GrowIndex() && StartIndexInPieces(ar.m_fd, size, threads);
        m_bIndexing = false;
        if (!started) {
            ResetIndex();
            ar.m_bFailed = true;
        }
        // No message is pumped before the path is the new file's: the rows
        // come in once it is.
        return;
    }
    CHostWait wait(m_host);
    const bool built = GrowIndex() && BuildIndex(ar.m_fd);
    m_bIndexing = false;
    if (!built) {
        ResetIndex();
        ar.m_bFailed = true;
        return;
    }
    ShowCount();
}

void CDoc::SetIndexBatchRows(int first, int later)
{
    m_nFirstBatchRows = first;
    m_nBatchRows = later;
}

size_t CDoc::ExamineStart(const char* p, size_t n, char* eol)
{
    // A file with CR but no LF in its first chunk has CR line ends.
    if (!std::memchr(p, '\n', n) && std::memchr(p, '\r', n))
        *eol = '\r';
    m_bCrLineEnds = *eol == '\r';
    m_detected = DetectEncoding(p, static_cast<int>(n), &m_bBom);
    ApplyEncoding();
    if (!m_bBom || m_encoding != Encoding::Utf8)
        return 0;
    m_index.SetFirst(kUtf8BomLength);  // the mark is not text
    return kUtf8BomLength;
}

bool CDoc::BuildIndex(int fd, int64_t from, int64_t to)
{
    const std::unique_ptr<CFileReader> reader = TextReader(fd);
    if (!reader) {
        Error("ファイルを読めません。\n%s", ErrnoText(errno).c_str());
        return false;
    }
    // Reads land on an aligned chunk (copies into unaligned memory are several
    // times slower); the unfinished line moves into the room just before it.
    const PageMapping room(kLineBuffer + kReadChunk);
    char* const buf = room.Data();
    if (!buf) {
        Error("メモリが足りません");
        return false;
    }
    reader->ReadsInOrder();
    CLineIndex::Run rows(m_index, kProgressStep, [this](int) { ShowCount(); });
    // Lines after from continue the file's line ends as found at its start;
    // from the start, the first chunk decides them afresh.
    bool first = from == 0;
    CRowFeed feed(rows, buf, from, !first && m_bCrLineEnds ? '\r' : '\n', m_encoding);
    bool ok = true;
    while (ok) {
        const int64_t offset = feed.RoomOffset();
        const int64_t got = reader->Read(feed.Room(), offset, std::min<int64_t>(kReadChunk, to - offset));
        if (got < 0) {
            Error("ファイルを読めません。\n%s", ErrnoText(errno).c_str());
            break;
        }
        if (got == 0)
            break;
        if (first) {
            first = false;
            char eol = '\n';
            const size_t textStart = ExamineStart(feed.Room(), got, &eol);
            feed.Decide(eol, m_encoding, textStart);
        }
        ok = feed.Take(static_cast<size_t>(got));
    }
    if (ok)
        ok = feed.Finish();
    m_nIndexedEnd = feed.End();
    if (!ok)
        Error("メモリが足りません");  // the index could not grow
    return ok;
}

bool CDoc::StartIndexInPieces(int fd, int64_t size, int threads)
{
    std::shared_ptr<CFileReader> reader = TextReader(fd);
    if (!reader) {
        Error("ファイルを読めません。\n%s", ErrnoText(errno).c_str());
        return false;
    }
    // The first chunk decides the line ends and the encoding before any piece
    // is read; its room is given back before the build needs more.
    char eol = '\n';
    int64_t start = 0;
    {
        const PageMapping buf(kReadChunk);
        if (!buf.Data()) {
            Error("メモリが足りません");
            return false;
        }
        const int64_t got = reader->Read(buf.Data(), 0, kReadChunk);
        if (got <= 0) {
            if (got < 0)
                Error("ファイルを読めません。\n%s", ErrnoText(errno).c_str());
            return true;
        }
        start = ExamineStart(buf.Data(), got, &eol);
    }
    m_nBuildSize = size;
    m_nIndexedEnd = start;
    if (m_builder.Start({std::move(reader), size, eol, m_encoding, start, m_nIndexPieceBytes, threads,
                         m_nFirstBatchRows, m_nBatchRows}))
        return true;
    // No thread to spare: the one pass, here.
    const bool built = BuildIndex(fd);
    if (built)
        ShowCount();
    return built;
}

bool CDoc::AppendBatch(const IndexBatch& batch)
{
    if (m_index.AppendBatch(batch))
        return true;
    Error("メモリが足りません");
    return false;
}

void CDoc::TakeIndexBatch(IndexBatch& batch)
{
    if (batch.end == IndexBatch::End::More && batch.rows == 0 && batch.heldLines > 0) {
        m_host.Progress(std::to_string(CountLines() + batch.heldLines));
        return;
    }
    if (batch.text)
        TakeCompressedText(batch);
    const int before = m_nLines;
    bool ok = batch.end != IndexBatch::End::NoMemory && AppendBatch(batch);
    if (batch.end == IndexBatch::End::NoMemory)
        Error("メモリが足りません");
    if (ok && batch.end == IndexBatch::End::NoRoom) {
        // No room for the pieces, and so none taken: one pass needs less.
        CHostWait wait(m_host);
        m_bIndexing = true;
        ok = BuildIndex(m_follow.Fd());
        m_bIndexing = false;
    }
    if (!ok) {
        // As a failed open: no index, and no file.
        m_follow.Stop();
        ResetIndex();
        SetPathName("");
        return;
    }
    if (batch.end == IndexBatch::End::Done)
        m_nIndexedEnd = batch.indexedEnd;
    else if (batch.end == IndexBatch::End::More)
        m_nIndexedEnd = LineOffset(EndRow());
    if (batch.readError)
        Error("ファイルを読めません。");
    FindStampFormat();
    const bool done = batch.end != IndexBatch::End::More;
    // A compressed file's text has no size until its pass is done.
    if (done || m_compression != Compression::None)
        ShowCount();
    else
        m_host.Progress(std::to_string(CountLines()) + " "
                        + std::to_string(static_cast<int>(m_nIndexedEnd * 100 / std::max<int64_t>(m_nBuildSize, 1))) + "%");
    if (m_nLines > before)
        m_host.Appended(*this, {m_nLines - before, AutoScroll::Off});
    // A compressed file without text is an empty file: no index.
    if (done && m_compression != Compression::None && m_nLines == 0)
        m_index.Clear();
    if (!batch.fault.empty())
        m_host.Error(batch.fault);
    if (done)
        IndexComplete();
}

void CDoc::IndexComplete()
{
    if (!FollowsGrowth(m_compression))
        return;
    // Following begins where the build ended.
    m_follow.Watch(GetPathName());
    OnFileChanged();
}

bool CDoc::WaitForIndex(bool input)
{
    if (IsIndexing()) {
        CHostWait wait(m_host);
        m_host.WaitUntil([this] { return !IsIndexing(); }, input);
    }
    return !IsIndexing();
}
