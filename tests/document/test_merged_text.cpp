// The merged text read as one: rows of two files in the order of the map,
// from any offset, by a clone on another thread while the indexes and the
// map grow under it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <QTemporaryDir>

#include <fstream>
#include <string>
#include <thread>

#include "document/line_index.h"
#include "document/merged_text.h"

namespace {

struct FileRows {
    std::string path;
    std::vector<std::string> rows;  // with their line ends
    CLineIndex index;
    int64_t end = 0;
    int indexed = 0;
    void Index(int upTo)
    {
        for (; indexed < upTo; ++indexed)
            ASSERT_TRUE(index.Add(end += static_cast<int64_t>(rows[indexed].size())));
    }
};

class MergedText : public ::testing::Test {
protected:
    static constexpr int kRows = 3000;

    MergedText()
    {
        for (int f = 0; f < 2; ++f) {
            FileRows& file = m_files[f];
            file.path = m_dir.path().toStdString() + (f ? "/b.log" : "/a.log");
            std::ofstream out(file.path, std::ios::binary);
            for (int i = 0; i < kRows; ++i) {
                file.rows.push_back((f ? "b row " : "a row ") + std::to_string(i) + (f ? "\r\n" : "\n"));
                out << file.rows.back();
            }
            EXPECT_TRUE(file.index.Grow());
        }
        EXPECT_TRUE(m_merged.Grow());
    }
    // Merges rows of a and b, two of a for one of b, up to merged rows.
    void MergeUpTo(int merged)
    {
        while (m_map.Rows() < merged) {
            const int f = m_map.Rows() % 3 == 2;
            FileRows& file = m_files[f];
            file.Index(file.indexed + 1);
            m_map.Add(f);
            m_text += file.rows[file.indexed - 1];
            ASSERT_TRUE(m_merged.Add(static_cast<int64_t>(m_text.size())));
        }
    }
    std::unique_ptr<CFileReader> Reader()
    {
        auto snapshot = std::make_shared<MergedSnapshot>();
        snapshot->rows = m_map.Rows();
        snapshot->merged = m_merged.Slice(Row(0), Row(m_map.Rows()));
        snapshot->map = m_map;
        std::vector<std::unique_ptr<CFileReader>> readers;
        for (FileRows& file : m_files) {
            snapshot->files.push_back(file.index.Slice(Row(0), Row(file.indexed)));
            readers.push_back(CFdReader::Of(::open(file.path.c_str(), O_RDONLY | O_CLOEXEC)));
        }
        return std::make_unique<CMergedText>(std::move(snapshot), std::move(readers));
    }
    static std::string ReadAll(CFileReader& reader, int64_t from, int64_t n)
    {
        std::string text(n, '\0');
        const int64_t got = reader.Read(text.data(), from, n);
        text.resize(std::max<int64_t>(got, 0));
        return text;
    }

    QTemporaryDir m_dir;
    FileRows m_files[2];
    CLineIndex m_merged;
    CRowMap m_map{2};
    std::string m_text;  // what the merged text should read
};

TEST_F(MergedText, ReadsTheFilesRowsInTheMapsOrderFromAnyOffset)
{
    MergeUpTo(1000);
    const std::unique_ptr<CFileReader> reader = Reader();
    EXPECT_EQ(ReadAll(*reader, 0, static_cast<int64_t>(m_text.size()) + 100), m_text);
    // Inside a row, across rows of both files, in short reads after long ones.
    for (int64_t from : {int64_t(0), int64_t(3), int64_t(1234), static_cast<int64_t>(m_text.size()) - 5})
        for (int64_t n : {int64_t(1), int64_t(17), int64_t(70000)})
            EXPECT_EQ(ReadAll(*reader, from, n), m_text.substr(from, n)) << from << " " << n;
    EXPECT_EQ(ReadAll(*reader, static_cast<int64_t>(m_text.size()), 10), "");
}

TEST_F(MergedText, ACloneOnAnotherThreadReadsItsRowsWhileTheMergeGrows)
{
    MergeUpTo(1500);
    const std::string shown = m_text;
    std::unique_ptr<CFileReader> clone = Reader()->Clone();
    ASSERT_TRUE(clone);
    std::thread reader([&clone, &shown] {
        for (int pass = 0; pass < 20; ++pass)
            ASSERT_EQ(ReadAll(*clone, 0, static_cast<int64_t>(shown.size()) + 10), shown);
    });
    MergeUpTo(2 * kRows);
    reader.join();
    EXPECT_EQ(ReadAll(*Reader(), 0, static_cast<int64_t>(m_text.size())), m_text);
}

}  // namespace
