// The decoder of each format (compress/decoder.h builds them). recorder is
// null for a decoder that reads from the checkpoints of table, and table null
// for the pass's.
#pragma once

#include <memory>

#include "compress/decoder.h"

// zlib's inflater: the pass's for gzip and zlib, since it stops at the end
// of every deflate block, and the readers' wherever the fast one fails.
std::unique_ptr<Decoder> MakeZlibInflater(Compression format, int fd, CheckpointRecorder* recorder,
                                          const CheckpointTable* table);
// The fast inflater, which restarts at a bit with a window but cannot be
// stopped at a block's end: the readers'.
std::unique_ptr<Decoder> MakeFastInflater(int fd, const CheckpointTable& table);
std::unique_ptr<Decoder> MakeZstdDecoder(int fd, CheckpointRecorder* recorder);
std::unique_ptr<Decoder> MakeXzDecoder(int fd, CheckpointRecorder* recorder);
std::unique_ptr<Decoder> MakeBzip2Decoder(int fd, CheckpointRecorder* recorder);
