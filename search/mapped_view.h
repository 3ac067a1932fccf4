// A read-only view of a file through a mapping, one large window at a time,
// so that a scan reads the page cache where it lies instead of copying it.
// Pages past the end of a file cut shorter while it is mapped fault (SIGBUS)
// when read: mapped bytes are read only inside Read, which then says so.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <type_traits>

// Windows start at multiples of kMapWindow and reach kMapSlack past the next
// one, so that a block that crosses a multiple by a few pages (the search's
// blocks cross by their overlap) is still one view; a block that crosses one
// further begins a window of its own when read forward, and reaches to its
// end when read backward. Windows overlap by little more than the slack:
// nearly every page a scan reads is mapped once. Against a cached file,
// 16 MiB windows read about a twentieth faster than 4 MiB ones (fewer maps
// and unmaps), and a slack of 2 MiB (a page in eight mapped twice) costs
// about as much again.
constexpr int64_t kMapWindow = 16 << 20;
constexpr int64_t kMapSlack = 64 << 10;

class CMappedView {
public:
    CMappedView() = default;
    ~CMappedView() { Unmap(); }
    CMappedView(const CMappedView&) = delete;
    CMappedView& operator=(const CMappedView&) = delete;

    // Which way the scan goes through the file, for what is read ahead.
    enum class Reading { Forward, Backward };

    // The bytes [start, end) of the file behind fd into *bytes, fewer (*held)
    // where the file ends before end. false where the file cannot be mapped
    // or ends at or before start: the caller reads it instead.
    bool View(int fd, int64_t start, int64_t end, const char** bytes, int64_t* held,
              Reading reading = Reading::Forward);
    // The file may have changed or been replaced: the next View looks again.
    void Recheck() { m_bRecheck = true; }
    void Unmap();

    // Runs read, which reads bytes this view gave; false, with read cut
    // short, when they faulted because the file ended before them. Any
    // number of threads may read views of their own at once.
    template <class Reader>
    bool Read(Reader&& read)
    {
        using Plain = std::remove_reference_t<Reader>;
        return ReadGuarded([](void* r) { (*static_cast<Plain*>(r))(); }, &read);
    }

private:
    static bool ReadGuarded(void (*read)(void*), void* context);
    bool Covers(int64_t start, int64_t end) const { return start >= m_nStart && end <= m_nStart + m_nLength; }

    char* m_pBase = nullptr;
    int64_t m_nStart = 0;   // file offset of m_pBase[0]
    int64_t m_nLength = 0;  // bytes mapped, none past where the file ended then
    dev_t m_dev = 0;
    ino_t m_ino = 0;
    bool m_bRecheck = false;
};
