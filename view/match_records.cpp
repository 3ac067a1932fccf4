// The match list by records: a record that holds a line found lists with all
// its lines (search/record_rows.h groups them), its count counts records, a
// click on one of its lines goes to its line found, F4 and Shift+F4 step from
// record to record, and a copy takes the records of the rows selected whole.
#include <QCheckBox>

#include <algorithm>

#include "document/doc.h"
#include "platform/profile.h"
#include "view/match_model.h"
#include "view/match_pane.h"
#include "view/vu.h"

int CMatchModel::RecordOfRow(Row row) const
{
    // The starts are the even entries, in order.
    int lo = 0, hi = RecordCount();
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (RecordStart(mid) <= row)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo - 1;
}

int CMatchModel::RecordAtOrAfter(Row row) const
{
    int lo = 0, hi = RecordCount();
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (RecordMatch(mid) < row)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

std::vector<int> CMatchModel::RecordEntries(std::vector<int> entries) const
{
    std::sort(entries.begin(), entries.end());
    std::vector<int> out;
    const int count = rowCount();
    for (int entry : entries) {
        if (!out.empty() && entry <= out.back())
            continue;  // within a record taken already
        const int record = IsMatch(entry) ? RecordOfRow(RowOf(entry)) : -1;
        if (record < 0) {
            out.push_back(entry);
            continue;
        }
        const Row end = record + 1 < RecordCount() ? RecordStart(record + 1) : Row(INT32_MAX);
        for (int e = EntryAtOrAfter(RecordStart(record)); e < count && RowOf(e) < end; ++e)
            if (IsMatch(e))
                out.push_back(e);
    }
    return out;
}

void CMatchPane::FollowStamps()
{
    m_pRecords->setChecked(GetProfileInt(Settings::MatchListRecords) != 0);
    // Without a format the box is greyed out, and its tip says why the list holds lines.
    auto enable = [this] {
        const CDoc* doc = m_pView ? m_pView->GetDocument() : nullptr;
        const bool stamps = doc && doc->GetStampFormat().IsOn();
        m_pRecords->setEnabled(stamps);
        m_pRecords->setToolTip(stamps ? QStringLiteral("時刻のある行とその下の時刻のない行をひとまとまりとして一覧に載せる")
                                      : QStringLiteral("このﾌｧｲﾙの行に時刻の形式がないため、行ごとに一覧します"));
    };
    enable();
    connect(m_pRecords, &QCheckBox::toggled, this, [this](bool on) {
        WriteProfileInt(Settings::MatchListRecords, on);
        StartListing();
    });
    connect(m_pView, &CVu::DocumentReset, this, enable);
    // Records come and go with the format: a listing of them (or one that
    // would be) is listed again.
    connect(m_pView, &CVu::StampFormatChanged, this, [this, enable] {
        enable();
        if (m_pFilter && (m_bRecords || m_pRecords->isChecked()))
            List(Origin::Relisted);
    });
}

int CMatchPane::JumpEntryOf(int entry)
{
    const int record = m_bRecords && m_pModel->IsMatch(entry) ? m_pModel->RecordOfRow(m_pModel->RowOf(entry)) : -1;
    if (record < 0)
        return entry;
    char buf[3 * kLineBuffer];
    if (m_pFilter->Matches(m_pModel->JoinedRow(m_pModel->RowOf(entry), buf)))
        return entry;
    return m_pModel->EntryAtOrAfter(m_pModel->RecordMatch(record));
}

qsizetype CMatchPane::Found() const { return m_bRecords ? m_pModel->RecordCount() : m_pModel->rowCount(); }

std::vector<int> CMatchPane::EntriesToCopy(std::vector<int> selected) const
{
    if (m_bRecords)
        return m_pModel->RecordEntries(std::move(selected));
    std::sort(selected.begin(), selected.end());
    return selected;
}
