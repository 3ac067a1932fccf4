// Temporary files and documents for the document's tests.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "document/doc.h"
#include "tests/support/file_contents.h"
#include "tests/support/recording_host.h"

// Every line of the document as ReadLine gives it.
inline std::vector<std::string> DocLines(CDoc& doc)
{
    std::vector<std::string> lines;
    char buf[kLineBuffer];
    for (int i = 0; i < doc.m_nLines; ++i) {
        EXPECT_EQ(doc.ReadLine(buf, Row(i)), 1) << "line " << i;
        lines.emplace_back(buf);
    }
    return lines;
}

// Opens path and waits for the whole index, whose batches come through the
// event loop: a test without one gets it here.
inline bool OpenWhole(CDoc& doc, const std::string& path)
{
    CoreApp();
    return doc.OnOpenDocument(path.c_str()) && doc.WaitForIndex();
}

// Entries 0 .. m_nLines of the index (none without an index).
inline std::vector<int64_t> DocOffsets(const CDoc& doc)
{
    std::vector<int64_t> offsets;
    for (int i = 0; doc.m_pLineTop && i <= doc.m_nLines; ++i)
        offsets.push_back(doc.LineOffset(Row(i)));
    return offsets;
}

// Sparse files of more than 4 GiB: the zeros between the bytes written take
// no room on disk.
inline constexpr int64_t kGiB = int64_t(1) << 30;

// Lines of a run of zero bytes ended by LF: pieces of 8190 bytes.
inline int64_t Pieces(int64_t zeros) { return (zeros + kMaxLineText - 1) / kMaxLineText; }

// A file of the given bytes at their offsets, zeros between them.
inline ::testing::AssertionResult WriteSparse(const std::string& path,
                                              const std::vector<std::pair<int64_t, std::string>>& parts)
{
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    if (fd < 0)
        return ::testing::AssertionFailure() << "cannot create " << path;
    for (const auto& [at, bytes] : parts)
        if (::pwrite(fd, bytes.data(), bytes.size(), at) != static_cast<ssize_t>(bytes.size())) {
            ::close(fd);
            return ::testing::AssertionFailure() << "cannot write at " << at;
        }
    ::close(fd);
    return ::testing::AssertionSuccess();
}

// The process's address space in use, in KiB, as a base for a limit on it.
inline long VmSizeKiB()
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    char row[256];
    long vmKiB = 0;
    while (status && std::fgets(row, sizeof row, status))
        std::sscanf(row, "VmSize: %ld kB", &vmKiB);
    if (status)
        std::fclose(status);
    return vmKiB;
}

// A test name from a case's readable name.
inline constexpr auto CaseName = [](const auto& info) {
    std::string name = info.param.name;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
};

// A folder of its own for the settings and the files of one test.
class DocFiles : public ::testing::Test {
protected:
    DocFiles()
    {
        setenv("XDG_CONFIG_HOME", (m_dir.path() + "/config").toLocal8Bit().constData(), 1);
        setenv("XDG_DATA_HOME", (m_dir.path() + "/data").toLocal8Bit().constData(), 1);
    }

    std::string Path(const std::string& name) const { return m_dir.path().toStdString() + "/" + name; }

    std::string Write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(Path(name), std::ios::binary) << bytes;
        return Path(name);
    }

    QTemporaryDir m_dir;
    RecordingDocHost m_host;
};
