// The cache for text that a format gives no way to reach without decoding
// from far before it (one zstd frame or one xz block of many MiB): the pass
// writes that text here once, and readers read it back with pread.
//
// The file is made in $XDG_CACHE_HOME/zabo/ (~/.cache/zabo/ without it),
// with mode 0600 and no name (O_TMPFILE; where the file system lacks it, a
// named file that is unlinked at once), so nothing is left behind whatever
// happens to the program: the space returns when the last descriptor
// closes. Writing stops for good when it fails or when less than 1 GiB of
// the disk would stay free; the text not written is then decoded instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "compress/checkpoints.h"

// $XDG_CACHE_HOME/zabo (when that is an absolute path), else $HOME/.cache/zabo.
std::string DefaultCacheDir();

class CacheFile {
public:
    // dir: where the file is made, when the first text comes; made itself
    // (mode 0700) when missing.
    explicit CacheFile(std::string dir) : m_dir(std::move(dir)) {}
    ~CacheFile();
    CacheFile(const CacheFile&) = delete;
    CacheFile& operator=(const CacheFile&) = delete;

    // Keeps the n bytes of text at p, text offset out.
    void Append(uint64_t out, const uint8_t* p, size_t n);
    // The runs kept so far.
    const std::vector<CacheRun>& Runs() const { return m_runs; }
    // The descriptor (-1 without a file), which the caller closes from then on.
    int Release();

private:
    bool Open();
    bool Write(const uint8_t* p, size_t n);

    const std::string m_dir;
    int m_fd = -1;
    bool m_stopped = false;
    uint64_t m_size = 0;
    uint64_t m_checkedAt = 0;  // the size at the last look at the free space
    std::vector<CacheRun> m_runs;
};
