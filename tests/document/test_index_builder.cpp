// The index build on its own thread: the batches, taken through the event
// loop, add up to every row start in order, long lines cut into rows, the
// rows end before a long line whose bytes are gone when read again, no
// more than two wait to be taken, and a cancelled build hands over nothing
// more; a compressed file's pass gives the same rows, its first chunk's at
// once and the rest with the text's reader.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "document/doc.h"
#include "document/file_reader.h"
#include "document/index_blocks.h"
#include "document/index_builder.h"
#include "tests/compress/compress_fixtures.h"

namespace {

QCoreApplication& App()
{
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

struct Taken {
    std::vector<int64_t> rows;  // row starts after row 0
    std::vector<int> continuations;
    std::vector<int> generations;
    size_t batches = 0;
    bool done = false;
    int64_t indexedEnd = -1;
    std::vector<size_t> rowsOfBatches;  // the rows of each batch that brought some
    std::shared_ptr<CFileReader> text;  // what the last batch of a pass brought
};

class IndexBuilder : public ::testing::Test {
protected:
    IndexBuilder() { App(); }

    std::string Write(const std::string& bytes)
    {
        const std::string path = m_dir.path().toStdString() + "/f.txt";
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    IndexRequest Request(const std::string& path, int64_t size, int threads)
    {
        return {std::make_shared<CFdReader>(::open(path.c_str(), O_RDONLY | O_CLOEXEC)), size, '\n', Encoding::Cp932, 0,
                4096, threads, 10, 500};
    }
    void RunUntilDone()
    {
        while (!m_taken.done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    // Lines "a" LF, of which every batch after the first holds 500.
    std::string ManyBatches()
    {
        std::string bytes;
        for (int i = 0; i < 50000; ++i)
            bytes += "a\n";
        m_path = Write(bytes);
        return bytes;
    }
    // One turn of the builder's queued calls: what it had posted before.
    void TakeWhatWaits() { QCoreApplication::sendPostedEvents(nullptr, CTakeCall::EventType()); }

    QTemporaryDir m_dir;
    std::string m_path;
    Taken m_taken;
    std::function<void()> m_afterTake;  // runs after each batch is taken
    CIndexBuilder m_builder{[this](IndexBatch& batch) {
        ++m_taken.batches;
        m_taken.generations.push_back(batch.generation);
        for (const int k : batch.continuations)
            m_taken.continuations.push_back(static_cast<int>(m_taken.rows.size()) + k + 1);
        const size_t before = m_taken.rows.size();
        for (const IndexBlock& block : batch.blocks) {
            int64_t entries[kBlockEntries];
            DecodeBlock(block.data, block.base, entries);
            EXPECT_EQ(block.first, static_cast<int64_t>(m_taken.rows.size() - before));
            m_taken.rows.insert(m_taken.rows.end(), entries, entries + BlockEntries(block.data));
        }
        EXPECT_EQ(static_cast<int64_t>(m_taken.rows.size() - before), batch.rows);
        if (batch.rows > 0)
            m_taken.rowsOfBatches.push_back(batch.rows);
        if (batch.text)
            m_taken.text = batch.text;
        if (batch.end != IndexBatch::End::More) {
            m_taken.done = true;
            m_taken.indexedEnd = batch.indexedEnd;
        }
        if (m_afterTake)
            m_afterTake();
    }};
};

TEST_F(IndexBuilder, BatchesGiveEveryRowInOrder)
{
    // Short lines, a line of three rows and a last line without its line end.
    std::string bytes;
    std::vector<int64_t> rows;
    std::vector<int> continuations;
    for (int i = 0; i < 20000; ++i) {
        if (i == 7000) {
            const int64_t at = bytes.size();
            bytes += std::string(2 * kMaxLineText + 5, 'x') + "\n";
            rows.insert(rows.end(), {at + kMaxLineText, at + 2 * kMaxLineText});
            continuations.insert(continuations.end(), {static_cast<int>(rows.size()) - 1, static_cast<int>(rows.size())});
        } else {
            bytes += "row " + std::to_string(i) + "\n";
        }
        rows.push_back(bytes.size());
    }
    bytes += "end";
    rows.push_back(bytes.size() + 2);
    const std::string path = Write(bytes);
    for (int threads : {1, 3}) {
        m_taken = {};
        ASSERT_TRUE(m_builder.Start(Request(path, bytes.size(), threads)));
        RunUntilDone();
        EXPECT_FALSE(m_builder.IsRunning());
        EXPECT_EQ(m_taken.rows, rows) << threads << " threads";
        EXPECT_EQ(m_taken.continuations, continuations);
        EXPECT_EQ(m_taken.indexedEnd, static_cast<int64_t>(bytes.size()));
        EXPECT_GT(m_taken.batches, 10u);
    }
}

// Text that another program cuts short once it has been read: a read that
// goes back over what this reader read before finds the text ending at cut.
class CutWhenReadAgain : public CFileReader {
public:
    CutWhenReadAgain(std::shared_ptr<const std::string> text, int64_t cut) : m_text(std::move(text)), m_cut(cut) {}

    int64_t Read(char* out, int64_t offset, int64_t n) override
    {
        const int64_t end = offset < m_read ? m_cut : static_cast<int64_t>(m_text->size());
        m_read = std::max(m_read, offset + n);
        n = std::clamp<int64_t>(end - offset, 0, n);
        std::memcpy(out, m_text->data() + offset, n);
        return n;
    }
    std::unique_ptr<CFileReader> Clone() const override { return std::make_unique<CutWhenReadAgain>(m_text, m_cut); }
    int MappableFd(int64_t, int64_t) override { return -1; }

private:
    const std::shared_ptr<const std::string> m_text;
    const int64_t m_cut;
    int64_t m_read = 0;
};

TEST_F(IndexBuilder, ALongLineGoneWhenReadAgainEndsTheRowsBeforeIt)
{
    // A line of three rows inside one piece, whose bytes are gone when its
    // piece's thread reads them again to cut it.
    std::string bytes;
    std::vector<int64_t> rows;
    for (int i = 0; bytes.size() < 70000; ++i) {
        bytes += "row " + std::to_string(i) + "\n";
        rows.push_back(bytes.size());
    }
    const int64_t longLine = bytes.size();
    bytes += std::string(2 * kMaxLineText + 5, 'x') + "\n";
    for (int i = 0; i < 10000; ++i)
        bytes += "after " + std::to_string(i) + "\n";
    const auto text = std::make_shared<const std::string>(bytes);
    for (int threads : {1, 3}) {
        m_taken = {};
        IndexRequest request{std::make_shared<CutWhenReadAgain>(text, longLine + 100),
                             static_cast<int64_t>(bytes.size()), '\n', Encoding::Cp932, 0, 64 << 10, threads, 10, 500};
        ASSERT_TRUE(m_builder.Start(request));
        RunUntilDone();
        EXPECT_EQ(m_taken.rows, rows) << threads << " threads";
        EXPECT_TRUE(m_taken.continuations.empty());
        EXPECT_EQ(m_taken.indexedEnd, longLine);
    }
}

TEST_F(IndexBuilder, ACancelledBuildHandsOverNothingMore)
{
    std::string bytes;
    for (int i = 0; i < 50000; ++i)
        bytes += "a\n";
    const std::string path = Write(bytes);
    ASSERT_TRUE(m_builder.Start(Request(path, bytes.size(), 2)));
    // Batches are waiting to be taken when the build is cancelled.
    usleep(20000);
    m_builder.Cancel();
    EXPECT_FALSE(m_builder.IsRunning());
    QCoreApplication::processEvents();
    EXPECT_EQ(m_taken.batches, 0u);
    // A new build after it: only its own batches come.
    ASSERT_TRUE(m_builder.Start(Request(path, bytes.size(), 2)));
    RunUntilDone();
    ASSERT_EQ(m_taken.rows.size(), 50000u);
    EXPECT_EQ(m_taken.rows.back(), static_cast<int64_t>(bytes.size()));
    for (const int generation : m_taken.generations)
        EXPECT_EQ(generation, m_taken.generations.front());
}

TEST_F(IndexBuilder, NoMoreThanTwoBatchesWaitWhileTheyAreNotTaken)
{
    const std::string bytes = ManyBatches();
    ASSERT_TRUE(m_builder.Start(Request(m_path, bytes.size(), 2)));
    // Time enough for the thread to find every line end, had it room for them.
    usleep(200000);
    TakeWhatWaits();
    EXPECT_GE(m_taken.batches, 1u);
    EXPECT_LE(m_taken.batches, 2u);
    EXPECT_FALSE(m_taken.done);
    // Taken, they make room for the rest.
    RunUntilDone();
    EXPECT_EQ(m_taken.rows.size(), 50000u);
}

TEST_F(IndexBuilder, ABuildCancelledWhileItsBatchesAreTakenHandsOverNoMore)
{
    const std::string bytes = ManyBatches();
    ASSERT_TRUE(m_builder.Start(Request(m_path, bytes.size(), 2)));
    usleep(200000);  // two batches wait
    // Taking the first of them leads to a cancel, as a failed growth of the index does.
    m_afterTake = [this] { m_builder.Cancel(); };
    TakeWhatWaits();
    EXPECT_EQ(m_taken.batches, 1u);
    EXPECT_FALSE(m_builder.IsRunning());
    QCoreApplication::processEvents();
    EXPECT_EQ(m_taken.batches, 1u);
}

// The pass of the file compressed, in chunks of 16 KiB.
PassIndexRequest PassRequest(const std::string& path)
{
    PassIndexRequest request;
    request.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    request.options = SmallSteps();
    return request;
}

TEST_F(IndexBuilder, ACompressedFilesPassGivesItsFirstChunksRowsAtOnceAndTheRestWithItsText)
{
    std::string bytes;
    std::vector<int64_t> rows;
    for (int i = 0; i < 20000; ++i) {
        bytes += i == 7000 ? std::string(2 * kMaxLineText + 5, 'x') + "\n" : "row " + std::to_string(i) + "\n";
        rows.push_back(bytes.size());
    }
    bytes += "end";
    rows.push_back(bytes.size() + 2);
    const std::string path = Write(Gzip(bytes));
    ASSERT_TRUE(m_builder.StartPass(PassRequest(path)));
    RunUntilDone();
    EXPECT_FALSE(m_builder.IsRunning());
    // Less the two cuts of the long line, which the build in pieces checks.
    ASSERT_EQ(m_taken.rows.size(), rows.size() + 2);
    EXPECT_EQ(m_taken.rows.back(), static_cast<int64_t>(bytes.size()) + 2);
    EXPECT_EQ(m_taken.continuations.size(), 2u);
    EXPECT_EQ(m_taken.indexedEnd, static_cast<int64_t>(bytes.size()));
    // The first chunk's rows, then all the others at the end.
    ASSERT_EQ(m_taken.rowsOfBatches.size(), 2u);
    EXPECT_LE(m_taken.rows[m_taken.rowsOfBatches[0] - 1], static_cast<int64_t>(SmallSteps().chunk));
    ASSERT_TRUE(m_taken.text);
    std::string text(bytes.size(), '\0');
    EXPECT_EQ(m_taken.text->Read(text.data(), 0, bytes.size()), static_cast<int64_t>(bytes.size()));
    EXPECT_TRUE(text == bytes);
}

TEST_F(IndexBuilder, ACancelledPassHandsOverNothingMore)
{
    const std::string path = Write(Gzip(LogText(4 << 20)));
    ASSERT_TRUE(m_builder.StartPass(PassRequest(path)));
    usleep(20000);
    m_builder.Cancel();
    EXPECT_FALSE(m_builder.IsRunning());
    QCoreApplication::processEvents();
    EXPECT_EQ(m_taken.batches, 0u);
    EXPECT_FALSE(m_taken.text);
}

}  // namespace
