// A compressed file as the document: its text indexed as its one pass
// decompresses it (document/pass_index.cpp), then read from the pass's
// checkpoints (document/compressed_source.h). What another program adds to
// it is not followed: the text of a growing compressed file is not its old
// text plus more.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "compress/decompress_pass.h"
#include "document/compressed_source.h"
#include "document/doc.h"
#include "platform/errno_text.h"

bool CDoc::StartCompressedIndex(int fd, Compression format)
{
    // The first chunk, on this thread: decoding a MiB takes milliseconds.
    PassOptions first;
    first.decodeAhead = false;
    std::string head;
    DecompressPass(fd, format, [&](const char* text, size_t size) {
        head.assign(text, size);
        return false;
    }, nullptr, first);
    m_compression = format;
    char eol = '\n';
    int64_t start = 0;
    if (!head.empty())
        start = static_cast<int64_t>(ExamineStart(head.data(), head.size(), &eol));
    ShowFileTip();
    m_pText = std::make_shared<CTextHead>(std::move(head));
    m_nIndexedEnd = start;
    m_nBuildSize = 0;
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) {
        Error("ファイルを読めません。\n%s", ErrnoText(errno).c_str());
        return false;
    }
    if (m_builder.StartPass({own, eol, m_encoding, start, PassOptions{}}))
        return true;
    Error("メモリが足りません");
    return false;
}

void CDoc::TakeCompressedText(IndexBatch& batch)
{
    m_pText = std::move(batch.text);
    // What the first chunk's stream read goes; the whole text reads the same there.
    CloseStream();
}

std::string CDoc::TitleNote() const
{
    if (m_compression == Compression::None)
        return {};
    return std::string(" (") + CompressionName(m_compression) + " 圧縮)";
}
