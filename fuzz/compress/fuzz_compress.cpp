// Any bytes as a compressed file of any format: detection, the pass and the
// reads must neither crash nor read out of bounds, and a reader gives back
// exactly what the pass gave. The first byte picks the format.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "compress/compressed_reader.h"
#include "compress/decompress_pass.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const Compression kFormats[] = {Compression::Gzip, Compression::Zlib, Compression::Zstd, Compression::Xz,
                                           Compression::Bzip2};
    const Compression format = kFormats[data[0] % 5];
    const int fd = memfd_create("fuzz", MFD_CLOEXEC);
    if (fd < 0 || write(fd, data + 1, size - 1) != static_cast<ssize_t>(size - 1))
        return 0;
    DetectCompression(fd);
    PassOptions options;
    options.span = 4096;
    options.chunk = 4096;
    options.cacheAfter = 16384;
    options.decodeAhead = false;
    options.cacheDir = "/tmp/zabo-fuzz-cache";
    std::string text;
    const PassResult result = DecompressPass(
        fd, format,
        [&](const char* p, size_t n) {
            text.append(p, n);
            return text.size() < (8 << 20);
        },
        nullptr, options);
    CompressedReader reader(result.table, fd);
    std::string back(text.size(), '\0');
    if (reader.Read(back.data(), 0, back.size()) == static_cast<int64_t>(back.size()) && back != text)
        __builtin_trap();
    char buf[100];
    for (uint64_t at = text.size(); at > 100; at /= 2)
        reader.Read(buf, at - 100, sizeof buf);
    close(fd);
    return 0;
}
