// Large blocks of a file for a scan: read in place through a mapping where
// the source lets its bytes be mapped (search/mapped_view.h), else copied
// with its reader into a buffer of the block reader's own. A block stays
// held until one that it does not cover is asked for, or Drop.
//
// Faults. Mapped pages past the end of a file cut shorter while mapped fault
// when read; the scan of a mapped block runs guarded, and what a fault means
// is the reader's policy: CopyAgain reads the block again by copy and runs
// the scan again over what the file still holds (a search, which must find
// what the file holds now); Stop ends the read as Faulted (the match list,
// which ends its listing as truncated).
#pragma once

#include <cstdint>

#include "search/mapped_view.h"

class CFileReader;

enum class OnFault { CopyAgain, Stop };
enum class BlockRead { Done, Faulted, Failed };

// The bytes held: the file's from start, size of them.
struct HeldBlock {
    const char* bytes = nullptr;
    int64_t start = 0;
    int64_t size = 0;
    bool atEnd = false;  // the file ends where they end
};

class CBlockReader {
public:
    // Blocks of at most capacity bytes from where they are asked for, held
    // from the page that holds that. Throws bad_alloc when there is no room
    // for the copy.
    CBlockReader(CFileReader& file, OnFault onFault, int64_t capacity);
    ~CBlockReader();
    CBlockReader(const CBlockReader&) = delete;
    CBlockReader& operator=(const CBlockReader&) = delete;

    // Holds [start, end) of the file (less where it ends first, more from
    // the page that holds start), at most the capacity from start, and runs
    // scan(block) over it; a fault as the policy says. Failed when the file
    // cannot be read. A scan that faulted stopped where the fault hit: with
    // CopyAgain it runs again from its start, so it must begin afresh each
    // time (what it found goes only where its second run overwrites it);
    // with Stop, what it changed before the fault is the caller's to drop.
    template <class Scan>
    BlockRead Read(int64_t start, int64_t end, CMappedView::Reading reading, Scan&& scan)
    {
        if (!Hold(start, end, reading, false))
            return BlockRead::Failed;
        if (!m_bMapped) {
            scan(m_held);
            return BlockRead::Done;
        }
        if (m_view.Read([&] { scan(m_held); }))
            return BlockRead::Done;
        if (m_onFault == OnFault::Stop) {
            Drop();
            return BlockRead::Faulted;
        }
        if (!Hold(start, end, reading, true))
            return BlockRead::Failed;
        scan(m_held);
        return BlockRead::Done;
    }

    // Forgets the held bytes: the file may have changed meanwhile, and the
    // next block looks at it again.
    void Drop();

private:
    bool Hold(int64_t start, int64_t end, CMappedView::Reading reading, bool copy);

    CFileReader& m_file;
    const OnFault m_onFault;
    const int64_t m_nCapacity;
    CMappedView m_view;
    char* m_pCopy = nullptr;  // aligned: copies into unaligned memory are slower
    HeldBlock m_held;
    bool m_bHeld = false;
    bool m_bMapped = false;
};
