// The files of a rotated log, by the names that log rotation gives them,
// oldest first and the live file last:
//
//   app.log.N, app.log.N.gz (.zst, .xz, .bz2)   numbered: a higher N is
//       older; N is a decimal number without leading zeros (0 is one), and
//       the numbers may have gaps
//   app.log-YYYYMMDD, app.log-YYYYMMDDHH, app.log-YYYY-MM-DD, each with or
//       without a compression suffix   dated: an older date is older
//   app.log   the live file, last
//
// No other name is a part: app.log.bak, app.log.1.tmp, app.log.2.gz.partial,
// app.log.01, otherapp.log.1. Where numbered and dated parts are both there
// (the rotation was set up anew), each keeps its own order and the kind whose
// newest part was written first comes first. Two parts of one number or one
// date (app.log.2 while it is being compressed into app.log.2.gz) hold the
// same text: the uncompressed one is the part, the other is left out. A part
// that is a link, not a regular file, or not readable is left out too, with
// the reason, for the caller to show; the live file is the one name the
// user gave, and is followed when it is a link.
//
// Recognising a rotation between two listings. A rotation renames: the live
// file's identity (device and inode) moves to app.log.1 (or app.log-DATE),
// app.log.1's to app.log.2, and so on, and a new live file begins. Under
// delaycompress a part is compressed one rotation later: app.log.1 becomes
// app.log.2.gz, a file of a new identity with the same text. Under
// copytruncate the live file keeps its identity but begins again, and its
// text goes to a new file, app.log.1. So each part of the new listing is the
// part of the old one
//   - whose identity it has, when its text still begins as that part's did
//     and is no shorter (a program writes on to the file it holds open until
//     it is told to open the new one); else
//   - whose text its own is: the same first bytes and the same length, or no
//     shorter for the old live file, which may have grown just before it was
//     rotated. Parts keep their order through a rotation, so a match by text
//     never goes back before a match already made.
// A new part that matches none holds new text (the live file begun anew); an
// old part that none matches is gone (the rotation's count ran out).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The compression a part's name says; what it holds decides when it is read.
enum class PartCompression { None, Gzip, Zstd, Xz, Bzip2 };

struct RotatedPart {
    std::string name;  // in the folder
    PartCompression compression = PartCompression::None;
    dev_t dev = 0;
    ino_t ino = 0;
    int64_t size = 0;  // of the file
};

enum class LeftOutReason {
    Link,        // a link: it may lead anywhere
    NotRegular,  // a folder, a device, a FIFO, a socket
    Unreadable,
    SameText,    // another part has its number or date
    Missing,     // the live file is not there (rotated, not yet begun anew)
};

struct LeftOutPart {
    std::string name;
    LeftOutReason reason;
};

struct RotatedSet {
    std::string folder;              // where the parts are, as the live path names it
    std::vector<RotatedPart> parts;  // oldest first; the live file last
    std::vector<LeftOutPart> leftOut;
};

// The set of the live file at livePath, from its folder's listing; a folder
// that cannot be listed gives no parts but the live file's verdict.
RotatedSet FindRotatedSet(const std::string& livePath);

// What is known of a part's text, to follow it across a rotation.
struct PartText {
    dev_t dev = 0;
    ino_t ino = 0;
    int64_t size = -1;  // the text's length; -1 when it is not known
    std::string head;   // its first bytes, up to kPartHeadBytes
};
constexpr size_t kPartHeadBytes = 4096;

// The identity, size and first bytes of a plain part. A compressed part's
// text is what it decompresses to: its head and size are left for the
// caller to fill (size -1, no head), and until then it matches by identity
// alone.
PartText ReadPartText(const RotatedSet& set, const RotatedPart& part);

// For each part of now, in its order, the index in before of the part whose
// text it holds, or -1 for new text. The last of before is the live file.
std::vector<int> MatchRotation(const std::vector<PartText>& before, const std::vector<PartText>& now);
