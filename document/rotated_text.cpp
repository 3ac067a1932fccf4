/*
 * Maps offsets of one continuous text onto a row of separate readers. AddPart and FreezeLive lay
 * the parts end to end in a table shared by all clones, and Read finds the parts a range touches
 * and stitches their bytes together. The table's mutex is held only to copy or change entries;
 * file reads happen outside it, on readers that ReaderOf clones and keeps per object. Those kept
 * readers have no lock, so one object serves one thread at a time. OpenRotatedPart stands apart
 * and turns a listed file into a reader and a length.
 */
#include "document/rotated_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "document/compressed_source.h"
#include "platform/errno_text.h"

CRotatedText::CRotatedText() : m_table(std::make_shared<Table>()) {}

bool CRotatedText::AddPart(std::string name, std::unique_ptr<CFileReader> reader, int64_t length, bool compressed)
{
    if (!reader)
        return false;
    {
        std::lock_guard lock(m_table->mutex);
        const std::vector<Entry>& parts = m_table->parts;
        Entry part;
        part.info.name = std::move(name);
        part.info.compressed = compressed;
        if (!parts.empty()) {
            const SetPartInfo& last = parts.back().info;
            // An added LF takes an offset of its own: after a part at 0 with 10 bytes and no final
            // LF, the next starts at 11.
            part.info.start = last.start + last.length + (last.lineEndAdded ? 1 : 0);
        }
        part.origin = std::move(reader);
        m_table->parts.push_back(std::move(part));
    }
    return length < 0 || FreezeLive(length);
}

bool CRotatedText::FreezeLive(int64_t length)
{
    std::shared_ptr<const CFileReader> origin;
    size_t last = 0;
    {
        std::lock_guard lock(m_table->mutex);
        if (m_table->parts.empty())
            return false;
        last = m_table->parts.size() - 1;
        origin = m_table->parts[last].origin;
    }
    // An empty part keeps this value, so it gets no LF and takes up no offsets.
    char end = '\n';
    if (length > 0) {
        CFileReader* reader = ReaderOf(last, origin);
        if (!reader || reader->Read(&end, length - 1, 1) != 1)
            return false;
    }
    // The index is still good after the unlocked read, since entries are never removed.
    std::lock_guard lock(m_table->mutex);
    SetPartInfo& info = m_table->parts[last].info;
    info.length = length;
    info.lineEndAdded = end != '\n';
    return true;
}

void CRotatedText::ReplaceReader(size_t part, std::unique_ptr<CFileReader> reader)
{
    // Start and length stay as they are; each reader notices the new origin in ReaderOf at its
    // next read of the part.
    std::lock_guard lock(m_table->mutex);
    if (part < m_table->parts.size() && reader)
        m_table->parts[part].origin = std::move(reader);
}

void CRotatedText::Rename(size_t part, std::string name)
{
    std::lock_guard lock(m_table->mutex);
    if (part < m_table->parts.size())
        m_table->parts[part].info.name = std::move(name);
}

size_t CRotatedText::Parts() const
{
    std::lock_guard lock(m_table->mutex);
    return m_table->parts.size();
}

SetPartInfo CRotatedText::Part(size_t part) const
{
    std::lock_guard lock(m_table->mutex);
    return part < m_table->parts.size() ? m_table->parts[part].info : SetPartInfo{};
}

size_t CRotatedText::PartAt(const std::vector<Entry>& parts, int64_t offset)
{
    // The last part whose start is at or before offset: the parts are in
    // the order of their starts, and of an empty part and the one after it,
    // at the same start, the later holds the byte.
    const auto after = std::upper_bound(parts.begin(), parts.end(), offset,
                                        [](int64_t at, const Entry& part) { return at < part.info.start; });
    // With starts 0, 11, 11 and 20, offset 11 gives index 2. An empty table gives 0, so callers
    // check for that themselves.
    return after == parts.begin() ? 0 : static_cast<size_t>(after - parts.begin()) - 1;
}

size_t CRotatedText::PartAt(int64_t offset) const
{
    std::lock_guard lock(m_table->mutex);
    return PartAt(m_table->parts, offset);
}

int64_t CRotatedText::LiveStart() const
{
    std::lock_guard lock(m_table->mutex);
    return m_table->parts.empty() ? 0 : m_table->parts.back().info.start;
}

bool CRotatedText::HasCompressedParts() const
{
    std::lock_guard lock(m_table->mutex);
    return std::any_of(m_table->parts.begin(), m_table->parts.end(), [](const Entry& p) { return p.info.compressed; });
}

CFileReader* CRotatedText::ReaderOf(size_t part, const std::shared_ptr<const CFileReader>& origin)
{
    if (m_held.size() <= part)
        m_held.resize(part + 1);
    // Keeping the previous part too lets reads go back and forth over one boundary without cloning
    // each time. Moving from part 2 to part 3 releases part 1.
    if (part != m_nLastPart) {
        for (size_t i = 0; i < m_held.size(); ++i)
            if (i != part && i != m_nLastPart)
                m_held[i] = {};
        m_nLastPart = part;
    }
    Held& held = m_held[part];
    // Comparing pointers is enough: the held origin is kept alive here, so a replacement cannot
    // turn up at the same address.
    if (held.origin != origin || !held.reader) {
        held.reader = origin->Clone();
        held.origin = held.reader ? origin : nullptr;
        if (!held.reader) {
            errno = EMFILE;
            return nullptr;
        }
        // The hint may have come before this clone existed, so it is passed on here.
        if (m_bInOrder)
            held.reader->ReadsInOrder();
    }
    return held.reader.get();
}

int64_t CRotatedText::Read(char* out, int64_t offset, int64_t n)
{
    // The parts the range lies in, as the table has them now.
    std::vector<Entry> span;
    size_t first = 0;
    {
        // The copied entries share ownership of their origins, so a ReplaceReader during the reads
        // below cannot free one in use.
        std::lock_guard lock(m_table->mutex);
        const std::vector<Entry>& parts = m_table->parts;
        if (parts.empty() || n <= 0)
            return 0;
        first = PartAt(parts, offset);
        for (size_t i = first; i < parts.size() && (span.empty() || parts[i].info.start < offset + n); ++i)
            span.push_back(parts[i]);
    }
    int64_t done = 0;
    // Example: part 0 has 10 bytes and an added LF, and 5 bytes are read at 8. Two come from part
    // 0, the LF is the third, and the last two come from part 1 at its offset 0.
    for (size_t k = 0; k < span.size() && done < n; ++k) {
        const SetPartInfo& info = span[k].info;
        const int64_t at = offset + done - info.start;
        CFileReader* reader = ReaderOf(first + k, span[k].origin);
        if (!reader)
            return -1;
        if (info.length < 0) {
            const int64_t got = reader->Read(out + done, at, n - done);
            if (got < 0)
                return -1;
            return done + got;
        }
        // False when the read begins on the added LF itself; only the step below applies then.
        if (at < info.length) {
            const int64_t want = std::min(n - done, info.length - at);
            const int64_t got = reader->Read(out + done, at, want);
            if (got < 0)
                return -1;
            done += got;
            // A fixed part's file lost text it held: the text ends there.
            if (got < want)
                return done;
        }
        if (info.lineEndAdded && offset + done == info.start + info.length && done < n)
            out[done++] = '\n';
    }
    return done;
}

std::unique_ptr<CFileReader> CRotatedText::Clone() const
{
    // The clone shares the table but starts with no readers and without the in-order hint. The
    // constructor is private, so make_unique cannot call it.
    return std::unique_ptr<CFileReader>(new CRotatedText(m_table));
}

int CRotatedText::MappableFd(int64_t from, int64_t to)
{
    std::shared_ptr<const CFileReader> origin;
    {
        std::lock_guard lock(m_table->mutex);
        if (m_table->parts.empty())
            return -1;
        const Entry& part = m_table->parts.front();
        // A range past a fixed length would take in the added LF or the next part, which this file
        // does not hold there. A compressed file's bytes are not the text.
        if (part.info.compressed || (part.info.length >= 0 && to > part.info.length))
            return -1;
        origin = part.origin;
    }
    CFileReader* reader = ReaderOf(0, origin);
    return reader ? reader->MappableFd(from, to) : -1;
}

void CRotatedText::ReadsInOrder()
{
    m_bInOrder = true;
    for (Held& held : m_held)
        if (held.reader)
            held.reader->ReadsInOrder();
}

OpenedPart OpenRotatedPart(const RotatedSet& set, const RotatedPart& part, const std::atomic<bool>* cancel)
{
    OpenedPart opened;
    const std::string path = set.folder + "/" + part.name;
    // O_NOFOLLOW refuses a link only as the last name of the path, so the folder may still be
    // reached through one. O_NONBLOCK keeps the open from waiting for a writer if a FIFO has taken
    // the name.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        opened.why = ErrnoText(errno);
        return opened;
    }
    struct stat st {};
    // Checked on the open descriptor, not the path, so a later rename cannot change which file was
    // checked.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != part.dev || st.st_ino != part.ino) {
        ::close(fd);
        opened.why = "一覧の後で別のﾌｧｲﾙに置き換えられました";
        return opened;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    ViewedFile viewed = ViewFd(fd, {}, cancel);
    opened.reader = std::move(viewed.reader);
    opened.length = viewed.size;
    opened.why = viewed.message;
    return opened;
}
