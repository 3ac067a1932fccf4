// zstd: frames are independent, so each frame's start is a restart point.
// The blocks of one frame share their history and tables, and libzstd
// offers no way to start between them.
#include <zstd.h>
#include <zstd_errors.h>

#include "compress/format_decoders.h"

namespace {

class ZstdDecoder final : public Decoder {
public:
    ZstdDecoder(int fd, CheckpointRecorder* recorder)
        : m_recorder(recorder), m_in(fd, ZSTD_DStreamInSize()), m_z(ZSTD_createDCtx())
    {
    }
    ~ZstdDecoder() override { ZSTD_freeDCtx(m_z); }

    void Start(const Checkpoint& point) override
    {
        m_in.Seek(point.in);
        m_out = point.out;
        m_frameStart = true;
        if (m_z)
            ZSTD_DCtx_reset(m_z, ZSTD_reset_session_only);
    }

    Decoded Decode(uint8_t* out, size_t cap) override
    {
        Decoded d;
        if (!m_z)
            return Stopped(d, DecodeStatus::NoMemory, m_in.Offset());
        while (d.size < cap) {
            const bool more = m_in.Fill();
            if (m_frameStart) {
                if (!more)
                    return Stopped(d, m_in.Failed() ? DecodeStatus::ReadError : DecodeStatus::End, m_in.Offset());
                if (m_recorder && m_recorder->Due(m_out)) {
                    Checkpoint point;
                    point.out = m_out;
                    point.in = m_in.Offset();
                    m_recorder->Add(point);
                }
                m_frameStart = false;
            }
            if (!more && m_in.Failed())
                return OutOfInput(d, m_in);
            // Past the end of the file the decoder is asked once more, with
            // no input, for what it still holds.
            ZSTD_inBuffer in{m_in.Data(), m_in.Avail(), 0};
            ZSTD_outBuffer o{out + d.size, cap - d.size, 0};
            const size_t ret = ZSTD_decompressStream(m_z, &o, &in);
            m_in.Consume(in.pos);
            d.size += o.pos;
            m_out += o.pos;
            if (ZSTD_isError(ret)) {
                const ZSTD_ErrorCode code = ZSTD_getErrorCode(ret);
                const bool memory = code == ZSTD_error_memory_allocation ||
                                    code == ZSTD_error_frameParameter_windowTooLarge;
                return Stopped(d, memory ? DecodeStatus::NoMemory : DecodeStatus::Corrupt, m_in.Offset());
            }
            if (ret == 0)
                m_frameStart = true;
            else if (!more && o.pos == 0)
                return OutOfInput(d, m_in);
        }
        return d;
    }

private:
    CheckpointRecorder* const m_recorder;
    CompressedInput m_in;
    ZSTD_DCtx* const m_z;
    uint64_t m_out = 0;
    bool m_frameStart = true;  // the next byte begins a frame
};

}  // namespace

std::unique_ptr<Decoder> MakeZstdDecoder(int fd, CheckpointRecorder* recorder)
{
    return std::make_unique<ZstdDecoder>(fd, recorder);
}
