/*
 * Packs row starts into blocks: a short header, the differences between neighbouring entries at
 * one or two bytes each, then the differences too large for that, whole. The first entry is not in
 * the packed bytes but kept beside them as the base, from which decoding starts. The writer
 * encodes into memory from an arena, which cuts it from maps that the store keeps. A short
 * difference equal to the escape value stands for the next whole one, so a walk that starts inside
 * a block must know how many escapes lie before it.
 */
#include "document/index_blocks.h"

#include <algorithm>
#include <cstring>

#include "document/offset_steps.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int kHeader = kBlockHeader;
constexpr uint32_t kEscape1 = 0xff, kEscape2 = 0xffff;

int Width(const uint8_t* data) { return data[0]; }
int Escapes(const uint8_t* data) { return data[1]; }
uint32_t EscapeOf(int width) { return width == 1 ? kEscape1 : kEscape2; }
const uint8_t* Differences(const uint8_t* data) { return data + kHeader; }

uint32_t Difference(const uint8_t* data, int j)
{
    const uint8_t* p = Differences(data);
    if (Width(data) == 1)
        return p[j];
    // A two-byte difference need not be aligned, so it is copied out.
    uint16_t d;
    std::memcpy(&d, p + 2 * j, sizeof d);
    return d;
}

// The escaped difference number n of the block.
int64_t Escaped(const uint8_t* data, int n)
{
    // The whole differences follow the short ones: with 10 entries at width 2 those take 18 bytes,
    // so number 1 begins 18 + 8 = 26 bytes past the header.
    const uint8_t* p = Differences(data) + (BlockEntries(data) - 1) * Width(data) + n * sizeof(int64_t);
    int64_t d;
    std::memcpy(&d, p, sizeof d);
    return d;
}

// The sum of the bytes [from, to) of p.
uint64_t SumBytes(const uint8_t* p, int from, int to)
{
    uint64_t sum = 0;
    int j = from;
#if defined(__SSE2__)
    // The sum of absolute differences against zero adds up eight bytes into each 64-bit half; the
    // two halves are joined after the loop.
    __m128i acc = _mm_setzero_si128();
    for (; j + 16 <= to; j += 16)
        acc = _mm_add_epi64(acc, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j)),
                                              _mm_setzero_si128()));
    sum = static_cast<uint64_t>(_mm_cvtsi128_si64(acc)) + static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(acc, acc)));
#endif
    for (; j < to; ++j)
        sum += p[j];
    return sum;
}

// The differences [from, to) added up, the escaped ones whole, of which
// there are escapes before from; *escaped gets the escapes among them.
int64_t SumDifferences(const uint8_t* data, int from, int to, int escapes, int* escaped)
{
    const int width = Width(data);
    uint64_t sum = 0;
    if (width == 1)
        sum = SumBytes(Differences(data), from, to);
    else
        for (int j = from; j < to; ++j)
            sum += Difference(data, j);
    // The sum so far counts an escape as the escape value itself, so only the remainder is added:
    // a difference of 300 at width 1 gave 255 above and gives 45 here.
    int n = 0;
    if (Escapes(data) != 0) {
        const uint32_t escape = EscapeOf(width);
        for (int j = from; j < to; ++j)
            if (Difference(data, j) == escape)
                sum += static_cast<uint64_t>(Escaped(data, escapes + n++)) - escape;
    }
    *escaped = n;
    return static_cast<int64_t>(sum);
}

// The differences of the n entries whose low words low holds, a byte each,
// into out; false when one needs more than a byte.
bool NarrowDifferences(const uint32_t* low, int n, uint8_t* out)
{
    int k = 1;
    bool narrow = true;
#if defined(__SSE2__)
    // Differences within a piece of the file stay below 2 GiB: they compare as signed.
    const __m128i most = _mm_set1_epi32(static_cast<int>(kEscape1) - 1);
    __m128i over = _mm_setzero_si128();
    auto at = [&](int j) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(low + j)); };
    for (; k + 16 <= n; k += 16) {
        const __m128i d0 = _mm_sub_epi32(at(k), at(k - 1)), d1 = _mm_sub_epi32(at(k + 4), at(k + 3));
        const __m128i d2 = _mm_sub_epi32(at(k + 8), at(k + 7)), d3 = _mm_sub_epi32(at(k + 12), at(k + 11));
        // Packing saturates what does not fit, so the bytes written are of no use once a
        // difference exceeds 254. That is noted in over, and the result is false.
        over = _mm_or_si128(over, _mm_or_si128(_mm_or_si128(_mm_cmpgt_epi32(d0, most), _mm_cmpgt_epi32(d1, most)),
                                               _mm_or_si128(_mm_cmpgt_epi32(d2, most), _mm_cmpgt_epi32(d3, most))));
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(d0, d1), _mm_packs_epi32(d2, d3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k - 1), bytes);
    }
    narrow = _mm_movemask_epi8(over) == 0;
#endif
    for (; k < n; ++k) {
        // The subtraction wraps as the low words do: from 0xfffffffe to 5 it gives 7.
        const uint32_t d = low[k] - low[k - 1];
        narrow &= d < kEscape1;
        out[k - 1] = static_cast<uint8_t>(d);
    }
    return narrow;
}

uint8_t* WriteHeader(uint8_t* data, int width, int escapes, int n)
{
    data[0] = static_cast<uint8_t>(width);
    data[1] = static_cast<uint8_t>(escapes);
    data[2] = static_cast<uint8_t>(n);
    data[3] = static_cast<uint8_t>(n >> 8);
    return data + kHeader;
}

}  // namespace

uint8_t* CBlockStore::Map(size_t bytes)
{
    // The mapping is made before the lock is taken, so that other threads wait for the list only.
    // The address is read before the move empties map.
    auto map = std::make_unique<PageMapping>(bytes);
    if (!map->Data())
        return nullptr;
    auto* p = map->As<uint8_t>();
    std::lock_guard lock(m_mutex);
    m_aMaps.push_back(std::move(map));
    return p;
}

CBlockArena::CBlockArena(std::shared_ptr<CBlockStore> store, size_t mapBytes)
    : m_store(std::move(store)), m_nMapBytes(mapBytes)
{
}

bool CBlockArena::Refill()
{
    uint8_t* p = m_store->Map(m_nMapBytes);
    if (!p)
        return false;
    // What is left of the old map goes unused, but its blocks stay, since the store keeps the map.
    // When mapping fails the old rest is kept, and a smaller block may still fit there.
    m_p = p;
    m_nLeft = m_nMapBytes;
    return true;
}

uint8_t* CBlockArena::Take(size_t n)
{
    // A block lies within one map, so one larger than a whole map is refused without mapping.
    if (n > m_nLeft && (n > m_nMapBytes || !Refill()))
        return nullptr;
    uint8_t* p = m_p;
    m_p += n;
    m_nLeft -= n;
    return p;
}


const uint8_t* EncodeBlock(int64_t first, const uint32_t* low, int n, CBlockArena& arena)
{
    // Most often every difference fits a byte: one pass, no escape.
    uint8_t differences[kBlockEntries];
    if (NarrowDifferences(low, n, differences)) {
        uint8_t* data = arena.Take(kHeader + n - 1);
        if (!data)
            return nullptr;
        std::memcpy(WriteHeader(data, 1, 0, n), differences, n - 1);
        return data;
    }
    // The low words give only the differences, and first supplies the upper half, so entries past
    // 4 GiB come out whole while neighbours lie less than 4 GiB apart.
    int64_t entries[kBlockEntries];
    entries[0] = first;
    for (int k = 1; k < n; ++k)
        entries[k] = entries[k - 1] + static_cast<uint32_t>(low[k] - low[k - 1]);
    return EncodeBlock(entries, n, arena);
}

const uint8_t* EncodeBlock(const int64_t* entries, int n, CBlockArena& arena)
{
    // The narrower width unless its escapes cost more than the wider one.
    int over1 = 0, over2 = 0;
    for (int k = 1; k < n; ++k) {
        const auto d = static_cast<uint64_t>(entries[k] - entries[k - 1]);
        over1 += d >= kEscape1;
        over2 += d >= kEscape2;
    }
    // With 16 differences, one of 300 costs 16 + 8 = 24 bytes at width 1 against 32 at width 2, so
    // width 1 is kept; three of them cost 40, and width 2 is taken.
    const int width = (n - 1) + over1 * 8 <= 2 * (n - 1) + over2 * 8 ? 1 : 2;
    const int escapes = width == 1 ? over1 : over2;
    const uint32_t escape = EscapeOf(width);
    uint8_t* data = arena.Take(kHeader + (n - 1) * width + escapes * sizeof(int64_t));
    if (!data)
        return nullptr;
    uint8_t* p = WriteHeader(data, width, escapes, n);
    uint8_t* whole = p + (n - 1) * width;
    for (int k = 1; k < n; ++k) {
        const int64_t d = entries[k] - entries[k - 1];
        // A difference equal to the escape value is written whole too, since it could not be told
        // from the mark.
        const auto kept = static_cast<uint64_t>(d) >= escape ? escape : static_cast<uint32_t>(d);
        if (width == 1) {
            *p++ = static_cast<uint8_t>(kept);
        } else {
            const auto two = static_cast<uint16_t>(kept);
            std::memcpy(p, &two, sizeof two);
            p += 2;
        }
        if (kept == escape) {
            std::memcpy(whole, &d, sizeof d);
            whole += sizeof d;
        }
    }
    return data;
}

// out needs room for all entries of the block. The whole differences are used up in the order in
// which their escapes appear.
void DecodeBlock(const uint8_t* data, int64_t base, int64_t* out)
{
    const int n = BlockEntries(data);
    const uint32_t escape = EscapeOf(Width(data));
    out[0] = base;
    for (int k = 1, escapes = 0; k < n; ++k) {
        const uint32_t d = Difference(data, k - 1);
        out[k] = out[k - 1] + (d == escape ? Escaped(data, escapes++) : d);
    }
}

void BlockPlace::Enter(const IndexBlock& block)
{
    data = block.data;
    first = block.first;
    base = block.base;
    entries = BlockEntries(block.data);
    // Entry k, its value in offset, and the number of escapes among the first k differences belong
    // together; a move has to change all three.
    k = 0;
    offset = base;
    escapes = 0;
}

void BlockPlace::Move(int to)
{
    // Difference j leads from entry j to j + 1, so a move adds or takes back those between the two
    // places. From k = 100, entry 60 is reached by taking back 40 differences, entry 30 by adding
    // up 30 from the start.
    int escaped = 0;
    if (to >= k) {
        offset += SumDifferences(data, k, to, escapes, &escaped);
        escapes += escaped;
    } else if (to < k - to) {
        // Nearer the block's start than the place.
        offset = base + SumDifferences(data, 0, to, 0, &escaped);
        escapes = escaped;
    } else {
        // The escapes before to: those before k, less the ones from to on.
        int back = 0;
        if (Escapes(data) != 0)
            for (int j = to; j < k; ++j)
                back += Difference(data, j) == EscapeOf(Width(data));
        // With 5 escapes before k, 2 of them from to on, the first whole difference taken back is
        // number 3.
        offset -= SumDifferences(data, to, k, escapes - back, &escaped);
        escapes -= back;
    }
    k = to;
}

void BlockPlace::MoveToLastAtOrBefore(int64_t at)
{
    // The walk below only goes forward, so a target behind the place starts over. With entries 0,
    // 40 and 90, 89 ends on entry 1 and 90 on entry 2; of equal entries the last is taken, and a
    // target before the base stays on entry 0.
    if (at < offset)
        MoveTo(0);
    const uint32_t escape = EscapeOf(Width(data));
    while (k + 1 < entries) {
        const uint32_t d = Difference(data, k);
        const int64_t next = offset + (d == escape ? Escaped(data, escapes) : d);
        if (next > at)
            break;
        escapes += d == escape;
        offset = next;
        ++k;
    }
}

bool CBlockWriter::AddLow(int64_t base, const uint32_t* low, size_t n)
{
    size_t k = 0;
    // The block begun is filled first; then whole blocks at once.
    while (k < n && m_nHeld != 0)
        if (!Add(NearPast(base, low[k++])))
            return false;
    // Either nothing is held by now or no entries are left, so whole blocks can bypass the held
    // entries and still be numbered in order.
    for (; n - k >= kBlockEntries; k += kBlockEntries) {
        const int64_t first = NearPast(base, low[k]);
        const uint8_t* data = EncodeBlock(first, low + k, kBlockEntries, m_arena);
        if (!data)
            return false;
        m_blocks.push_back({m_nNext, first, data});
        m_nNext += kBlockEntries;
    }
    // The rest, less than a block, is held until more entries come or Flush ends the block.
    while (k < n)
        if (!Add(NearPast(base, low[k++])))
            return false;
    return true;
}

bool CBlockWriter::Flush()
{
    if (m_nHeld == 0)
        return true;
    // When there is no room, the entries stay held and m_nNext stands, so no row number is
    // skipped.
    const uint8_t* data = EncodeBlock(m_aEntries, m_nHeld, m_arena);
    if (!data)
        return false;
    m_blocks.push_back({m_nNext, m_aEntries[0], data});
    m_nNext += m_nHeld;
    m_nHeld = 0;
    return true;
}
