// bzip2: a stream is "BZh" and its block size (1-9, in 100 kB), then blocks,
// each begun by a 48-bit magic at any bit, and an end magic with the CRC of
// the stream, padded to a byte; streams may follow one another. Blocks are
// independent, but libbz2 decodes only whole streams: so each block is found
// by searching for the magic after it and shifted into a stream of its own
// ("BZh", the block, an end magic with the block's CRC as the stream's),
// which is decoded alone. The pass checks the CRC of every stream.
#include <bzlib.h>

#include <new>
#include <vector>

#include "compress/format_decoders.h"

namespace {

constexpr uint64_t kBlockMagic = 0x314159265359;
constexpr uint64_t kEndMagic = 0x177245385090;
constexpr int kMagicBits = 48;
constexpr int kCrcBits = 32;
// The most a block can take: every symbol of the largest block at the
// longest code the format allows, and its tables.
constexpr size_t kMaxBlockBytes = 900000 * 20 / 8 + (64 << 10);
constexpr size_t kSearchStep = 256 << 10;

// Bits appended to a byte array, most significant first.
class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>& out) : m_out(out) {}
    void Put(uint32_t value, int n)  // n <= 24
    {
        m_acc = m_acc << n | value;
        for (m_bits += n; m_bits >= 8; m_bits -= 8)
            m_out.push_back(static_cast<uint8_t>(m_acc >> (m_bits - 8)));
    }
    void Flush()
    {
        if (m_bits)
            Put(0, 8 - m_bits);
    }

private:
    std::vector<uint8_t>& m_out;
    uint64_t m_acc = 0;
    int m_bits = 0;
};

constexpr uint64_t kNone = UINT64_MAX;

// The first bit at or after from where either magic begins in the n bytes
// at p, whose first bit is bit base of the file; kNone if none does. The
// bytes go through a 64-bit window, and each byte ends eight places where a
// magic may end.
uint64_t FindMagic(const uint8_t* p, size_t n, uint64_t base, uint64_t from)
{
    constexpr uint64_t kMask = (uint64_t{1} << kMagicBits) - 1;
    const size_t first = (from - base) / 8;
    uint64_t window = 0;
    for (size_t i = first; i < n; ++i) {
        window = window << 8 | p[i];
        const uint64_t loaded = (i + 1 - first) * 8;
        // The magic that ends s bits before the end of byte i, earliest first.
        for (int s = 7; s >= 0; --s) {
            const uint64_t v = window >> s & kMask;
            const uint64_t start = base + (i + 1) * 8 - kMagicBits - s;
            if (loaded >= kMagicBits + static_cast<uint64_t>(s) && (v == kBlockMagic || v == kEndMagic) && start >= from)
                return start;
        }
    }
    return kNone;
}

class Bzip2Decoder final : public Decoder {
public:
    Bzip2Decoder(int fd, CheckpointRecorder* recorder) : m_recorder(recorder), m_in(fd, kMaxBlockBytes + 64) {}
    ~Bzip2Decoder() override { EndBlock(); }

    void Start(const Checkpoint& point) override
    {
        EndBlock();
        m_fault = 0;
        m_out = point.out;
        m_level = point.info;
        m_bit = point.in * 8 + point.bits;
        m_in.Seek(point.in);
        m_state = m_recorder ? State::StreamHeader : State::Magic;
    }

    Decoded Decode(uint8_t* out, size_t cap) override
    {
        Decoded d;
        while (d.size < cap) {
            DecodeStatus status;
            switch (m_state) {
            case State::StreamHeader:
                status = StreamHeader();
                break;
            case State::Magic:
                status = Magic();
                break;
            case State::Block:
                status = Block(out, cap, d);
                break;
            }
            if (status != DecodeStatus::More)
                return Stopped(d, status, m_fault ? m_fault : m_in.Offset());
        }
        return d;
    }

private:
    enum class State { StreamHeader, Magic, Block };

    DecodeStatus Missing() const { return m_in.Failed() ? DecodeStatus::ReadError : DecodeStatus::Truncated; }

    // Moves the input to the byte at file offset byte and makes n bytes
    // available there, or as many as the file has.
    bool At(uint64_t byte, size_t n)
    {
        if (byte >= m_in.Offset() && byte - m_in.Offset() <= m_in.Avail())
            m_in.Consume(byte - m_in.Offset());
        else
            m_in.Seek(byte);
        return m_in.Need(n);
    }
    // n (<= 56) bits from the file's bit bit on, which must be available.
    uint64_t Bits(uint64_t bit, int n) const
    {
        const uint8_t* p = m_in.Data() + (bit / 8 - m_in.Offset());
        const int skip = static_cast<int>(bit % 8);
        uint64_t v = 0;
        for (int i = 0; i < (skip + n + 7) / 8; ++i)
            v = v << 8 | p[i];
        const int have = (skip + n + 7) / 8 * 8;
        return v >> (have - skip - n) & ((uint64_t{1} << n) - 1);
    }

    DecodeStatus StreamHeader()
    {
        const uint64_t at = m_in.Offset();
        if (!m_in.Need(4))
            return Missing();
        const uint8_t* p = m_in.Data();
        if (p[0] != 'B' || p[1] != 'Z' || p[2] != 'h' || p[3] < '1' || p[3] > '9')
            return DecodeStatus::Corrupt;
        m_level = p[3] - '0';
        m_combined = 0;
        m_bit = (at + 4) * 8;
        m_state = State::Magic;
        return DecodeStatus::More;
    }

    // At m_bit: a block, or the end of the stream and what follows it.
    DecodeStatus Magic()
    {
        if (!At(m_bit / 8, (kMagicBits + kCrcBits) / 8 + 1) && m_in.Avail() * 8 < m_bit % 8 + kMagicBits + kCrcBits)
            return Missing();
        const uint64_t magic = Bits(m_bit, kMagicBits);
        const uint32_t crc = static_cast<uint32_t>(Bits(m_bit + kMagicBits, kCrcBits));
        if (magic == kBlockMagic) {
            if (m_recorder && m_recorder->Due(m_out)) {
                Checkpoint point;
                point.out = m_out;
                point.in = m_bit / 8;
                point.bits = static_cast<uint8_t>(m_bit % 8);
                point.info = static_cast<uint8_t>(m_level);
                m_recorder->Add(point);
            }
            m_blockCrc = crc;
            m_searchFrom = m_bit + kMagicBits;
            m_failedAt = 0;
            return StartBlock();
        }
        if (magic != kEndMagic || (m_recorder && crc != m_combined))
            return DecodeStatus::Corrupt;
        // The stream ends; another may follow, or zero bytes, or nothing.
        m_in.Consume((m_bit + kMagicBits + kCrcBits + 7) / 8 - m_in.Offset());
        if (!m_in.Fill())
            return m_in.Failed() ? DecodeStatus::ReadError : DecodeStatus::End;
        if (m_in.Data()[0] == 0)
            return m_in.RestIsZero() ? DecodeStatus::End : m_in.Failed() ? DecodeStatus::ReadError : DecodeStatus::Corrupt;
        m_state = State::StreamHeader;
        return DecodeStatus::More;
    }

    // The bit where the next magic after m_searchFrom begins, the input
    // standing at the block's first byte.
    DecodeStatus FindBlockEnd(uint64_t* end)
    {
        const uint64_t first = m_bit / 8;
        size_t want = kSearchStep;
        uint64_t from = m_searchFrom;
        for (;;) {
            const bool whole = At(first, want);
            const uint64_t have = (m_in.Offset() + m_in.Avail()) * 8;  // the first bit not available
            const uint64_t bit = FindMagic(m_in.Data(), m_in.Avail(), m_in.Offset() * 8, from);
            if (bit != kNone) {
                *end = bit;
                return DecodeStatus::More;
            }
            if (!whole || want >= kMaxBlockBytes) {
                m_fault = m_in.Offset() + m_in.Avail();
                return whole ? DecodeStatus::Corrupt : Missing();
            }
            from = have > kMagicBits ? have - kMagicBits + 1 : from;
            want = std::min(want * 2, kMaxBlockBytes);
        }
    }

    // Shifts the block from m_bit to the next magic into a stream of its own
    // and starts decoding it.
    DecodeStatus StartBlock()
    {
        uint64_t end = 0;
        const DecodeStatus found = FindBlockEnd(&end);
        if (found != DecodeStatus::More && m_failedAt) {
            // No later magic makes a block of it: the block is corrupt.
            m_fault = m_failedAt / 8;
            return DecodeStatus::Corrupt;
        }
        if (found != DecodeStatus::More)
            return found;
        try {
            ShiftIntoStream(end);
        } catch (const std::bad_alloc&) {
            return DecodeStatus::NoMemory;
        }
        m_blockEnd = end;
        m_blockGave = false;
        m_bz = bz_stream{};
        if (BZ2_bzDecompressInit(&m_bz, 0, 0) != BZ_OK)
            return DecodeStatus::NoMemory;
        m_decoding = true;
        m_bz.next_in = reinterpret_cast<char*>(m_stream.data());
        m_bz.avail_in = static_cast<unsigned>(m_stream.size());
        m_state = State::Block;
        return DecodeStatus::More;
    }

    // "BZh", the block's bits from m_bit to end, the end magic and the
    // block's CRC as the stream's.
    void ShiftIntoStream(uint64_t end)
    {
        m_stream.assign({'B', 'Z', 'h', static_cast<uint8_t>('0' + m_level)});
        m_stream.reserve((end - m_bit) / 8 + 16);
        BitWriter w(m_stream);
        uint64_t bit = m_bit;
        for (; bit + 8 <= end; bit += 8)
            w.Put(static_cast<uint32_t>(Bits(bit, 8)), 8);
        if (end > bit)
            w.Put(static_cast<uint32_t>(Bits(bit, static_cast<int>(end - bit))), static_cast<int>(end - bit));
        w.Put(static_cast<uint32_t>(kEndMagic >> 24), 24);
        w.Put(static_cast<uint32_t>(kEndMagic & 0xFFFFFF), 24);
        w.Put(m_blockCrc >> 16, 16);
        w.Put(m_blockCrc & 0xFFFF, 16);
        w.Flush();
    }

    DecodeStatus Block(uint8_t* out, size_t cap, Decoded& d)
    {
        m_bz.next_out = reinterpret_cast<char*>(out + d.size);
        m_bz.avail_out = static_cast<unsigned>(std::min<size_t>(cap - d.size, 1u << 30));
        const unsigned before = m_bz.avail_out;
        const int ret = BZ2_bzDecompress(&m_bz);
        const size_t given = before - m_bz.avail_out;
        d.size += given;
        m_out += given;
        m_blockGave = m_blockGave || given;
        if (ret == BZ_OK && (m_bz.avail_out == 0 || given))
            return DecodeStatus::More;
        EndBlock();
        if (ret == BZ_STREAM_END) {
            m_combined = (m_combined << 1 | m_combined >> 31) ^ m_blockCrc;
            m_bit = m_blockEnd;
            m_state = State::Magic;
            return DecodeStatus::More;
        }
        if (ret == BZ_MEM_ERROR)
            return DecodeStatus::NoMemory;
        // A block that fails before giving any text may have been cut at a
        // magic that was only a run of its own data: try the next one.
        if (!m_blockGave) {
            m_failedAt = m_failedAt ? m_failedAt : m_blockEnd;
            m_searchFrom = m_blockEnd + 1;
            return StartBlock();
        }
        m_fault = m_blockEnd / 8;
        return DecodeStatus::Corrupt;
    }

    void EndBlock()
    {
        if (m_decoding)
            BZ2_bzDecompressEnd(&m_bz);
        m_decoding = false;
    }

    CheckpointRecorder* const m_recorder;
    CompressedInput m_in;
    State m_state = State::StreamHeader;
    int m_level = 9;
    uint64_t m_bit = 0;         // where the next magic begins, in bits from the start of the file
    uint64_t m_searchFrom = 0;  // where the search for the end of the block goes on
    uint64_t m_blockEnd = 0;
    uint64_t m_failedAt = 0;    // where the block was taken to end when it first failed
    uint32_t m_blockCrc = 0;
    uint32_t m_combined = 0;    // the pass's: the stream's CRC from its blocks' so far
    uint64_t m_out = 0;
    uint64_t m_fault = 0;       // where a fault lies when it is not where the input stands
    bool m_blockGave = false;
    bool m_decoding = false;
    std::vector<uint8_t> m_stream;  // the block as a stream of its own
    bz_stream m_bz{};
};

}  // namespace

std::unique_ptr<Decoder> MakeBzip2Decoder(int fd, CheckpointRecorder* recorder)
{
    return std::make_unique<Bzip2Decoder>(fd, recorder);
}
