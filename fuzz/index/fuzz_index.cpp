// The index builder on arbitrary bytes, then an append to the same file.
// Input: a mode byte, two bytes of a filler length, then the file's bytes up
// to the first "\0\0\0", and after it text to append.
//   mode bit 0: put a filler before the bytes, so that they straddle the
//               builder's first block boundary (1 MiB) at the given distance;
//   bits 1-2:   the filler: CR LF lines, one long run without a line end,
//               lead-byte values, or lines ended by CR alone;
//   bits 3-5:   k: the bytes are repeated 2^k times (long lines from short inputs);
//   bit 6:      append after indexing.
// Checked: entries increase from 0 and stay within the file (the end entry
// two past it when the last line has no line end), every line reads within
// its 8192-byte buffer as the file's bytes between its entries less a line
// end, and an append puts exactly its lines into the file and the index.
#include <fcntl.h>
#include <unistd.h>

#include <QByteArrayView>
#include <QCoreApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "document/doc.h"
#include "tests/support/file_contents.h"
#include "fuzz/quiet_messages.h"
#include "text/codepage.h"

namespace {

constexpr size_t kFirstBlock = 1 << 20;  // the builder's read size
constexpr size_t kMaxRepeated = 1 << 18;

[[noreturn]] void Fail(const char* what, long line)
{
    std::fprintf(stderr, "index inconsistent: %s (line %ld)\n", what, line);
    std::abort();
}

void Check(bool ok, const char* what, long line = -1)
{
    if (!ok)
        Fail(what, line);
}

struct Session {
    std::string dir, path;
    std::unique_ptr<CDoc> doc;
    Session()
    {
        static int argc = 1;
        static char name[] = "fuzz_index";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
        char tmpl[] = "/tmp/fuzz-index-XXXXXX";
        dir = mkdtemp(tmpl);
        path = dir + "/file.txt";
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        QuietMessages();
        doc = std::make_unique<CDoc>();
    }
    ~Session()
    {
        doc.reset();
        ::unlink(path.c_str());
        ::unlink((dir + "/VelmorCorp/zabo.ini").c_str());
        ::rmdir((dir + "/VelmorCorp").c_str());
        ::rmdir(dir.c_str());
    }
};

Session& TheSession()
{
    static Session s;
    return s;
}

// Fillers of long lines, so that a megabyte of them costs few index entries.
std::string Filler(int kind, size_t n)
{
    std::string f;
    f.reserve(n + 1000);
    switch (kind) {
    case 0:
        while (f.size() < n)
            f += std::string(998, 'a') + "\r\n";
        break;
    case 1:
        f.assign(n, 'x');
        break;
    case 2:
        f.assign(n, '\x81');
        break;
    default:
        while (f.size() < n)
            f += std::string(999, 'c') + "\r";
        break;
    }
    f.resize(n);
    return f;
}

// The builder's rule: CR ends lines only in a file whose first block has CR but no LF.
bool LfMode(const std::string& file)
{
    const size_t n = std::min(file.size(), kFirstBlock);
    return std::memchr(file.data(), '\n', n) || !std::memchr(file.data(), '\r', n);
}

// Offsets and texts of every line against the file's bytes.
void CheckLines(CDoc& doc, const std::string& file, bool lf)
{
    const int64_t size = static_cast<int64_t>(file.size());
    Check(doc.m_nLines >= 0 && doc.m_nAlloc >= 0, "negative counts");
    if (doc.m_nLines == 0)
        return;
    Check(doc.m_pLineTop != nullptr && doc.m_nAlloc > doc.m_nLines, "no room for the end entry");
    // A UTF-8 byte-order mark is no part of line 0.
    const bool utf8 = doc.GetEncoding() == Encoding::Utf8;
    const bool bom = utf8 && file.compare(0, kUtf8BomLength, "\xEF\xBB\xBF") == 0;
    Check(doc.LineOffset(Row(0)) == (bom ? kUtf8BomLength : 0), "entry 0");
    // Heap buffer of exactly the size readers use, so that any overrun shows.
    std::unique_ptr<char[]> buf(new char[kLineBuffer]);
    for (int i = 0; i < doc.m_nLines; ++i) {
        const int64_t start = doc.LineOffset(Row(i)), next = doc.LineOffset(Row(i + 1));
        Check(start < next, "entries do not increase", i);
        Check(start < size, "line starts past the file", i);
        const bool last = i + 1 == doc.m_nLines;
        Check(next <= size || (last && next == size + 2), "entry past the file", i);
        Check(doc.ReadLine(buf.get(), Row(i)) == 1, "ReadLine failed", i);
        const size_t len = std::strlen(buf.get());
        Check(len <= static_cast<size_t>(kMaxLineText), "text longer than a line", i);
        const std::string raw = file.substr(start, std::min(next, size) - start);
        Check(len <= raw.size(), "text longer than its entries", i);
        // Zero bytes read as 0xFF. (libc calls here: the checks need no coverage.)
        std::string want = raw.substr(0, len);
        for (char* z = static_cast<char*>(std::memchr(want.data(), 0, len)); z;
             z = static_cast<char*>(std::memchr(z + 1, 0, want.data() + len - z - 1)))
            *z = '\xFF';
        Check(std::memcmp(buf.get(), want.data(), len) == 0, "text differs from the file", i);
        const std::string end = raw.substr(len);
        const char eol = lf ? '\n' : '\r';
        Check(std::memchr(buf.get(), eol, len) == nullptr, "a line end inside a text", i);
        if (end.empty()) {
            if (!last) {
                // A piece of a long line ends between characters: in CP932 by the
                // run of lead-byte values before its end, in UTF-8 where no valid
                // sequence of the file spans its end (a cut sequence may move on
                // to the next piece whole).
                Check(len + (utf8 ? 3 : 1) >= static_cast<size_t>(kMaxLineText), "a short piece", i);
                if (utf8) {
                    const std::string_view around(file.data() + start, std::min<int64_t>(size - start, len + 3));
                    for (size_t j = len >= 3 ? len - 3 : 0; j < len; ++j)
                        for (size_t n = 2; n <= 4 && j + n <= around.size(); ++n)
                            Check(j + n <= len || !QByteArrayView(around.data() + j, n).isValidUtf8(),
                                  "a piece ends inside a character", i);
                } else {
                    int run = 0;
                    for (size_t k = len; k > 0 && IsLeadByte(static_cast<unsigned char>(buf[k - 1])); --k)
                        ++run;
                    Check(run % 2 == 0, "a piece ends inside a character", i);
                }
            }
        } else if (last) {
            // At the end of the file only line-end bytes may go.
            Check(end == "\n" || end == "\r\n" || end == "\r", "not a line end at the end", i);
        } else {
            Check(lf ? end == "\n" || end == "\r\n" : end == "\r", "not a line end between lines", i);
        }
    }
    const bool endsInEol = size > 0 && file.back() == (lf ? '\n' : '\r');
    Check(doc.LineOffset(Row(doc.m_nLines)) == (endsInEol ? size : size + 2), "end entry", doc.m_nLines);
    Check(doc.ReadLine(buf.get(), Row(doc.m_nLines)) == 1 && buf[0] == 0, "the line after the last");
}

void CheckAppend(CDoc& doc, const std::string& before, const std::string& text)
{
    const int oldLines = doc.m_nLines;
    const bool taken = doc.Append(text.c_str());
    const std::string after = FileContents(TheSession().path);
    if (!taken) {
        Check(after == before, "a refused append changed the file");
        return;
    }
    // Only a CR LF for an unfinished last line, then whole CR LF lines.
    Check(after.compare(0, before.size(), before) == 0, "the append changed what was there");
    Check(doc.LineOffset(Row(doc.m_nLines)) == static_cast<int64_t>(after.size()), "end entry after the append");
    size_t from = doc.LineOffset(Row(oldLines));
    Check(from == before.size() || (from == before.size() + 2 && after.compare(before.size(), 2, "\r\n") == 0),
          "the append did not start at the end");
    std::unique_ptr<char[]> buf(new char[kLineBuffer]);
    int line = oldLines;
    for (size_t p = from; p < after.size(); ++line) {
        const size_t at = after.find("\r\n", p);
        Check(at != std::string::npos, "an appended line without CR LF", line);
        Check(line < doc.m_nLines && doc.LineOffset(Row(line)) == static_cast<int64_t>(p), "appended entry", line);
        Check(doc.ReadLine(buf.get(), Row(line)) == 1 && after.substr(p, at - p) == buf.get(), "appended text", line);
        p = at + 2;
    }
    Check(line == doc.m_nLines, "appended line count", line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    Session& s = TheSession();
    const int mode = data[0];
    const size_t distance = (data[1] | data[2] << 8) % 9000;
    std::string input(reinterpret_cast<const char*>(data + 3), size - 3);
    std::string text;
    if (size_t cut = input.find(std::string("\0\0\0", 3)); cut != std::string::npos) {
        text = input.substr(cut + 3);
        input.resize(cut);
        text.resize(std::strlen(text.c_str()));
    }

    std::string file;
    if (mode & 1)
        file = Filler((mode >> 1) & 3, kFirstBlock > distance ? kFirstBlock - distance : 0);
    const int repeats = 1 << ((mode >> 3) & 7);
    for (int r = 0; r < repeats && file.size() < kFirstBlock + kMaxRepeated; ++r)
        file += input;

    int fd = ::open(s.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Check(fd >= 0, "cannot write the file");
    Check(::write(fd, file.data(), file.size()) == static_cast<ssize_t>(file.size()), "short write");
    ::close(fd);

    CDoc& doc = *s.doc;
    Check(doc.OnOpenDocument(s.path.c_str()), "open failed");
    // A file of more than a piece is indexed on a thread of the document's own.
    Check(doc.WaitForIndex(), "the index was not built");
    CheckLines(doc, file, LfMode(file));

    // ReadLines serves the same texts as ReadLine.
    if (doc.m_nLines > 0) {
        const int first = data[1] % doc.m_nLines, count = data[2] % 64;
        std::vector<std::string> run;
        const int n = doc.ReadLines(run, Row(first), count);
        Check(n == std::min(count, doc.m_nLines - first) && static_cast<int>(run.size()) == n, "ReadLines count");
        std::unique_ptr<char[]> buf(new char[kLineBuffer]);
        for (int k = 0; k < n; ++k) {
            doc.ReadLine(buf.get(), Row(first + k));
            Check(run[k] == buf.get(), "ReadLines differs from ReadLine", first + k);
        }
    }

    if (mode & 64)
        CheckAppend(doc, file, text);
    return 0;
}
