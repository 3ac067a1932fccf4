// zlib's inflater. In the pass it starts at the file's first header and
// stops at the end of every deflate block (Z_BLOCK), where a checkpoint can
// be taken: the bits of the last byte not yet used and the window, which
// zlib hands out. From a checkpoint it starts in raw deflate, primed with
// those bits and the window; it then reads the member's trailer itself.
#include <zlib.h>

#include "compress/format_decoders.h"
#include "compress/stream_step.h"

namespace {

constexpr size_t kInputBlock = 256 << 10;

class ZlibInflater final : public Decoder {
public:
    ZlibInflater(Compression format, int fd, CheckpointRecorder* recorder, const CheckpointTable* table)
        : m_format(format), m_recorder(recorder), m_table(table), m_in(fd, kInputBlock)
    {
        m_ready = inflateInit2(&m_z, WrappedBits()) == Z_OK;
    }
    ~ZlibInflater() override
    {
        if (m_ready)
            inflateEnd(&m_z);
    }

    void Start(const Checkpoint& point) override
    {
        m_in.Seek(point.in);
        m_z.avail_in = 0;
        m_out = point.out;
        m_raw = m_table != nullptr;
        if (!m_ready || inflateReset2(&m_z, m_raw ? -MAX_WBITS : WrappedBits()) != Z_OK)
            return;
        if (!m_raw)
            return;
        const int window = m_table->Window(point, m_window);
        m_ready = window >= 0 && (point.bits == 0 || inflatePrime(&m_z, point.bits, point.partial) == Z_OK) &&
                  (window == 0 || inflateSetDictionary(&m_z, m_window, window) == Z_OK);
    }

    Decoded Decode(uint8_t* out, size_t cap) override
    {
        Decoded d;
        if (!m_ready)
            return Stopped(d, DecodeStatus::NoMemory, m_in.Offset());
        while (d.size < cap) {
            if (m_z.avail_in == 0 && !m_in.Fill())
                return OutOfInput(d, m_in);
            const size_t before = d.size;
            const uint64_t at = m_in.Offset();
            const int ret =
                StreamStep(m_z, m_in, out, cap, d.size, [&] { return inflate(&m_z, m_recorder ? Z_BLOCK : Z_NO_FLUSH); });
            if (m_in.Offset() != at)
                m_last = m_z.next_in[-1];
            m_out += d.size - before;
            if (ret == Z_STREAM_END) {
                const DecodeStatus next = NextMember();
                if (next != DecodeStatus::More)
                    return Stopped(d, next, m_in.Offset());
            } else if (ret == Z_MEM_ERROR) {
                return Stopped(d, DecodeStatus::NoMemory, m_in.Offset());
            } else if (ret != Z_OK && ret != Z_BUF_ERROR) {
                return Stopped(d, DecodeStatus::Corrupt, m_in.Offset());
            } else if (m_recorder) {
                RecordAtBlockEnd();
            }
        }
        return d;
    }

private:
    int WrappedBits() const { return m_format == Compression::Gzip ? MAX_WBITS + 16 : MAX_WBITS; }

    // A member (or the zlib stream) has ended: the next one begins, the file
    // ends (zero bytes that pad it to a block are no member), or what
    // follows is no member.
    DecodeStatus NextMember()
    {
        m_z.avail_in = 0;
        if (m_raw) {
            const size_t trailer = m_format == Compression::Gzip ? 8 : 4;
            if (!m_in.Need(trailer))
                return m_in.Failed() ? DecodeStatus::ReadError : DecodeStatus::Truncated;
            m_in.Consume(trailer);
            m_raw = false;
        }
        if (!m_in.Fill())
            return m_in.Failed() ? DecodeStatus::ReadError : DecodeStatus::End;
        if (m_in.Data()[0] == 0) {
            if (m_in.RestIsZero())
                return DecodeStatus::End;
            return m_in.Failed() ? DecodeStatus::ReadError : DecodeStatus::Corrupt;
        }
        return inflateReset2(&m_z, WrappedBits()) == Z_OK ? DecodeStatus::More : DecodeStatus::Corrupt;
    }

    // Right after a block's end (or a member's header) the text can be
    // decoded again from the next bit, given the window; not after the last
    // block, where the member's trailer follows.
    void RecordAtBlockEnd()
    {
        if (!(m_z.data_type & 128) || (m_z.data_type & 64) || !m_recorder->Due(m_out))
            return;
        Checkpoint point;
        point.out = m_out;
        point.in = m_in.Offset();
        point.bits = static_cast<uint8_t>(m_z.data_type & 7);
        point.partial = point.bits ? static_cast<uint8_t>(m_last >> (8 - point.bits)) : 0;
        uInt window = 0;
        inflateGetDictionary(&m_z, m_window, &window);
        m_recorder->Add(point, m_window, window);
    }

    const Compression m_format;
    CheckpointRecorder* const m_recorder;
    const CheckpointTable* const m_table;
    CompressedInput m_in;
    z_stream m_z{};
    bool m_ready = false;
    bool m_raw = false;   // decoding raw deflate from a checkpoint: the trailer is ours to skip
    uint64_t m_out = 0;   // the text offset of the next byte
    uint8_t m_last = 0;   // the last byte inflate took
    uint8_t m_window[kWindowSize];
};

}  // namespace

std::unique_ptr<Decoder> MakeZlibInflater(Compression format, int fd, CheckpointRecorder* recorder,
                                          const CheckpointTable* table)
{
    return std::make_unique<ZlibInflater>(format, fd, recorder, table);
}
