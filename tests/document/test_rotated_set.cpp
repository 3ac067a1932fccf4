// The parts of a rotated log from a folder's listing, and which part of a
// new listing holds which part's text after a rotation.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "document/rotated_set.h"

namespace {

using LeftOut = std::vector<std::pair<std::string, LeftOutReason>>;

// A case's name for the test's: its words joined by underscores.
template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info)
{
    // Test names may hold only letters, digits and underscores, so each run of other characters
    // becomes one underscore and a leading run is dropped: "a rename: the live file becomes .1, a
    // new one begins" gives a_rename_the_live_file_becomes_1_a_new_one_begins. Two cases whose
    // descriptions differ only in punctuation would get the same name, which the test framework
    // refuses.
    std::string name;
    for (const char* p = info.param.what; *p; ++p) {
        const bool word = std::isalnum(static_cast<unsigned char>(*p));
        if (word)
            name += *p;
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    while (name.ends_with('_'))
        name.pop_back();
    return name;
}

struct ListingCase {
    const char* what;
    // Made in this order, each modified a second after the one before.
    // "link:", "dir:" and "fifo:" make a link to a file elsewhere, a folder, a FIFO.
    std::vector<std::string> entries;
    // Expected names in the order the search returns them, compared in order.
    std::vector<std::string> parts;
    // Compared after the result is sorted, so a case must list these by name, then by reason. A
    // name that is no part of the set at all, such as app.log.bak, appears in neither list.
    LeftOut leftOut;
};

void PrintTo(const ListingCase& c, std::ostream* os) { *os << c.what; }

// Creation order is part of each case. The numbered case makes app.log.0 after app.log and still
// expects app.log last; the dated one makes its newest date first and expects ascending dates, so
// there the names decide. The two cases mixing numbered and dated parts hold the same five names,
// and only the modification times tell which group is older. Among the dated names, month 13, day
// 00, hour 24, a one-digit month and nine digits are refused.
const ListingCase kListings[] = {
    {"numbered, compressed or not, with a gap, among other names",
     {"app.log.6.bz2", "app.log.5.xz", "app.log.3.zst", "app.log.2.gz", "app.log.1", "app.log", "app.log.bak",
      "app.log.1.tmp", "app.log.2.gz.partial", "otherapp.log.1", "app.log.01", "app.log.", "app.log.1.gz.gz",
      "app.logx.1", "app.log.-1", "app.log.gz", "app.log.0"},
     {"app.log.6.bz2", "app.log.5.xz", "app.log.3.zst", "app.log.2.gz", "app.log.1", "app.log.0", "app.log"},
     {}},
    {"dated in every form, with and without compression",
     {"app.log-2024-01-04", "app.log-2024010312", "app.log-20240102.gz", "app.log-20240101", "app.log-20241399",
      "app.log-2024-1-05", "app.log-2024010324", "app.log-20240100.xz", "app.log-202401011", "app.log"},
     {"app.log-20240101", "app.log-20240102.gz", "app.log-2024010312", "app.log-2024-01-04", "app.log"},
     {}},
    {"a part while it is being compressed",
     {"app.log.2.gz", "app.log.2", "app.log.1", "app.log"},
     {"app.log.2", "app.log.1", "app.log"},
     {{"app.log.2.gz", LeftOutReason::SameText}}},
    {"links, folders and FIFOs are left out",
     {"link:app.log.2", "dir:app.log.3", "fifo:app.log.4", "app.log.1", "app.log"},
     {"app.log.1", "app.log"},
     {{"app.log.2", LeftOutReason::Link}, {"app.log.3", LeftOutReason::NotRegular},
      {"app.log.4", LeftOutReason::NotRegular}}},
    {"numbered parts, then dated ones after the rotation was set up anew",
     {"app.log.2", "app.log.1", "app.log-20240101", "app.log-20240102", "app.log"},
     {"app.log.2", "app.log.1", "app.log-20240101", "app.log-20240102", "app.log"},
     {}},
    {"dated parts, then numbered ones",
     {"app.log-20240101", "app.log-20240102", "app.log.2", "app.log.1", "app.log"},
     {"app.log-20240101", "app.log-20240102", "app.log.2", "app.log.1", "app.log"},
     {}},
    {"the live file rotated and not begun anew", {"app.log.2.gz", "app.log.1"}, {"app.log.2.gz", "app.log.1"},
     {{"app.log", LeftOutReason::Missing}}},
    {"the live file is a link the user named", {"app.log.1", "link:app.log"}, {"app.log.1", "app.log"}, {}},
};

class RotatedListing : public ::testing::TestWithParam<ListingCase> {};

TEST_P(RotatedListing, PartsOldestFirstAndWhatIsLeftOut)
{
    QTemporaryDir dir;
    const std::string base = dir.path().toStdString();
    // The target of the links lies beside the searched folder, so it can't turn up in the listing
    // itself.
    const std::string folder = base + "/logs", outside = base + "/elsewhere.log";
    ::mkdir(folder.c_str(), 0700);
    ::close(::open(outside.c_str(), O_WRONLY | O_CREAT, 0600));
    time_t when = 1700000000;
    // Taken by copy, as the kind before the colon is cut off to leave the bare file name.
    for (std::string entry : GetParam().entries) {
        std::string kind;
        if (const size_t colon = entry.find(':'); colon != std::string::npos) {
            kind = entry.substr(0, colon);
            entry.erase(0, colon + 1);
        }
        const std::string path = folder + "/" + entry;
        if (kind == "link")
            ASSERT_EQ(::symlink(outside.c_str(), path.c_str()), 0);
        else if (kind == "dir")
            ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
        else if (kind == "fifo")
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        else
            ::close(::open(path.c_str(), O_WRONLY | O_CREAT, 0600));
        // Set by path, so a FIFO needn't be opened, which could block. Without following links,
        // the time goes to the link itself and not to the shared file it points to.
        const struct timespec times[2] = {{when, 0}, {when, 0}};
        ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
        ++when;
    }

    // The live file's path is given even where the case never makes that file; it is then expected
    // in the left-out list as Missing.
    const RotatedSet set = FindRotatedSet(folder + "/app.log");
    EXPECT_EQ(set.folder, folder);
    std::vector<std::string> parts;
    for (const RotatedPart& p : set.parts)
        parts.push_back(p.name);
    EXPECT_EQ(parts, GetParam().parts);
    LeftOut leftOut;
    for (const LeftOutPart& p : set.leftOut)
        leftOut.emplace_back(p.name, p.reason);
    std::sort(leftOut.begin(), leftOut.end());
    EXPECT_EQ(leftOut, GetParam().leftOut);
    // Each part says the compression its name gives.
    for (const RotatedPart& p : set.parts)
        EXPECT_EQ(p.compression == PartCompression::None,
                  !p.name.ends_with(".gz") && !p.name.ends_with(".zst") && !p.name.ends_with(".xz")
                      && !p.name.ends_with(".bz2"))
            << p.name;
}

INSTANTIATE_TEST_SUITE_P(Listings, RotatedListing, ::testing::ValuesIn(kListings), CaseName<ListingCase>);

TEST(RotatedSet, AnUnreadablePartIsLeftOut)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    for (const char* name : {"app.log", "app.log.1"})
        ::close(::open((folder + "/" + name).c_str(), O_WRONLY | O_CREAT, 0644));
    ::chmod((folder + "/app.log.1").c_str(), 0);
    ::chmod(folder.c_str(), 0755);
    // Returns a bool instead of using expectations, because it may run in a forked child, whose
    // recorded failures would not reach the parent. The sizes are checked before the first
    // left-out entry is looked at.
    auto leftOutAsUnreadable = [&] {
        const RotatedSet set = FindRotatedSet(folder + "/app.log");
        return set.parts.size() == 1 && set.leftOut.size() == 1 && set.leftOut[0].name == "app.log.1"
               && set.leftOut[0].reason == LeftOutReason::Unreadable;
    };
    if (::geteuid() != 0) {
        EXPECT_TRUE(leftOutAsUnreadable());
        return;
    }
    // Root reads every file: the look is made as another user.
    const pid_t pid = ::fork();
    // The group is changed first, since after setuid the process no longer has the right to do so.
    // _exit ends the child without running exit handlers or flushing output buffers copied from
    // the parent. The mode 0755 set on the folder above is what lets this user list it.
    if (pid == 0)
        ::_exit(::setgid(65534) == 0 && ::setuid(65534) == 0 && leftOutAsUnreadable() ? 0 : 1);
    int status = 0;
    // The child's exit status is its verdict; a child killed by a signal fails the WIFEXITED
    // check.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

struct RotationCase {
    const char* what;
    std::vector<PartText> before, now;
    // One entry for each part in now: the index in before of the part whose text it holds, or -1
    // for none.
    std::vector<int> match;
};

void PrintTo(const RotationCase& c, std::ostream* os) { *os << c.what; }

// The default of -2 means the size is the head's length, so "old part" gets 8. It can't be -1,
// because the cases pass that as a size of its own. An explicit size such as 100 with the
// 11-character "same header" stands for a part longer than its head.
PartText Text(ino_t ino, const std::string& head, int64_t size = -2)
{
    return {1, ino, size == -2 ? int64_t(head.size()) : size, head};
}

// Identity alone doesn't settle a match. In the copytruncate case, 2 now holds "x" instead of
// "live text" and gets -1, while the new 9 begins with the old text and gets 1. Where heads are
// alike the size decides: of the old sizes 100 and 200, the new part of 200 matches index 1, and
// the one of 300 matches nothing.
const RotationCase kRotations[] = {
    {"growth alone", {Text(1, "old part"), Text(2, "live")}, {Text(1, "old part"), Text(2, "live and more")}, {0, 1}},
    {"a rename: the live file becomes .1, a new one begins",
     {Text(1, "two"), Text(2, "one"), Text(3, "live")},
     {Text(1, "two"), Text(2, "one"), Text(3, "live, grown before the rotation"), Text(4, "")},
     {0, 1, 2, -1}},
    {"delaycompress: .1 comes back as .2.gz, a new file with its text",
     {Text(1, "three", -1), Text(2, "one"), Text(3, "live")},
     {Text(1, "three", -1), Text(7, "one"), Text(3, "live"), Text(8, "new")},
     {0, 1, 2, -1}},
    {"a compressed part whose text is not read yet matches by identity alone",
     {Text(2, "one"), Text(3, "live")},
     {{1, 7, -1, ""}, Text(3, "live"), Text(8, "")},
     {-1, 1, -1}},
    {"copytruncate: the live file begins again, its text in a new .1",
     {Text(1, "one"), Text(2, "live text")},
     {Text(1, "one"), Text(9, "live text and more"), Text(2, "x")},
     {0, 1, -1}},
    {"the oldest part dropped by the rotation's count",
     {Text(1, "x"), Text(2, "y"), Text(3, "z"), Text(4, "live")},
     {Text(2, "y"), Text(3, "z"), Text(4, "live"), Text(5, "")},
     {1, 2, 3, -1}},
    {"the live file replaced by another text", {Text(1, "old")}, {Text(2, "other")}, {-1}},
    {"parts that begin alike keep their order and their lengths",
     {Text(1, "same header", 100), Text(2, "same header", 200), Text(3, "live")},
     {Text(7, "same header", 200), Text(3, "live"), Text(8, "same header", 300)},
     {1, 2, -1}},
    {"an empty live file rotated: no text to keep, the new empty one is new",
     {Text(1, "one"), Text(2, "")},
     {Text(1, "one"), Text(5, "")},
     {0, -1}},
    {"a part cut shorter under its identity is not its old text",
     {Text(1, "a long text")},
     {Text(1, "a lo")},
     {-1}},
};

class RotationMatch : public ::testing::TestWithParam<RotationCase> {};

TEST_P(RotationMatch, EachNewPartIsTheOldPartWhoseTextItHolds)
{
    // Works on the values alone; no files are involved, so inode numbers can be chosen freely.
    EXPECT_EQ(MatchRotation(GetParam().before, GetParam().now), GetParam().match);
}

INSTANTIATE_TEST_SUITE_P(Rotations, RotationMatch, ::testing::ValuesIn(kRotations), CaseName<RotationCase>);

// A real rotation by rename in a folder, read back from the files.
TEST(RotatedSet, ARotationOnDiskIsFollowed)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    // Append mode creates a missing file and extends an existing one in place, so the later write
    // to app.log keeps its inode.
    auto write = [&](const char* name, const char* text) {
        FILE* f = std::fopen((folder + "/" + name).c_str(), "ab");
        std::fputs(text, f);
        std::fclose(f);
    };
    auto texts = [](const RotatedSet& set) {
        std::vector<PartText> out;
        for (const RotatedPart& p : set.parts)
            out.push_back(ReadPartText(set, p));
        return out;
    };
    write("app.log.1", "yesterday\n");
    write("app.log", "today\n");
    const RotatedSet before = FindRotatedSet(folder + "/app.log");
    // Read before the renames: afterwards the name app.log.1 in this listing would lead to the
    // former live file.
    const std::vector<PartText> old = texts(before);
    ASSERT_EQ(old.size(), 2u);
    EXPECT_EQ(old[1].head, "today\n");

    // The live file grows from 6 to 18 bytes after its text was noted, so its match must allow for
    // growth. Then app.log.1 has to move away first, or renaming app.log onto it would replace
    // yesterday's text.
    write("app.log", "a line more\n");
    ::rename((folder + "/app.log.1").c_str(), (folder + "/app.log.2").c_str());
    ::rename((folder + "/app.log").c_str(), (folder + "/app.log.1").c_str());
    write("app.log", "tomorrow\n");
    const RotatedSet after = FindRotatedSet(folder + "/app.log");
    ASSERT_EQ(after.parts.size(), 3u);
    // Oldest first, the new parts are app.log.2, app.log.1 and app.log: the former .1 (index 0),
    // the former live file (index 1) and a file begun after the rotation (-1).
    EXPECT_EQ(MatchRotation(old, texts(after)), (std::vector<int>{0, 1, -1}));
}

}  // namespace
