// The decoder of each format, as decoder.h declares MakePassDecoder and
// MakeReadDecoder; apart from decoder.h, whose decoders include it.
#include "compress/decoder.h"

#include "compress/format_decoders.h"

// The inflater and the xz decoder keep recorder's address, so it must outlive them; None gives
// null.
std::unique_ptr<Decoder> MakePassDecoder(Compression format, int fd, CheckpointRecorder& recorder)
{
    switch (format) {
    case Compression::Gzip:
    case Compression::Zlib:
        // The null table makes the inflater expect the format's header, not raw deflate at a
        // checkpoint.
        return MakeZlibInflater(format, fd, &recorder, nullptr);
    case Compression::Zstd:
        return MakeZstdDecoder(fd, &recorder);
    case Compression::Xz:
        return MakeXzDecoder(fd, &recorder);
    case Compression::Bzip2:
        return MakeBzip2Decoder(fd, &recorder);
    case Compression::None:
        break;
    }
    return nullptr;
}

// Both inflaters refer to table without copying it, so it must outlive the decoder; they take from
// it the window a checkpoint needs.
std::unique_ptr<Decoder> MakeReadDecoder(const CheckpointTable& table, int fd, bool safe)
{
    switch (table.Format()) {
    case Compression::Gzip:
    case Compression::Zlib:
        return safe ? MakeZlibInflater(table.Format(), fd, nullptr, &table) : MakeFastInflater(fd, table);
    case Compression::Zstd:
        return MakeZstdDecoder(fd, nullptr);
    case Compression::Xz:
        // Without a recorder the xz decoder starts at a block's header, not the stream's.
        return MakeXzDecoder(fd, nullptr);
    case Compression::Bzip2:
        return MakeBzip2Decoder(fd, nullptr);
    case Compression::None:
        break;
    }
    return nullptr;
}
