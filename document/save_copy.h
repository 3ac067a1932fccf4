// Saving a copy of the document's bytes under a name the user chose.
//
// The bytes go to a new file beside the target (".NAME.XXXXXXXX", made
// through the write guard with O_EXCL, so no other file is written), are
// synced to the disk, and the file is then renamed over the target: the
// target is either what it was or the whole copy, never a part of it, and a
// failure leaves no file behind. A target that exists keeps its permission
// bits; a link under the target's name is replaced, not followed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "document/write_guard.h"

struct SaveCopyResult {
    bool saved = false;
    int error = 0;                     // errno of what failed, 0 when the source did
    WriteRisk risk = WriteRisk::None;  // the guard's refusal
    std::string where;                 // the link or file the guard refused
};

// Reads up to n bytes of the source at offset into out: how many were read
// (fewer only where the source ends), or -1 when it cannot be read (the
// reader has told why).
using SourceReader = std::function<int(char* out, int64_t offset, int n)>;

// Writes the size bytes that read gives to target. A source that ends
// before size bytes is a failure (ENODATA): the copy would not be the
// document's.
SaveCopyResult SaveCopy(const std::string& target, int64_t size, const SourceReader& read);
