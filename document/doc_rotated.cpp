// A rotated log as the document: its parts read as one text
// (document/rotated_text.h), indexed as a file is, its live file followed,
// and the set moved on when the log is rotated.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTimer>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

#include "document/compressed_source.h"
#include "document/doc.h"

namespace {

const char* LeftOutText(LeftOutReason reason)
{
    switch (reason) {
    case LeftOutReason::Link: return "リンク";
    case LeftOutReason::NotRegular: return "通常のファイルではありません";
    case LeftOutReason::Unreadable: return "読めません";
    case LeftOutReason::SameText: return "同じ番号か日付の別のﾌｧｲﾙを読みます";
    case LeftOutReason::Missing: break;
    }
    return "ありません";
}

std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// More threads than this only wait for the memory.
constexpr unsigned kMaxPassThreads = 8;

// What is known of part's text. A compressed part shown already holds the
// text it held (its file is never written); one of a file not shown yet
// (compressed one rotation late) is read for its text.
PartText PartTextOf(const RotatedSet& set, const RotatedPart& part, const std::vector<PartText>& shown)
{
    PartText text = ReadPartText(set, part);
    if (part.compression == PartCompression::None)
        return text;
    for (const PartText& known : shown)
        if (known.dev == part.dev && known.ino == part.ino)
            return known;
    const OpenedPart opened = OpenRotatedPart(set, part);
    if (!opened.reader)
        return text;
    text.head.resize(static_cast<size_t>(std::min<int64_t>(opened.length, kPartHeadBytes)));
    const int64_t got = opened.reader->Read(text.head.data(), 0, static_cast<int64_t>(text.head.size()));
    text.head.resize(static_cast<size_t>(std::max<int64_t>(got, 0)));
    text.size = opened.length;
    return text;
}

}  // namespace

std::unique_ptr<CFileReader> CDoc::TextReader(int fd) const
{
    if (m_pSet)
        return m_pSet->Clone();
    return CFdReader::Of(fd);
}

std::string CDoc::PartHead(size_t part) const
{
    const SetPartInfo info = m_pSet->Part(part);
    std::string head(kPartHeadBytes, '\0');
    int64_t want = static_cast<int64_t>(kPartHeadBytes);
    if (info.length >= 0)
        want = std::min(want, info.length);
    const std::unique_ptr<CFileReader> reader = m_pSet->Clone();
    const int64_t got = reader ? reader->Read(head.data(), info.start, want) : -1;
    head.resize(static_cast<size_t>(std::max<int64_t>(got, 0)));
    return head;
}

std::string CDoc::PartNameOfRow(Row row) const
{
    if (!m_pSet || m_nLines == 0)
        return {};
    const Row last = EndRow() - 1;
    return m_pSet->Part(m_pSet->PartAt(LineOffset(row < last ? row : last))).name;
}

bool CDoc::OpenRotatedSet(const char* path)
{
    // The live file as the user named it, a link followed, as any file opened.
    struct stat st {};
    const int fd = OpenToRead(path, &st);
    if (fd < 0)
        return false;

    const std::string live = BaseName(path);
    const RotatedSet found = FindRotatedSet(path);
    auto set = std::make_shared<CRotatedText>();
    std::vector<PartText> texts;
    std::string leftOut;
    auto leaveOut = [&leftOut](const std::string& name, const std::string& why) {
        leftOut += (leftOut.empty() ? "" : ", ") + name + " (" + why + ")";
    };
    for (const LeftOutPart& part : found.leftOut)
        if (part.name != live)
            leaveOut(part.name, LeftOutText(part.reason));
    std::vector<const RotatedPart*> older;
    for (const RotatedPart& part : found.parts)
        if (part.name != live)
            older.push_back(&part);
    // What is shown now changes no more while the parts open (the window
    // waits): the set takes its place, or the program quits.
    m_builder.Cancel();
    m_follow.Stop();
    std::vector<OpenedPart> opened(older.size());
    if (!OpenParts(found, older, opened)) {
        ::close(fd);
        return false;
    }
    std::string faults;
    for (size_t i = 0; i < older.size(); ++i) {
        const RotatedPart& part = *older[i];
        OpenedPart& open = opened[i];
        const bool compressed = dynamic_cast<const CCompressedSource*>(open.reader.get()) != nullptr;
        if (!open.reader || !set->AddPart(part.name, std::move(open.reader), open.length, compressed)) {
            leaveOut(part.name, open.why.empty() ? LeftOutText(LeftOutReason::Unreadable) : open.why);
            continue;
        }
        // Compressed data that broke off: the text before the fault is read.
        if (!open.why.empty())
            faults += (faults.empty() ? "" : "\n") + part.name + ": " + open.why;
        texts.push_back({part.dev, part.ino, open.length, {}});
    }
    set->AddPart(live, CFdReader::Of(fd), -1);
    texts.push_back({st.st_dev, st.st_ino, -1, {}});

    m_pSetToIndex = set;
    m_setTexts = std::move(texts);
    CArchive ar;
    ar.m_fd = fd;
    ar.m_nSize = set->LiveStart() + st.st_size;
    Serialize(ar);
    ::close(fd);
    if (ar.m_bFailed) {
        m_pSet.reset();
        m_strPathName.clear();
        return false;
    }
    m_strPathName = path;
    m_nFileDev = st.st_dev;
    m_nFileIno = st.st_ino;
    for (size_t i = 0; i < m_setTexts.size(); ++i)
        m_setTexts[i].head = PartHead(i);
    if (!leftOut.empty())
        m_host.Notice("ﾛｰﾃｰｼｮﾝのうち次のﾌｧｲﾙは読みません: " + leftOut);
    if (!faults.empty())
        m_host.Error(faults);
    return true;
}

bool CDoc::OpenParts(const RotatedSet& set, const std::vector<const RotatedPart*>& parts,
                     std::vector<OpenedPart>& opened)
{
    // On threads of their own, since a compressed part's pass decompresses
    // it whole; this thread waits with the count of parts opened, and a
    // program that quits meanwhile cancels the passes.
    std::atomic<size_t> next{0}, done{0};
    std::atomic<bool> cancel{false};
    const unsigned threads = std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, kMaxPassThreads);
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads && t < parts.size(); ++t)
        workers.emplace_back([&] {
            for (size_t i; (i = next++) < parts.size(); ++done)
                opened[i] = OpenRotatedPart(set, *parts[i], &cancel);
        });
    {
        CHostWait wait(m_host);
        QTimer tick;
        tick.start(50);
        size_t shown = SIZE_MAX;
        m_host.WaitUntil(
            [&] {
                if (done != shown) {
                    shown = done;
                    m_host.Progress(std::to_string(shown) + "/" + std::to_string(parts.size()));
                }
                return shown == parts.size();
            },
            false);
    }
    cancel = done < parts.size();
    for (std::thread& worker : workers)
        worker.join();
    return !cancel;
}

void CDoc::OnSetChanged()
{
    // Not before the set's open is done with its parts.
    if (m_setTexts.size() != m_pSet->Parts())
        return;
    const int64_t liveStart = m_pSet->LiveStart();
    struct stat held {};
    if (::fstat(m_follow.Fd(), &held) != 0)
        return;
    // The live part's head is known once it is as long as the heads compared.
    PartText& liveText = m_setTexts.back();
    if (liveText.head.size() < kPartHeadBytes && held.st_size > static_cast<int64_t>(liveText.head.size()))
        liveText.head = PartHead(m_setTexts.size() - 1);

    struct stat st {};
    const bool named = ::stat(GetPathName().c_str(), &st) == 0 && S_ISREG(st.st_mode);
    if (named && IsOpenedFile(st)) {
        // Shorter than the rows shown of it: copied and cut, or only cut.
        if (liveStart + st.st_size < CompleteEnd())
            MoveSetOn(true, st.st_size);
        else if (liveStart + st.st_size > m_nIndexedEnd)
            IndexGrowth(liveStart + st.st_size);
        return;
    }
    // Renamed away, and until a new live file begins what is still written
    // to the one held is shown.
    if (!named) {
        if (liveStart + held.st_size > m_nIndexedEnd)
            IndexGrowth(liveStart + held.st_size);
        return;
    }
    MoveSetOn(false, held.st_size);
}

void CDoc::MoveSetOn(bool copied, int64_t heldSize)
{
    const std::string path = GetPathName();
    const size_t live = m_setTexts.size() - 1;
    const int64_t liveStart = m_pSet->LiveStart();

    // The parts in the folder now, each known by the part whose text it holds.
    const RotatedSet now = FindRotatedSet(path);
    std::vector<PartText> nowTexts;
    for (const RotatedPart& part : now.parts)
        nowTexts.push_back(PartTextOf(now, part, m_setTexts));
    std::vector<PartText> before = m_setTexts;
    before[live].size = copied ? CompleteEnd() - liveStart : heldSize;
    const std::vector<int> match = MatchRotation(before, nowTexts);
    int copy = -1;
    for (size_t j = 0; j < match.size(); ++j) {
        if (match[j] < 0)
            continue;
        m_pSet->Rename(match[j], now.parts[j].name);
        if (static_cast<size_t>(match[j]) == live && copied && nowTexts[j].ino != m_setTexts[live].ino)
            copy = static_cast<int>(j);
        m_setTexts[match[j]].dev = nowTexts[j].dev;
        m_setTexts[match[j]].ino = nowTexts[j].ino;
    }

    const int rowsBefore = m_nLines;
    int newFd = -1;
    struct stat st {};
    if (copied && copy < 0) {
        // Cut with no copy of its text: the live part's rows go, and what
        // the file holds now is read from its start.
        m_pSet->Rename(live, BaseName(path));
        if (DropLinesPast(liveStart)) {
            m_nIndexedEnd = liveStart;
            DropBookmarksPastEnd();
            m_host.Updated(*this, DocUpdate::RowsCut, rowsBefore);
        }
        m_host.Notice("ファイルが短くなりました。その部分を先頭から読み直しました");
    } else {
        std::unique_ptr<CFileReader> next;
        if (copied) {
            // The text shown went to the copy, which the part now reads; the
            // live file goes on as a new part.
            OpenedPart opened = OpenRotatedPart(now, now.parts[copy]);
            if (!opened.reader) {
                m_host.Notice("ﾛｰﾃｰｼｮﾝのｺﾋﾟｰ " + now.parts[copy].name + " を読めません: " + opened.why);
                return;
            }
            m_pSet->ReplaceReader(live, std::move(opened.reader));
            heldSize = opened.length;
            next = CFdReader::Of(m_follow.Fd());
        } else {
            newFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
            if (newFd < 0 || ::fstat(newFd, &st) != 0 || !S_ISREG(st.st_mode)) {
                if (newFd >= 0)
                    ::close(newFd);
                return;  // looked at again at the next change
            }
            ::fcntl(newFd, F_SETFL, ::fcntl(newFd, F_GETFL) & ~O_NONBLOCK);
            next = CFdReader::Of(newFd);
        }
        if (!next || !m_pSet->FreezeLive(heldSize)) {
            if (newFd >= 0)
                ::close(newFd);
            m_host.Notice("ﾛｰﾃｰｼｮﾝの後のﾌｧｲﾙを読めません");
            return;
        }
        m_pSet->AddPart(BaseName(path), std::move(next), -1);
        if (!copied) {
            m_follow.Adopt(newFd);
            m_follow.Watch(path);
            m_nFileDev = st.st_dev;
            m_nFileIno = st.st_ino;
        } else {
            ::fstat(m_follow.Fd(), &st);
        }
        m_setTexts.push_back({st.st_dev, st.st_ino, -1, {}});
        m_setTexts.back().head = PartHead(m_setTexts.size() - 1);
        m_host.Notice("ﾛｰﾃｰｼｮﾝされました。新しい " + BaseName(path) + " を続けて表示します");
    }
    DropReadAhead();
    struct stat grown {};
    const int64_t liveSize = ::fstat(m_follow.Fd(), &grown) == 0 ? grown.st_size : 0;
    const int64_t end = m_pSet->LiveStart() + liveSize;
    if (end > m_nIndexedEnd || HasPartialLastLine())
        IndexGrowth(std::max(end, m_nIndexedEnd));
}
