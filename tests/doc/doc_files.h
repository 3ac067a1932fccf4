// Temporary files and documents for the document's tests.
#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "doc/doc.h"
#include "file_contents.h"
#include "util/message_recorder.h"

// Every line of the document as ReadLine gives it.
inline std::vector<std::string> DocLines(CDoc& doc)
{
    std::vector<std::string> lines;
    char buf[kLineBuffer];
    for (int i = 0; i < doc.m_nLines; ++i) {
        EXPECT_EQ(doc.ReadLine(buf, i), 1) << "line " << i;
        lines.emplace_back(buf);
    }
    return lines;
}

// Entries 0 .. m_nLines of the index (none without an index).
inline std::vector<int64_t> DocOffsets(const CDoc& doc)
{
    std::vector<int64_t> offsets;
    for (int i = 0; doc.m_pLineTop && i <= doc.m_nLines; ++i)
        offsets.push_back(doc.LineOffset(i));
    return offsets;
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
    MessageRecorder m_boxes;
};
