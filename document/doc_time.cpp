// The time stamps of the document's rows: the format found in the first rows
// or chosen in the menu, a row's stamp through the line reader, and the
// first row at a time.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <iterator>
#include <string_view>
#include <vector>

#include "document/doc.h"
#include "document/merged_logs.h"
#include "res/menu.h"
#include "timestamp/records.h"
#include "timestamp/stamp_detect.h"
#include "platform/profile.h"

namespace {

// The menu's items and the stored setting number the choices alike: 0 found
// in the first rows, then each kind in the menu's order, then none.
constexpr int kStampKindCount = static_cast<int>(std::size(kStampKinds));
constexpr int kStampOffValue = kStampKindCount + 1;
static_assert(ID_STAMP_OFF - ID_STAMP_AUTO == kStampOffValue);

StampChoice ChoiceOfValue(int value)
{
    if (value >= 1 && value <= kStampKindCount)
        return {false, kStampKinds[value - 1]};
    if (value == kStampOffValue)
        return {false, StampKind::None};
    return {};  // 0, and whatever else a settings file holds
}

int ValueOfChoice(StampChoice choice)
{
    if (choice.automatic)
        return 0;
    for (int i = 0; i < kStampKindCount; ++i)
        if (kStampKinds[i] == choice.kind)
            return i + 1;
    return kStampOffValue;
}

// "自動判定(&A)" with the format found: "自動判定: ISO 8601(&A)".
std::string AutoItemText(const StampFormat& found)
{
    std::string text;
    for (const MenuRes& item : kMainMenu)
        if (item.id == ID_STAMP_AUTO)
            text = item.text;
    const size_t key = text.rfind("(&");
    if (found.IsOn() && key != std::string::npos)
        text.insert(key, std::string(": ") + StampKindName(found.kind));
    return text;
}

}  // namespace

void CDoc::ForgetStamps()
{
    m_stampParser = CStampParser(StampFormat{});
    m_bStampsSettled = false;
    ++m_nStampGeneration;
}

int64_t CDoc::StampFileTime() const
{
    // A syslog stamp's year: the file's last change, or now for a file that
    // tells none.
    struct stat st {};
    if ((m_follow.Fd() >= 0 && ::fstat(m_follow.Fd(), &st) == 0) || ::stat(GetPathName().c_str(), &st) == 0)
        return st.st_mtime;
    return std::time(nullptr);
}

void CDoc::FindStampFormat()
{
    if (m_bStampsSettled || m_pMerged)
        return;
    // The first rows that start lines, through the line reader, as the
    // detection takes them: it looks at no more. A stream opened for them
    // goes again, so that the file is opened and read at the first read of
    // a row, as without stamps.
    const bool streamWasOpen = m_pStreamReader != nullptr;
    std::string bytes;
    bytes.reserve(kDetectBytes + kLineBuffer);
    std::vector<size_t> ends;
    char text[kLineBuffer];
    for (int row = 0; row < m_nLines && static_cast<int>(ends.size()) < kDetectLines
                      && bytes.size() < static_cast<size_t>(kDetectBytes);
         ++row) {
        if (ContinuesLine(Row(row)))
            continue;
        if (!ReadLine(text, Row(row)))
            break;
        bytes += text;
        ends.push_back(bytes.size());
    }
    if (!streamWasOpen)
        CloseStream();
    std::vector<std::string_view> lines;
    lines.reserve(ends.size());
    for (size_t i = 0, start = 0; i < ends.size(); start = ends[i++])
        lines.emplace_back(bytes.data() + start, ends[i] - start);

    StampFormat format;
    if (m_stampChoice.automatic)
        format = DetectStampFormat(lines);
    else if (m_stampChoice.kind != StampKind::None)
        format = PlaceStampFormat(m_stampChoice.kind, lines);
    // Rows that come later could still show the format (a file opened empty
    // or with a header, and written to since), unless these were all the
    // detection looks at or already showed it, or stamps are not read.
    const bool off = !m_stampChoice.automatic && m_stampChoice.kind == StampKind::None;
    m_bStampsSettled = off || static_cast<int>(lines.size()) >= kDetectLines
                       || bytes.size() >= static_cast<size_t>(kDetectBytes) || (!lines.empty() && format.IsOn());
    if (format != GetStampFormat()) {
        m_stampParser = CStampParser(format, StampFileTime());
        ++m_nStampGeneration;
        m_host.Updated(*this, DocUpdate::StampFormat, 0);
    }
    ShowFileTip();
}

CRowFormats CDoc::RowFormats() const
{
    return m_pMerged ? m_pMerged->RowFormats() : CRowFormats(GetStampFormat());
}

void CDoc::OpenStamps()
{
    m_stampChoice = m_bStampsAsFound ? StampChoice{} : ChoiceOfValue(GetProfileInt(Settings::StampFormat));
    m_bStampsSettled = false;
    FindStampFormat();
}

void CDoc::SetStampChoice(StampChoice choice)
{
    WriteProfileInt(Settings::StampFormat, ValueOfChoice(choice));
    m_stampChoice = choice;
    m_bStampsSettled = false;
    FindStampFormat();
}

std::string CDoc::StampTip() const
{
    if (!GetStampFormat().IsOn())
        return {};
    return std::string("\n時刻の形式: ") + StampKindName(GetStampFormat().kind);
}

bool CDoc::OnStampCmdMsg(int nID, CCmdUI* pUI)
{
    if (nID < ID_STAMP_AUTO || nID > ID_STAMP_OFF)
        return false;
    const StampChoice choice = ChoiceOfValue(nID - ID_STAMP_AUTO);
    // A merge reads each file in the format found in it.
    if (pUI && m_pMerged) {
        pUI->Enable(false);
        return true;
    }
    if (!pUI) {
        SetStampChoice(choice);
        return true;
    }
    pUI->SetCheck(m_stampChoice == choice);
    if (nID == ID_STAMP_AUTO)
        pUI->SetText(AutoItemText(m_stampChoice.automatic ? GetStampFormat() : StampFormat{}));
    return true;
}

bool CDoc::ReadRowStamp(int row, int64_t* stamp, StampZone* zone)
{
    *stamp = kNoStamp;
    if (!GetStampFormat().IsOn() || row < 0 || row >= m_nLines || ContinuesLine(Row(row)))
        return true;
    char text[kLineBuffer];
    if (!ReadLine(text, Row(row)))
        return false;
    // Each file of a merge is read in its own format.
    CStampParser& parser = m_pMerged ? m_pMerged->ParserOf(Row(row)) : m_stampParser;
    *stamp = parser.Parse(text, static_cast<int>(std::strlen(text)), zone);
    return true;
}

int64_t CDoc::RowStamp(Row row, StampZone* zone)
{
    int64_t stamp;
    ReadRowStamp(row.Get(), &stamp, zone);
    return stamp;
}

int64_t CDoc::NearestStamp(int row, int step, StampZone* zone)
{
    int64_t stamp = kNoStamp;
    for (int n = 0; n <= kStampStepReach && row >= 0 && row < m_nLines; ++n, row += step)
        if (!ReadRowStamp(row, &stamp, zone) || stamp != kNoStamp)
            break;
    return stamp;
}

int64_t CDoc::RecordStamp(Row row, StampZone* zone)
{
    // The empty place after the last row belongs to the last record.
    return NearestStamp(std::min(row.Get(), m_nLines - 1), -1, zone);
}

int64_t CDoc::ReferenceStamp(Row row, StampZone* zone)
{
    const int64_t stamp = RecordStamp(row, zone);
    return stamp != kNoStamp ? stamp : NearestStamp(std::max(row.Get(), 0), 1, zone);
}

TimeSearch CDoc::FindRowAtTime(int64_t stamp)
{
    // A row that cannot be read ends the reading (its message shown once):
    // the rows after it count as unstamped.
    bool readable = true;
    const RowStampFn stampOf = [this, &readable](int row) {
        int64_t rowStamp = kNoStamp;
        readable = readable && ReadRowStamp(row, &rowStamp, nullptr);
        return rowStamp;
    };
    return FindTime(m_nLines, stamp, stampOf);
}

Row CDoc::RecordFirstRow(Row row)
{
    const int last = std::min(row.Get(), m_nLines - 1);
    for (int first = last; first >= 0 && last - first <= kStampStepReach; --first) {
        int64_t stamp;
        if (!ReadRowStamp(first, &stamp, nullptr))
            break;
        if (StartsRecord(first, stamp))
            return Row(first);
    }
    return row;
}
