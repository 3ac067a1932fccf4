#include "compress/format.h"

#include <bzlib.h>
#include <lzma.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "posix/retry_io.h"

namespace {

constexpr size_t kProbeOut = 64 << 10;       // the probe's output buffer, used again and again
constexpr size_t kProbeEnough = 1 << 20;     // text enough to know the data decodes
constexpr uint64_t kProbeMemory = 512ull << 20;

// What decoding the first bytes of a file showed.
struct Probe {
    bool failed = false;  // the decoder refused them
    bool ended = false;   // a stream (member, frame) ended in them
    bool gave = false;    // they gave text
};

// What one call of a decoder over the first bytes said.
enum class Said { Going, Ended, Stuck, Failed };  // Stuck: it wants bytes past them
struct Step {
    size_t given = 0;  // bytes of text, into the probe's buffer
    Said said = Said::Going;
};

// Calls step until the decoder ends, fails, wants more bytes, or has given
// text enough to know.
template <typename StepFn>
Probe RunProbe(StepFn step)
{
    Probe probe;
    for (size_t total = 0; total < kProbeEnough;) {
        const Step s = step();
        total += s.given;
        probe.gave = probe.gave || s.given;
        probe.ended = s.said == Said::Ended;
        probe.failed = s.said == Said::Failed;
        if (s.said != Said::Going)
            break;
    }
    return probe;
}

bool IsGzip(const uint8_t* p, size_t n) { return n >= 10 && p[0] == 0x1f && p[1] == 0x8b && p[2] == 8; }

bool IsZlib(const uint8_t* p, size_t n)
{
    // Deflate with a window of at most 32 KiB, the check bits right, and no
    // preset dictionary (which we would not have).
    return n >= 2 && (p[0] & 0x0f) == 8 && (p[0] >> 4) <= 7 && ((p[0] << 8) | p[1]) % 31 == 0 && !(p[1] & 0x20);
}

bool IsZstd(const uint8_t* p, size_t n)
{
    if (n < 4)
        return false;
    const uint32_t magic = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
    return magic == ZSTD_MAGICNUMBER || (magic & ZSTD_MAGIC_SKIPPABLE_MASK) == ZSTD_MAGIC_SKIPPABLE_START;
}

bool IsXz(const uint8_t* p, size_t n)
{
    static const uint8_t kMagic[6] = {0xfd, '7', 'z', 'X', 'Z', 0};
    lzma_stream_flags flags;
    return n >= LZMA_STREAM_HEADER_SIZE && std::memcmp(p, kMagic, sizeof kMagic) == 0 &&
           lzma_stream_header_decode(&flags, p) == LZMA_OK;
}

bool IsBzip2(const uint8_t* p, size_t n)
{
    // "BZh", the block size, then a block's magic or the end's (an empty stream).
    static const uint8_t kBlock[6] = {0x31, 0x41, 0x59, 0x26, 0x53, 0x59};
    static const uint8_t kEnd[6] = {0x17, 0x72, 0x45, 0x38, 0x50, 0x90};
    return n >= 10 && p[0] == 'B' && p[1] == 'Z' && p[2] == 'h' && p[3] >= '1' && p[3] <= '9' &&
           (std::memcmp(p + 4, kBlock, 6) == 0 || std::memcmp(p + 4, kEnd, 6) == 0);
}

Probe ProbeDeflate(const uint8_t* p, size_t n, bool gzip, uint8_t* out)
{
    z_stream z{};
    if (inflateInit2(&z, gzip ? MAX_WBITS + 16 : MAX_WBITS) != Z_OK)
        return {true};
    z.next_in = const_cast<Bytef*>(p);
    z.avail_in = static_cast<uInt>(n);
    const Probe probe = RunProbe([&] {
        z.next_out = out;
        z.avail_out = kProbeOut;
        const int ret = inflate(&z, Z_NO_FLUSH);
        const size_t given = kProbeOut - z.avail_out;
        if (ret == Z_STREAM_END)
            return Step{given, Said::Ended};
        if (ret != Z_OK && ret != Z_BUF_ERROR)
            return Step{given, Said::Failed};
        return Step{given, ret == Z_BUF_ERROR || (!given && !z.avail_in) ? Said::Stuck : Said::Going};
    });
    inflateEnd(&z);
    return probe;
}

Probe ProbeZstd(const uint8_t* p, size_t n, uint8_t* out)
{
    ZSTD_DCtx* z = ZSTD_createDCtx();
    if (!z)
        return {true};
    ZSTD_inBuffer in{p, n, 0};
    const Probe probe = RunProbe([&] {
        ZSTD_outBuffer o{out, kProbeOut, 0};
        const size_t ret = ZSTD_decompressStream(z, &o, &in);
        if (ZSTD_isError(ret))
            return Step{o.pos, Said::Failed};
        if (ret == 0)
            return Step{o.pos, Said::Ended};
        return Step{o.pos, !o.pos && in.pos == in.size ? Said::Stuck : Said::Going};
    });
    ZSTD_freeDCtx(z);
    return probe;
}

Probe ProbeXz(const uint8_t* p, size_t n, uint8_t* out)
{
    lzma_stream z = LZMA_STREAM_INIT;
    if (lzma_stream_decoder(&z, kProbeMemory, 0) != LZMA_OK)
        return {true};
    z.next_in = p;
    z.avail_in = n;
    const Probe probe = RunProbe([&] {
        z.next_out = out;
        z.avail_out = kProbeOut;
        const lzma_ret ret = lzma_code(&z, LZMA_RUN);
        const size_t given = kProbeOut - z.avail_out;
        // A stream that needs more memory than we give is still one.
        if (ret == LZMA_STREAM_END || ret == LZMA_MEMLIMIT_ERROR)
            return Step{given, Said::Ended};
        if (ret != LZMA_OK && ret != LZMA_BUF_ERROR)
            return Step{given, Said::Failed};
        return Step{given, ret == LZMA_BUF_ERROR || (!given && !z.avail_in) ? Said::Stuck : Said::Going};
    });
    lzma_end(&z);
    return probe;
}

Probe ProbeBzip2(const uint8_t* p, size_t n, uint8_t* out)
{
    bz_stream z{};
    if (BZ2_bzDecompressInit(&z, 0, 0) != BZ_OK)
        return {true};
    z.next_in = reinterpret_cast<char*>(const_cast<uint8_t*>(p));
    z.avail_in = static_cast<unsigned>(n);
    const Probe probe = RunProbe([&] {
        z.next_out = reinterpret_cast<char*>(out);
        z.avail_out = kProbeOut;
        const int ret = BZ2_bzDecompress(&z);
        const size_t given = kProbeOut - z.avail_out;
        if (ret == BZ_STREAM_END)
            return Step{given, Said::Ended};
        if (ret != BZ_OK)
            return Step{given, Said::Failed};
        return Step{given, !given && !z.avail_in ? Said::Stuck : Said::Going};
    });
    BZ2_bzDecompressEnd(&z);
    return probe;
}

}  // namespace

Compression DetectCompression(int fd)
{
    // One byte more than the prefix tells whether the file goes on past it.
    const std::unique_ptr<uint8_t[]> buf(new uint8_t[kDetectPrefix + 1 + kProbeOut]);
    uint8_t* const out = buf.get() + kDetectPrefix + 1;
    // An error ends what is read like the end of the file.
    size_t n = static_cast<size_t>(std::max<ssize_t>(PreadFull(fd, buf.get(), kDetectPrefix + 1, 0), 0));
    const bool longer = n > kDetectPrefix;
    n = std::min<size_t>(n, kDetectPrefix);
    const uint8_t* p = buf.get();
    Compression format = Compression::None;
    Probe probe;
    if (IsGzip(p, n)) {
        format = Compression::Gzip;
        probe = ProbeDeflate(p, n, true, out);
    } else if (IsXz(p, n)) {
        format = Compression::Xz;
        probe = ProbeXz(p, n, out);
    } else if (IsZstd(p, n)) {
        format = Compression::Zstd;
        probe = ProbeZstd(p, n, out);
    } else if (IsBzip2(p, n)) {
        format = Compression::Bzip2;
        probe = ProbeBzip2(p, n, out);
    } else if (IsZlib(p, n)) {
        format = Compression::Zlib;
        probe = ProbeDeflate(p, n, false, out);
    } else {
        return Compression::None;
    }
    const bool gaveEnough = probe.gave && format != Compression::Zlib;
    return !probe.failed && (probe.ended || longer || gaveEnough) ? format : Compression::None;
}

const char* CompressionName(Compression format)
{
    switch (format) {
    case Compression::Gzip:
        return "gzip";
    case Compression::Zlib:
        return "zlib";
    case Compression::Zstd:
        return "zstd";
    case Compression::Xz:
        return "xz";
    case Compression::Bzip2:
        return "bzip2";
    case Compression::None:
        break;
    }
    return "";
}
