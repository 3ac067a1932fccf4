/*
 * Guesses a log's stamp format by letting its first lines vote. Take credits each stamped line to
 * one kind and counts the columns, Place turns a tally into a column and a search reach, and
 * DetectStampFormat accepts the leading kind if enough lines back it. PlaceStampFormat skips the
 * vote and surveys just the kind it is given.
 */
#include "timestamp/stamp_detect.h"

#include <algorithm>
#include <array>

#include "timestamp/stamp_scan.h"

namespace {

// The kinds a survey tells apart, in the order that wins a tie; the journal's
// form is told from its ISO lines afterwards.
constexpr StampKind kSurveyed[] = {
    StampKind::Iso8601,     StampKind::CommonLog,    StampKind::Syslog,
    StampKind::EpochMillis, StampKind::EpochSeconds, StampKind::TimeOfDay,
};

bool OnlyAtLineStart(StampKind kind)
{
    return kind == StampKind::EpochSeconds || kind == StampKind::EpochMillis;
}

struct Tally {
    int lines = 0;
    int furthest = 0;
    bool allJournal = true;
    std::array<int, kDetectReach + 1> at{};  // lines whose stamp begins at each column
};

struct Survey {
    int stamped = 0;  // lines with a stamp of any kind surveyed
    int looked = 0;   // lines looked at
    std::array<Tally, std::size(kSurveyed)> kinds;
};

// Tallies, line by line, the kind among kinds whose stamp begins first.
Survey Take(std::span<const std::string_view> lines, std::span<const StampKind> kinds)
{
    Survey s;
    int bytes = 0;
    for (std::string_view line : lines) {
        if (s.looked == kDetectLines || bytes >= kDetectBytes)
            break;
        ++s.looked;
        bytes += static_cast<int>(line.size()) + 1;
        const int n = static_cast<int>(std::min<size_t>(line.size(), kDetectReach + 64));
        int first = kDetectReach + 1, which = -1;
        bool journal = false;
        for (size_t k = 0; k < kinds.size(); ++k) {
            StampFields f;
            // A later kind must begin before the best so far, so a tie stays with the earlier
            // kind: after a find at column 5 the reach is at most 4, after one at column 0 it is
            // -1 and the search is skipped.
            const int reach = std::min(OnlyAtLineStart(kinds[k]) ? 0 : kDetectReach, first - 1);
            const int at = reach < 0 ? -1 : FindStamp(kinds[k], line.data(), n, 0, reach, f);
            if (at >= 0)
                first = at, which = static_cast<int>(k), journal = f.journalShape;
        }
        if (which < 0)
            continue;
        ++s.stamped;
        Tally& t = s.kinds[which];
        ++t.lines;
        ++t.at[first];
        t.furthest = std::max(t.furthest, first);
        t.allJournal &= journal;
    }
    return s;
}

StampFormat Place(StampKind kind, const Tally& t)
{
    StampFormat format{kind, 0, kDetectReach};
    if (OnlyAtLineStart(kind))
        format.reach = 0;
    else if (t.lines)
        format.reach = std::min(t.furthest + kReachSlack, kDetectReach);
    // The commonest column, the leftmost on a tie; 0 for an empty tally.
    format.column = static_cast<int>(std::max_element(t.at.begin(), t.at.end()) - t.at.begin());
    if (kind == StampKind::Iso8601 && t.lines && t.allJournal)
        format.kind = StampKind::JournalIso;
    return format;
}

}  // namespace

StampFormat DetectStampFormat(std::span<const std::string_view> lines)
{
    const Survey s = Take(lines, kSurveyed);
    const auto best = std::max_element(s.kinds.begin(), s.kinds.end(),
                                       [](const Tally& a, const Tally& b) { return a.lines < b.lines; });
    const int needed = s.looked == 1 ? 1 : 2;
    // More than half of the stamped lines must agree: 6 of 10 pass, 5 of 10 do not. Lines without
    // a stamp don't count here.
    if (best->lines < needed || best->lines * 2 <= s.stamped)
        return {};
    return Place(kSurveyed[best - s.kinds.begin()], *best);
}

StampFormat PlaceStampFormat(StampKind kind, std::span<const std::string_view> lines)
{
    if (kind == StampKind::None)
        return {};
    const StampKind surveyed = kind == StampKind::JournalIso ? StampKind::Iso8601 : kind;
    StampFormat format = Place(surveyed, Take(lines, {&surveyed, 1}).kinds[0]);
    // Puts back JournalIso, which was surveyed as Iso8601, and undoes Place's switch to it when
    // plain Iso8601 was asked for.
    format.kind = kind;
    return format;
}
