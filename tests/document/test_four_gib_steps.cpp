// Offsets past a 4 GiB step of a sparse file: what the file grew by past the
// step is indexed from where the index ends, without reading the 4 GiB
// before it. (The index's own arithmetic across steps: test_line_index.)
#include <fcntl.h>
#include <unistd.h>

#include "doc_files.h"

namespace {

constexpr int64_t k4GiB = int64_t(4) << 30;

class FourGiBSteps : public DocFiles {
protected:
    // A document of the one line "a" CR LF: entries 0 and 3.
    void OpenSmall()
    {
        m_path = Path("small.txt");
        ASSERT_TRUE(WriteSparse(m_path, {{0, "a\r\n"}}));
        ASSERT_TRUE(OpenWhole(m_doc, m_path));
        ASSERT_EQ(m_doc.m_nLines, 1);
    }
    // Entries first, first + 1, ... hold offsets, and each row's start lies in that row.
    void ExpectEntries(int first, const std::vector<int64_t>& offsets)
    {
        for (size_t k = 0; k < offsets.size(); ++k) {
            const int entry = first + static_cast<int>(k);
            EXPECT_EQ(m_doc.LineOffset(Row(entry)), offsets[k]) << "entry " << entry;
            if (entry < m_doc.m_nLines) {
                EXPECT_EQ(m_doc.LineAt(offsets[k]).Get(), entry) << "offset " << offsets[k];
            }
        }
    }

    std::string m_path;
    CDoc m_doc{m_host};
};

TEST_F(FourGiBSteps, WhatAFileGrewByAcrossAStepIsIndexedFromWhereTheIndexEnds)
{
    OpenSmall();
    // Another program made the file 4 GiB less 100 bytes long; a line
    // appended then ends the zeros' line with a CR LF of its own and lies
    // just before the step: the index ends there. Only what follows is read.
    ASSERT_EQ(::truncate(m_path.c_str(), k4GiB - 100), 0);
    ASSERT_EQ(m_doc.Append("x\r\n"), 1);
    ASSERT_EQ(m_doc.m_nLines, 2);
    ASSERT_EQ(m_doc.LineOffset(Row(1)), k4GiB - 98);
    ASSERT_EQ(m_doc.IndexedEnd(), k4GiB - 95);
    std::string grown;
    std::vector<int64_t> expected;
    for (int i = 0; i < 40; ++i) {
        expected.push_back(k4GiB - 95 + static_cast<int64_t>(grown.size()));
        grown += "line " + std::to_string(10 + i) + "\r\n";
    }
    expected.push_back(k4GiB - 95 + static_cast<int64_t>(grown.size()));
    ASSERT_TRUE(WriteSparse(m_path, {{0, "a\r\n"}, {k4GiB - 100, "\r\nx\r\n" + grown}}));
    m_doc.OnFileChanged();

    ASSERT_EQ(m_doc.m_nLines, 2 + 40);
    ExpectEntries(2, expected);
    char text[kLineBuffer];
    ASSERT_EQ(m_doc.ReadLine(text, Row(1)), 1);
    EXPECT_STREQ(text, "x");
    for (const int line : {2, 12, 13, 41}) {
        ASSERT_EQ(m_doc.ReadLine(text, Row(line)), 1);
        EXPECT_EQ(std::string(text), "line " + std::to_string(8 + line)) << "line " << line;
    }
    EXPECT_TRUE(m_host.errors.empty());
}

}  // namespace
