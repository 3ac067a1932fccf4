/*
 * Opens several log files, each as a document of its own, and interleaves their rows by time stamp
 * into one line index, with a row map beside it that tells which file a merged row came from. The
 * open and later growth share one path: read the stamps of the rows not merged yet, order the
 * records, append their rows to index and map. Rows once merged keep their place until a file is
 * read again, which starts the merge over. The files' documents report to this object as their
 * host, and m_bReady keeps their news from starting a merge before the open has succeeded.
 */
#include "document/merged_logs.h"

#include <QFile>
#include <QScopeGuard>
#include <QString>

#include <algorithm>
#include <chrono>
#include <span>

#include "document/doc.h"
#include "document/merged_text.h"
#include "timestamp/merge_order.h"
#include "timestamp/records.h"

namespace {

// Far larger than kLineBuffer, so the one row that ReadRecords takes at the least fits.
constexpr int64_t kStampBlock = 1 << 20;  // bytes read at a time for the stamps
constexpr int kProgressRows = 1 << 18;
// How often the open lets the window's messages through while it reads.
constexpr std::chrono::milliseconds kPumpInterval{20};

// The length of a row's text: its bytes without the line end.
int TextLength(const char* p, int64_t n)
{
    // Takes off one LF and then one CR: "ab\r\n" gives 2, and so does "ab\r".
    if (n > 0 && p[n - 1] == '\n')
        --n;
    if (n > 0 && p[n - 1] == '\r')
        --n;
    return static_cast<int>(std::min<int64_t>(n, kMaxLineText));
}

// The columns a character takes in the gutter: two for the wide ones of
// East Asian scripts, one for the rest (half-width katakana among them).
int Columns(uint c)
{
    // The ellipsis U+2026 counts as one column, the one ShortenName sets aside for it.
    return c >= 0x1100 && !(c >= 0xFF61 && c <= 0xFF9F) && c != 0x2026 ? 2 : 1;
}

// Why a file opened for the merge cannot be merged; empty when it can.
std::string WhyNotMerged(const CDoc& doc)
{
    const std::string text = doc.GetCompression() == Compression::None
                                 ? "ﾌｧｲﾙ"
                                 : std::string(CompressionName(doc.GetCompression())) + " 圧縮の中身";
    // Comes before the stamp test, as a file without rows has none to find a format in.
    if (doc.m_nLines == 0)
        return text + "が空です。";
    if (!doc.GetStampFormat().IsOn())
        return text + "の行に時刻の形式が見つかりません。";
    return {};
}

}  // namespace

// The parser stays null until the document is open and known to have a stamp format, so ParserOf
// and RowFormats need an open that went through.
struct CMergedLogs::InputFile {
    std::string path;
    std::string shortName;
    std::unique_ptr<CDoc> doc;
    std::unique_ptr<CStampParser> parser;
    int merged = 0;  // the file's rows merged so far
};

CMergedLogs::CMergedLogs(CDocHost& host, CLineIndex& index, Listener listener)
    : m_host(host), m_index(index), m_listener(std::move(listener))
{
}

CMergedLogs::~CMergedLogs()
{
    // The files' documents tell of nothing while they go.
    m_bReady = false;
    // The documents hold this object as their host, so they go while its other members still
    // exist.
    m_inputs.clear();
}

const std::string& CMergedLogs::Path(int file) const { return m_inputs[file]->path; }
const std::string& CMergedLogs::ShortName(int file) const { return m_inputs[file]->shortName; }
CDoc& CMergedLogs::Input(int file) const { return *m_inputs[file]->doc; }
int64_t CMergedLogs::End() const { return m_end; }

MergedRow CMergedLogs::At(Row row) const
{
    return m_map.At(row);
}

CStampParser& CMergedLogs::ParserOf(Row row) { return *m_inputs[At(row).file]->parser; }

CRowFormats CMergedLogs::RowFormats() const
{
    std::vector<StampFormat> formats;
    for (const std::unique_ptr<InputFile>& input : m_inputs)
        formats.push_back(input->parser->Format());
    // The formats stand in file order, the numbering the map uses for its rows.
    return CRowFormats(std::move(formats), m_map);
}

std::string CMergedLogs::ShortenName(const std::string& path, int max)
{
    // Without a slash rfind gives npos, and npos + 1 wraps to 0: the whole path is the name.
    QString name = QFile::decodeName(QByteArray::fromStdString(path.substr(path.rfind('/') + 1)));
    // The size test keeps a file named just ".log" from losing its whole name. Both extensions are
    // tried in turn, so "x.txt.log" becomes "x".
    for (const char* extension : {".log", ".txt"})
        if (name.size() > 4 && name.endsWith(QLatin1String(extension), Qt::CaseInsensitive))
            name.chop(4);
    const QList<uint> chars = name.toUcs4();
    int width = 0;
    for (uint c : chars)
        width += Columns(c);
    if (width <= max || max < 3)
        return name.toStdString();
    // As many columns of the start as of the end (one more), an ellipsis between.
    const int headColumns = max / 2, tailColumns = max - 1 - headColumns;
    // With max 10 the head gets 5 columns and the tail 4, so "application-server" becomes
    // "appli…rver". A wide character that would cross its share is left out, and the result may
    // then be narrower than max.
    qsizetype head = 0, tail = chars.size();
    for (int used = 0; head < chars.size() && used + Columns(chars[head]) <= headColumns; ++head)
        used += Columns(chars[head]);
    for (int used = 0; tail > head && used + Columns(chars[tail - 1]) <= tailColumns; --tail)
        used += Columns(chars[tail - 1]);
    QList<uint> cut = chars.mid(0, head);
    cut.append(0x2026);
    cut.append(chars.mid(tail));
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(cut.constData()), cut.size()).toStdString();
}

// Opens and indexes the files one after another, then merges them in one go. False means no merge;
// m_bReady is set as the last step.
bool CMergedLogs::Open(const std::vector<std::string>& paths)
{
    if (paths.size() < 2 || paths.size() > kMaxMergedFiles) {
        m_host.Error(paths.size() < 2 ? "時刻で結合するには 2 つ以上のﾌｧｲﾙが要ります。"
                                      : "時刻で結合できるﾌｧｲﾙは " + std::to_string(kMaxMergedFiles) + " 個までです。");
        return false;
    }
    m_map = CRowMap(static_cast<int>(paths.size()));
    // Lets StopAsked pump messages and heed a stop; the guard below clears it on each way out.
    m_bOpening = true;
    const auto openEnds = qScopeGuard([this] { m_bOpening = false; });
    for (const std::string& path : paths) {
        auto input = std::make_unique<InputFile>();
        input->path = path;
        input->shortName = ShortenName(path, kShortNameColumns);
        input->doc = std::make_unique<CDoc>(static_cast<CDocHost&>(*this));
        // The setting is the window's, not its files'.
        input->doc->AutoScrollForThisWindow();
        input->doc->SetReadOnly(true);
        input->doc->ReadStampsAsFound();
        // The index the input is about to get. Error and Progress look the file up by it, so the
        // input has to be in m_inputs before its document is opened.
        m_nOpening = static_cast<int>(m_inputs.size());
        CDoc& doc = *input->doc;
        m_inputs.push_back(std::move(input));
        // A large file is still being indexed by another thread when OnOpenDocument returns, and
        // the merge needs its rows complete, hence the wait.
        const bool opened = doc.OnOpenDocument(path.c_str()) && !doc.GetPathName().empty() && doc.WaitForIndex(false);
        m_nOpening = -1;
        // Tested before opened, so that an open cut short by the user ends with the notice and not
        // silently.
        if (m_host.StopAsked())
            return Stopped();
        if (!opened)
            return false;
        if (const std::string why = WhyNotMerged(doc); !why.empty()) {
            m_host.Error(path + " は時刻で結合できません。\n" + why);
            return false;
        }
        m_inputs.back()->parser = std::make_unique<CStampParser>(doc.GetStampFormat(), doc.StampFileTime());
    }
    if (!m_index.IsAllocated() && !m_index.Grow()) {
        m_host.Error("メモリが足りません");
        return false;
    }
    // A failure inside has already told its reason; a stop has not, and gets its notice here.
    if (!MergeNewRows())
        return m_host.StopAsked() ? Stopped() : false;
    m_bReady = true;
    return true;
}

bool CMergedLogs::Stopped()
{
    m_host.Notice("時刻での結合を中止しました。");
    return false;
}

bool CMergedLogs::StopAsked()
{
    // Only the open may be stopped; the window lives meanwhile.
    if (!m_bOpening)
        return false;
    const auto now = std::chrono::steady_clock::now();
    // Pumps at most once per interval however often it is called; between pumps the host's present
    // answer is returned.
    if (now - m_lastPump >= kPumpInterval) {
        m_lastPump = now;
        m_host.Pump(1);
    }
    return m_host.StopAsked();
}

// Leaves out a last row whose end is not indexed yet, so that it is merged once it is whole. With
// 5 rows, an offset of 121 after the last and an indexed end of 120, the result is 4.
int CMergedLogs::CompleteRows(const CDoc& doc) const
{
    const int rows = doc.m_nLines;
    return rows > 0 && doc.LineOffset(Row(rows)) > doc.IndexedEnd() ? rows - 1 : rows;
}

// Fills two parallel lists for the rows from input.merged up to rows: the stamp of each record and
// its first row. Rows that start no record belong to the one before them. False means a failed
// read, which is told here, or a stop.
bool CMergedLogs::ReadRecords(int file, int rows, std::vector<int64_t>& stamps, std::vector<uint32_t>& firsts)
{
    InputFile& input = *m_inputs[file];
    CDoc& doc = *input.doc;
    const int from = input.merged;
    if (from >= rows)
        return true;
    const std::unique_ptr<CFileReader> reader = doc.OpenReader();
    if (!reader) {
        m_host.Error(input.path + " を読めません。");
        return false;
    }
    reader->ReadsInOrder();
    std::vector<char> block(kStampBlock);
    std::vector<int64_t> ends;  // of the block's rows, from its start
    for (int row = from; row < rows;) {
        if (StopAsked())
            return false;
        // The rows that fit in the block, one at least (a row is at most
        // kLineBuffer bytes).
        const int64_t start = doc.LineOffset(Row(row));
        // Each entry is where a row ends, counted from start, and so also where the next one
        // begins.
        ends.clear();
        for (int next = row + 1; next <= rows; ++next) {
            const int64_t end = doc.LineOffset(Row(next)) - start;
            if (end > kStampBlock && !ends.empty())
                break;
            ends.push_back(end);
        }
        const int64_t got = reader->Read(block.data(), start, ends.back());
        if (got < 0) {
            m_host.Error(input.path + " を読めません。");
            return false;
        }
        for (size_t k = 0; k < ends.size(); ++k, ++row) {
            const int64_t at = k == 0 ? 0 : ends[k - 1];
            // A read may give less than asked. With ends 40, 90, 130 and 70 bytes read, the second
            // row has 30 bytes and the third a length of -20, which makes it a row without a
            // stamp.
            const int64_t length = std::min(ends[k], got) - at;
            // The later pieces of a long line are never parsed, so text in them that looks like a
            // stamp starts no record.
            const int64_t stamp = doc.ContinuesLine(Row(row)) || length <= 0
                                      ? kNoStamp
                                      : input.parser->Parse(block.data() + at, TextLength(block.data() + at, length));
            // The rows a growth begins with that carry no stamp continue the
            // file's last record; as a record of their own without a stamp
            // they merge in first.
            if (StartsRecord(row, stamp) || row == from) {
                stamps.push_back(stamp);
                firsts.push_back(static_cast<uint32_t>(row));
            }
        }
    }
    return true;
}

// Merges what the files have gained since the last call; the open and ReadAgain use it with the
// counts at 0. Rows are ordered among themselves and go after those already merged.
bool CMergedLogs::MergeNewRows()
{
    const size_t files = m_inputs.size();
    std::vector<std::vector<int64_t>> stamps(files);
    std::vector<std::vector<uint32_t>> firsts(files);
    std::vector<int> upTo(files);
    bool any = false;
    for (size_t f = 0; f < files; ++f) {
        // Fixed once per file and used for the reading, the last record's end and the new merged
        // count. Rows that arrive while StopAsked pumps wait for the next call.
        upTo[f] = CompleteRows(*m_inputs[f]->doc);
        if (!ReadRecords(static_cast<int>(f), upTo[f], stamps[f], firsts[f]))
            return false;
        any |= !firsts[f].empty();
    }
    if (!any)
        return true;
    // A first merge has nothing shown to fall behind, so the notice is for growth, and is given
    // once until ReadAgain resets it.
    if (Rows() > 0 && !m_bToldOutOfOrder)
        for (const std::vector<int64_t>& file : stamps)
            for (int64_t stamp : file)
                if (stamp != kNoStamp && stamp < m_newest && !m_bToldOutOfOrder) {
                    m_bToldOutOfOrder = true;
                    m_host.Notice("表示の末尾より前の時刻の行が加わりました。末尾に加えます。");
                }
    CMergeOrder order;
    if (!order.Build(std::vector<std::span<const int64_t>>(stamps.begin(), stamps.end()))) {
        m_host.Error("ﾌｧｲﾙの行が多すぎて結合できません。");
        return false;
    }
    const int before = Rows();
    bool ok = true;
    {
        CLineIndex::Run run(m_index, kProgressRows,
                            [this](int rows) { m_host.Progress("結合 " + std::to_string(rows)); });
        for (size_t i = 0; i < order.Size() && ok; ++i) {
            const MergedRecord record = order.At(i);
            const std::vector<uint32_t>& first = firsts[record.file];
            // A record runs to the next one's first row, the last to upTo: with firsts 0, 3, 7 and
            // upTo 9, record 1 is rows 3 to 6 and record 2 rows 7 and 8.
            const int end = record.record + 1 < first.size() ? static_cast<int>(first[record.record + 1]) : upTo[record.file];
            const CDoc& doc = *m_inputs[record.file]->doc;
            m_newest = std::max(m_newest, stamps[record.file][record.record]);
            int64_t rowStart = doc.LineOffset(Row(first[record.record]));
            for (int row = static_cast<int>(first[record.record]); row < end && ok; ++row) {
                const int64_t rowEnd = doc.LineOffset(Row(row + 1));
                // Offsets in the index are those of the merged text, the sum of the row lengths so
                // far: a row of 30 bytes and then one of 20 from another file end at 30 and 50.
                m_end += rowEnd - rowStart;
                rowStart = rowEnd;
                // One entry goes with each row put in the index, so that both answer for the same
                // row number.
                m_map.Add(record.file);
                // Tells the index what follows this row: a further piece of the same line, or a
                // new line. A record's last row is always followed by a new line, as another
                // file's row may come next.
                ok = row + 1 < end && doc.ContinuesLine(Row(row + 1)) ? run.Piece(m_end) : run.Line(m_end);
            }
        }
    }
    // The next ReadRecords begins here, so these rows are not merged twice.
    for (size_t f = 0; f < files; ++f)
        m_inputs[f]->merged = upTo[f];
    if (!ok) {
        m_host.Error("メモリが足りません");
        return false;
    }
    // Silent during the open and during ReadAgain, which reports through remade instead.
    if (Rows() > before && m_bReady && m_listener.appended)
        m_listener.appended(Rows() - before);
    return true;
}

// Gives a reader of the merged text as it stands at this call. Null when one file cannot be
// opened, as the map may point into any of them.
std::unique_ptr<CFileReader> CMergedLogs::Reader()
{
    auto snapshot = std::make_shared<MergedSnapshot>();
    snapshot->rows = Rows();
    snapshot->merged = m_index.Slice(Row(0), Row(Rows()));
    snapshot->map = m_map;
    std::vector<std::unique_ptr<CFileReader>> readers;
    for (const std::unique_ptr<InputFile>& input : m_inputs) {
        // Ends at the merged count and not at the document's last row, since rows beyond it have
        // no place in the map yet.
        snapshot->files.push_back(input->doc->IndexSlice(Row(0), Row(input->merged)));
        readers.push_back(input->doc->OpenReader());
        if (!readers.back())
            return nullptr;
    }
    return std::make_unique<CMergedText>(std::move(snapshot), std::move(readers));
}

// Throws the merged rows away and builds them anew from the documents' present rows. The parsers
// are remade too, as a file's stamp format may have changed.
void CMergedLogs::ReadAgain()
{
    const int before = Rows();
    m_map = CRowMap(Files());
    m_end = 0;
    m_newest = kNoStamp;
    m_bToldOutOfOrder = false;
    for (const std::unique_ptr<InputFile>& input : m_inputs) {
        input->merged = 0;
        input->parser = std::make_unique<CStampParser>(input->doc->GetStampFormat(), input->doc->StampFileTime());
    }
    m_index.Clear();
    const bool ready = m_bReady;
    // Off during the merge, so that the listener hears of one remake and not of appended rows as
    // well.
    m_bReady = false;
    if (m_index.Grow())
        MergeNewRows();
    else
        m_host.Error("メモリが足りません");
    m_bReady = ready;
    // Called even when the merge failed, as the old rows are gone either way; it gets the former
    // row count.
    if (m_listener.remade)
        m_listener.remade(before);
}

void CMergedLogs::Error(const std::string& text)
{
    // A file's own message names it where it has a path; the others get it.
    if (m_nOpening >= 0 && text.find(m_inputs[m_nOpening]->path) == std::string::npos)
        m_host.Error(m_inputs[m_nOpening]->path + "\n" + text);
    else
        m_host.Error(text);
}

// Dropped outside the open, when m_nOpening is -1.
void CMergedLogs::Progress(const std::string& text)
{
    if (m_nOpening >= 0)
        m_host.Progress(m_inputs[m_nOpening]->shortName + ": " + text);
}

// Whichever document tells of growth, the new rows of all files are merged, so that what has
// arrived by now is ordered together.
void CMergedLogs::Appended(CDoc&, const AppendedRows&)
{
    if (m_bReady)
        MergeNewRows();
}

void CMergedLogs::Updated(CDoc&, DocUpdate update, int)
{
    // A file read again (cut shorter, replaced, or its stamps read in
    // another format): its rows are others now.
    if (m_bReady && update != DocUpdate::Encoding && update != DocUpdate::Reset)
        ReadAgain();
}
