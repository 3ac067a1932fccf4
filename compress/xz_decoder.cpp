// xz: a stream is a header, blocks, an index of the blocks and a footer;
// streams may follow one another, with zero padding between them. Every
// block starts afresh, so a block's header is a restart point; the decoder
// walks the structure itself to know where blocks begin. The pass checks the
// index against the blocks it decoded and the footer against the header.
#include <lzma.h>

#include "compress/format_decoders.h"
#include "compress/stream_step.h"

namespace {

constexpr size_t kInputBlock = 256 << 10;
constexpr uint64_t kMemoryLimit = 512ull << 20;  // a decoder's, above every preset's needs

class XzDecoder final : public Decoder {
public:
    XzDecoder(int fd, CheckpointRecorder* recorder) : m_recorder(recorder), m_in(fd, kInputBlock) {}
    ~XzDecoder() override
    {
        lzma_end(&m_z);
        lzma_index_hash_end(m_hash, nullptr);
        if (m_index)
            lzma_index_end(m_index, nullptr);
    }

    void Start(const Checkpoint& point) override
    {
        m_in.Seek(point.in);
        m_out = point.out;
        // A reader knows the stream's check from its checkpoint, and compares
        // the footer with that alone.
        m_flags = lzma_stream_flags{};
        m_flags.backward_size = LZMA_VLI_UNKNOWN;
        m_flags.check = static_cast<lzma_check>(point.info);
        m_state = m_recorder ? State::StreamHeader : State::BlockHeader;
    }

    Decoded Decode(uint8_t* out, size_t cap) override
    {
        Decoded d;
        while (d.size < cap) {
            DecodeStatus status = DecodeStatus::More;
            switch (m_state) {
            case State::StreamHeader:
                status = StreamHeader();
                break;
            case State::BlockHeader:
                status = BlockHeader();
                break;
            case State::Block:
                status = Block(out, cap, d);
                break;
            case State::Index:
                status = Index();
                break;
            case State::Footer:
                status = Footer();
                break;
            case State::Padding:
                status = Padding();
                break;
            }
            if (status != DecodeStatus::More)
                return Stopped(d, status, m_in.Offset());
        }
        return d;
    }

private:
    enum class State { StreamHeader, BlockHeader, Block, Index, Footer, Padding };

    DecodeStatus Missing() const { return m_in.Failed() ? DecodeStatus::ReadError : DecodeStatus::Truncated; }

    DecodeStatus StreamHeader()
    {
        if (!m_in.Need(LZMA_STREAM_HEADER_SIZE))
            return Missing();
        if (lzma_stream_header_decode(&m_flags, m_in.Data()) != LZMA_OK)
            return DecodeStatus::Corrupt;
        m_in.Consume(LZMA_STREAM_HEADER_SIZE);
        if (m_recorder && !(m_hash = lzma_index_hash_init(m_hash, nullptr)))
            return DecodeStatus::NoMemory;
        m_state = State::BlockHeader;
        return DecodeStatus::More;
    }

    DecodeStatus BlockHeader()
    {
        if (!m_in.Need(1))
            return Missing();
        if (m_in.Data()[0] == 0) {
            m_state = State::Index;
            return m_recorder ? DecodeStatus::More : StartIndexDecoder();
        }
        lzma_filter filters[LZMA_FILTERS_MAX + 1];
        m_block = lzma_block{};
        m_block.version = 1;
        m_block.check = m_flags.check;
        m_block.filters = filters;
        m_block.header_size = lzma_block_header_size_decode(m_in.Data()[0]);
        if (!m_in.Need(m_block.header_size))
            return Missing();
        if (lzma_block_header_decode(&m_block, nullptr, m_in.Data()) != LZMA_OK)
            return DecodeStatus::Corrupt;
        const uint64_t memory = lzma_raw_decoder_memusage(filters);
        lzma_ret ret = memory > kMemoryLimit ? LZMA_MEMLIMIT_ERROR : lzma_block_decoder(&m_z, &m_block);
        lzma_filters_free(filters, nullptr);
        m_block.filters = nullptr;
        if (ret != LZMA_OK)
            return ret == LZMA_MEM_ERROR || ret == LZMA_MEMLIMIT_ERROR ? DecodeStatus::NoMemory : DecodeStatus::Corrupt;
        if (m_recorder && m_recorder->Due(m_out)) {
            Checkpoint point;
            point.out = m_out;
            point.in = m_in.Offset();
            point.info = static_cast<uint8_t>(m_flags.check);
            m_recorder->Add(point);
        }
        m_in.Consume(m_block.header_size);
        m_state = State::Block;
        return DecodeStatus::More;
    }

    DecodeStatus Block(uint8_t* out, size_t cap, Decoded& d)
    {
        if (!m_in.Fill())
            return Missing();
        m_z.avail_in = 0;  // the header and index steps read the input too: take it afresh
        const size_t before = d.size;
        const lzma_ret ret = StreamStep(m_z, m_in, out, cap, d.size, [&] { return lzma_code(&m_z, LZMA_RUN); });
        m_out += d.size - before;
        if (ret == LZMA_STREAM_END) {
            if (m_recorder &&
                lzma_index_hash_append(m_hash, lzma_block_unpadded_size(&m_block), m_block.uncompressed_size) != LZMA_OK)
                return DecodeStatus::Corrupt;
            m_state = State::BlockHeader;
            return DecodeStatus::More;
        }
        if (ret == LZMA_MEM_ERROR)
            return DecodeStatus::NoMemory;
        return ret == LZMA_OK ? DecodeStatus::More : DecodeStatus::Corrupt;
    }

    // A reader that began inside the stream knows none of the blocks before
    // it, so it decodes the index only to learn where it ends.
    DecodeStatus StartIndexDecoder()
    {
        if (m_index) {
            lzma_index_end(m_index, nullptr);
            m_index = nullptr;
        }
        return lzma_index_decoder(&m_z, &m_index, kMemoryLimit) == LZMA_OK ? DecodeStatus::More : DecodeStatus::NoMemory;
    }

    DecodeStatus Index()
    {
        if (!m_in.Fill())
            return Missing();
        lzma_ret ret;
        if (m_recorder) {
            size_t used = 0;
            ret = lzma_index_hash_decode(m_hash, m_in.Data(), &used, m_in.Avail());
            m_in.Consume(used);
        } else {
            m_z.next_in = m_in.Data();
            m_z.avail_in = m_in.Avail();
            ret = lzma_code(&m_z, LZMA_RUN);
            m_in.Consume(m_in.Avail() - m_z.avail_in);
        }
        if (ret == LZMA_STREAM_END) {
            m_state = State::Footer;
            return DecodeStatus::More;
        }
        if (ret == LZMA_MEM_ERROR)
            return DecodeStatus::NoMemory;
        return ret == LZMA_OK ? DecodeStatus::More : DecodeStatus::Corrupt;
    }

    DecodeStatus Footer()
    {
        if (!m_in.Need(LZMA_STREAM_HEADER_SIZE))
            return Missing();
        lzma_stream_flags footer;
        if (lzma_stream_footer_decode(&footer, m_in.Data()) != LZMA_OK ||
            lzma_stream_flags_compare(&m_flags, &footer) != LZMA_OK ||
            (m_recorder && footer.backward_size != lzma_index_hash_size(m_hash)))
            return DecodeStatus::Corrupt;
        m_in.Consume(LZMA_STREAM_HEADER_SIZE);
        m_padding = 0;
        m_state = State::Padding;
        return DecodeStatus::More;
    }

    // Zero bytes, four at a time, may follow a stream; then another stream
    // or the end of the file.
    DecodeStatus Padding()
    {
        while (m_in.Fill() && m_in.Data()[0] == 0) {
            m_in.Consume(1);
            ++m_padding;
        }
        if (m_in.Failed())
            return DecodeStatus::ReadError;
        if (m_padding % 4)
            return DecodeStatus::Corrupt;
        if (!m_in.Fill())
            return DecodeStatus::End;
        m_state = State::StreamHeader;
        return DecodeStatus::More;
    }

    CheckpointRecorder* const m_recorder;
    CompressedInput m_in;
    lzma_stream m_z = LZMA_STREAM_INIT;
    lzma_stream_flags m_flags{};
    lzma_block m_block{};
    lzma_index_hash* m_hash = nullptr;  // the pass's: the blocks of this stream, for its index
    lzma_index* m_index = nullptr;      // a reader's: the index it skips
    State m_state = State::StreamHeader;
    uint64_t m_out = 0;
    uint64_t m_padding = 0;
};

}  // namespace

std::unique_ptr<Decoder> MakeXzDecoder(int fd, CheckpointRecorder* recorder)
{
    return std::make_unique<XzDecoder>(fd, recorder);
}
