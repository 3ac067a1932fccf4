// One call of a decompressor whose state has zlib's four buffer fields
// (next_in, avail_in, next_out, avail_out: zlib's, ISA-L's and liblzma's
// have them), fed from a CompressedInput that has bytes available.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "compress/input.h"

// Gives the decompressor the input's bytes when it holds none, and out from
// given up to cap; runs call; takes what it used from the input and adds
// what it wrote to given. Returns what call returned.
template <typename State, typename Call>
auto StreamStep(State& s, CompressedInput& in, uint8_t* out, size_t cap, size_t& given, Call call)
{
    using InSize = decltype(s.avail_in);
    using OutSize = decltype(s.avail_out);
    if (s.avail_in == 0) {
        s.next_in = const_cast<decltype(s.next_in)>(in.Data());
        s.avail_in = static_cast<InSize>(std::min<size_t>(in.Avail(), std::numeric_limits<InSize>::max()));
    }
    s.next_out = out + given;
    s.avail_out = static_cast<OutSize>(std::min<size_t>(cap - given, std::numeric_limits<OutSize>::max()));
    const InSize inBefore = s.avail_in;
    const OutSize outBefore = s.avail_out;
    const auto ret = call();
    in.Consume(inBefore - s.avail_in);
    given += outBefore - s.avail_out;
    return ret;
}
