// Texts, the compressed files that hold them (made with the formats' own
// libraries), and the pass and the reads run over them, for the tests of
// the compressed-file library.
#pragma once

#include <gtest/gtest.h>

#include <bzlib.h>
#include <fcntl.h>
#include <lzma.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "compress/compressed_reader.h"
#include "compress/decompress_pass.h"

// ---- texts

// Log lines of about 90 bytes, each line end eol, the last one without
// when finalEol is false.
inline std::string LogText(size_t bytes, const std::string& eol = "\n", bool finalEol = true)
{
    std::mt19937 rnd(7);
    static const char* kWords[] = {"request", "accepted", "cache", "miss", "timeout", "retry", "user", "login"};
    std::string text;
    for (int i = 0; text.size() < bytes; ++i) {
        char head[64];
        std::snprintf(head, sizeof head, "2026-12-05 10:%02d:%02d.%03d INFO [worker-%02u] id=%u", i / 60 % 60,
                      i % 60, i % 1000, static_cast<unsigned>(rnd() % 64), static_cast<unsigned>(rnd()));
        text += head;
        for (unsigned w = rnd() % 6 + 2; w; --w)
            text += std::string(" ") + kWords[rnd() % 8];
        text += eol;
    }
    if (!finalEol)
        text.resize(text.size() - eol.size());
    return text;
}

// Lines of 20000 bytes and more, of text that compresses badly.
inline std::string LongLines(size_t bytes)
{
    std::mt19937 rnd(11);
    std::string text;
    while (text.size() < bytes) {
        for (size_t i = 20000 + rnd() % 5000; i; --i)
            text += static_cast<char>('!' + rnd() % 90);
        text += '\n';
    }
    return text;
}

// Shift_JIS and UTF-8 lines, mixed, with bytes of every value among them.
inline std::string JapaneseText(size_t bytes)
{
    std::mt19937 rnd(13);
    std::string text;
    while (text.size() < bytes) {
        text += rnd() % 2 ? "\x83\x8D\x83\x4F\x82\xF0\x8A\x4A\x82\xAD " : "\xE3\x83\xAD\xE3\x82\xB0\xE3\x82\x92\xE9\x96\x8B\xE3\x81\x8F ";
        for (int i = 0; i < 8; ++i)
            text += static_cast<char>(rnd() % 256);
        text += "\r\n";
    }
    return text;
}

// ---- compressed files

inline std::string Deflated(const std::string& text, int windowBits)
{
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, text.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

inline std::string Gzip(const std::string& text) { return Deflated(text, MAX_WBITS + 16); }
inline std::string Zlib(const std::string& text) { return Deflated(text, MAX_WBITS); }

// One zstd frame, with its checksum as the zstd tool writes it.
inline std::string Zstd(const std::string& text)
{
    ZSTD_CCtx* z = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(z, ZSTD_c_checksumFlag, 1);
    std::string out(ZSTD_compressBound(text.size()), '\0');
    out.resize(ZSTD_compress2(z, out.data(), out.size(), text.data(), text.size()));
    ZSTD_freeCCtx(z);
    return out;
}

// One xz stream; a new block begins every blockBytes of text (0: one block).
inline std::string Xz(const std::string& text, size_t blockBytes = 0)
{
    lzma_stream z = LZMA_STREAM_INIT;
    EXPECT_EQ(lzma_easy_encoder(&z, 1, LZMA_CHECK_CRC64), LZMA_OK);
    std::string out(text.size() + text.size() / 2 + 4096, '\0');
    z.next_out = reinterpret_cast<uint8_t*>(out.data());
    z.avail_out = out.size();
    for (size_t at = 0;;) {
        const size_t n = blockBytes ? std::min(blockBytes, text.size() - at) : text.size() - at;
        z.next_in = reinterpret_cast<const uint8_t*>(text.data() + at);
        z.avail_in = n;
        at += n;
        const bool last = at == text.size();
        lzma_ret ret;
        while ((ret = lzma_code(&z, last ? LZMA_FINISH : LZMA_FULL_FLUSH)) == LZMA_OK) {
        }
        EXPECT_EQ(ret, LZMA_STREAM_END);
        if (last)
            break;
    }
    out.resize(z.total_out);
    lzma_end(&z);
    return out;
}

// One bzip2 stream with blocks of level * 100 kB of text at most.
inline std::string Bzip2(const std::string& text, int level = 9)
{
    std::string out(text.size() + text.size() / 50 + 1024, '\0');
    unsigned size = static_cast<unsigned>(out.size());
    EXPECT_EQ(BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(text.data()),
                                       static_cast<unsigned>(text.size()), level, 0, 0),
              BZ_OK);
    out.resize(size);
    return out;
}

// The text cut in parts of about partBytes, each compressed by compress on
// its own, one after another: members, frames or streams.
template <typename Compress>
std::string Concatenated(const std::string& text, size_t partBytes, Compress compress)
{
    std::string out;
    for (size_t at = 0; at < text.size() || out.empty(); at += partBytes)
        out += compress(text.substr(at, partBytes));
    return out;
}

// A format and how a test makes a file of it from a text.
struct FormatCase {
    const char* name;
    Compression format;
    std::function<std::string(const std::string&)> compress;
};

// Every format in each of its shapes: members, frames, blocks and streams,
// one and several.
inline const std::vector<FormatCase>& EveryFormat()
{
    static const std::vector<FormatCase> formats = {
        {"gzip", Compression::Gzip, Gzip},
        {"gzip members", Compression::Gzip, [](const std::string& t) { return Concatenated(t, 50000, Gzip); }},
        {"zlib", Compression::Zlib, Zlib},
        {"zstd frame", Compression::Zstd, Zstd},
        {"zstd frames", Compression::Zstd, [](const std::string& t) { return Concatenated(t, 90000, Zstd); }},
        {"xz block", Compression::Xz, [](const std::string& t) { return Xz(t); }},
        {"xz blocks", Compression::Xz, [](const std::string& t) { return Xz(t, 70000); }},
        {"xz streams", Compression::Xz,
         [](const std::string& t) { return Concatenated(t, 150000, [](const std::string& p) { return Xz(p, 40000); }); }},
        {"bzip2 block", Compression::Bzip2, [](const std::string& t) { return Bzip2(t); }},
        {"bzip2 blocks", Compression::Bzip2, [](const std::string& t) { return Bzip2(t, 1); }},
        {"bzip2 streams", Compression::Bzip2,
         [](const std::string& t) { return Concatenated(t, 250000, [](const std::string& p) { return Bzip2(p, 1); }); }},
    };
    return formats;
}

// ---- files

// A file of its own in the test's temporary folder, removed at the end.
class TempFile {
public:
    explicit TempFile(const std::string& bytes)
    {
        std::string name = (std::filesystem::temp_directory_path() / "zabo-compress-XXXXXX").string();
        m_fd = mkstemp(name.data());
        m_path = name;
        EXPECT_GE(m_fd, 0);
        EXPECT_EQ(write(m_fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    ~TempFile()
    {
        close(m_fd);
        unlink(m_path.c_str());
    }
    int Fd() const { return m_fd; }
    const std::string& Path() const { return m_path; }

private:
    int m_fd = -1;
    std::string m_path;
};

// Small steps, so that small texts have many checkpoints, chunks and
// cached runs.
inline PassOptions SmallSteps()
{
    PassOptions options;
    options.span = 64 << 10;
    options.chunk = 16 << 10;
    options.cacheAfter = 200 << 10;
    return options;
}

struct PassRun {
    PassResult result;
    std::string text;  // what the sink was given
};

inline PassRun RunPass(const std::string& compressed, Compression format, const PassOptions& options = SmallSteps(),
                       const std::atomic<bool>* cancel = nullptr)
{
    TempFile file(compressed);
    PassRun run;
    run.result = DecompressPass(
        file.Fd(), format,
        [&](const char* p, size_t n) {
            EXPECT_GT(n, 0u);
            run.text.append(p, n);
            return true;
        },
        cancel, options);
    return run;
}

// The text at offset, up to n bytes, as reader gives it.
inline std::string ReadAt(CompressedReader& reader, uint64_t offset, size_t n)
{
    std::string out(n, '\0');
    const int64_t got = reader.Read(out.data(), offset, n);
    EXPECT_GE(got, 0) << "at " << offset;
    out.resize(got < 0 ? 0 : static_cast<size_t>(got));
    return out;
}
