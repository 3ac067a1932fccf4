// The fast inflater (ISA-L's), for reading. It cannot be told to stop at the
// end of a deflate block, so the pass, which must, uses zlib's; but it
// restarts where zlib stopped: the bits still to decode go into its bit
// buffer and the window becomes its dictionary.
#include <isa-l/igzip_lib.h>

#include "compress/format_decoders.h"
#include "compress/stream_step.h"

namespace {

constexpr size_t kInputBlock = 256 << 10;

class FastInflater final : public Decoder {
public:
    FastInflater(int fd, const CheckpointTable& table) : m_table(table), m_in(fd, kInputBlock) {}

    void Start(const Checkpoint& point) override
    {
        isal_inflate_init(&m_s);
        m_s.crc_flag = ISAL_DEFLATE;
        m_wrapped = false;
        m_in.Seek(point.in);
        m_s.read_in = point.partial;
        m_s.read_in_length = point.bits;
        const int window = m_table.Window(point, m_window);
        m_ready = window >= 0 && (window == 0 || isal_inflate_set_dict(&m_s, m_window, window) == COMP_OK);
    }

    Decoded Decode(uint8_t* out, size_t cap) override
    {
        Decoded d;
        if (!m_ready)
            return Stopped(d, DecodeStatus::NoMemory, m_in.Offset());
        while (d.size < cap) {
            if (m_s.block_state == ISAL_BLOCK_FINISH) {
                const DecodeStatus next = NextMember();
                if (next != DecodeStatus::More)
                    return Stopped(d, next, m_in.Offset());
                continue;
            }
            if (m_s.avail_in == 0 && !m_in.Fill())
                return OutOfInput(d, m_in);
            const int ret = StreamStep(m_s, m_in, out, cap, d.size, [&] { return isal_inflate(&m_s); });
            if (ret < 0 || ret == ISAL_NEED_DICT)
                return Stopped(d, DecodeStatus::Corrupt, m_in.Offset());
        }
        return d;
    }

private:
    // A member has ended. The bit buffer may hold whole bytes read past its
    // end; the trailer follows (read already when the member began with its
    // header), then the next member or the end of the text.
    DecodeStatus NextMember()
    {
        const size_t trailer = m_wrapped ? 0 : m_table.Format() == Compression::Gzip ? 8 : 4;
        m_in.Seek(m_in.Offset() - m_s.read_in_length / 8 + trailer);
        m_s.avail_in = 0;
        if (!m_in.Fill() || m_in.Data()[0] == 0)
            return m_in.Failed() ? DecodeStatus::ReadError : DecodeStatus::End;
        isal_inflate_reset(&m_s);
        m_s.crc_flag = m_table.Format() == Compression::Gzip ? ISAL_GZIP : ISAL_ZLIB;
        m_wrapped = true;
        return DecodeStatus::More;
    }

    const CheckpointTable& m_table;
    CompressedInput m_in;
    inflate_state m_s{};
    bool m_ready = false;
    bool m_wrapped = false;  // the member began with its header, which the inflater read
    uint8_t m_window[kWindowSize];
};

}  // namespace

std::unique_ptr<Decoder> MakeFastInflater(int fd, const CheckpointTable& table)
{
    return std::make_unique<FastInflater>(fd, table);
}
