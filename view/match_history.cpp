/*
 * Keeps the texts listed last in the profile, newest first and each text once, and lets the user
 * step through them. Add reads the stored list, changes it and writes it back. Older and Newer
 * walk a copy taken at the first step, so additions made meanwhile do not shift the position; a
 * negative m_nStep means no walk is under way.
 */
#include "view/match_history.h"

#include <algorithm>
#include <string_view>

#include "platform/profile.h"
#include "view/colour_rule.h"
#include "view/stored_lines.h"

namespace {

bool DecodeEntry(std::string_view line, ListedText* entry)
{
    const size_t modeEnd = line.find(' ');
    if (modeEnd == std::string_view::npos || !ReadFilterModeWord(line.substr(0, modeEnd), &entry->mode))
        return false;
    const size_t caseEnd = line.find(' ', modeEnd + 1);
    if (caseEnd == std::string_view::npos)
        return false;
    // "regex nocase,records a b" gives "nocase,records" here; the suffix sets records and is cut
    // off, "nocase" is left to check, and the text is "a b".
    std::string_view cases = line.substr(modeEnd + 1, caseEnd - modeEnd - 1);
    constexpr std::string_view kRecords = ",records";
    entry->records = cases.ends_with(kRecords);
    if (entry->records)
        cases.remove_suffix(kRecords.size());
    if (cases != "case" && cases != "nocase")
        return false;
    entry->matchCase = cases == "case";
    const std::string_view text = line.substr(caseEnd + 1);
    entry->text = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    return !entry->text.isEmpty();
}

// A line break would end the entry early.
bool Storable(const QString& text) { return !text.isEmpty() && !text.contains(u'\n') && !text.contains(u'\r'); }

}  // namespace

std::string EncodeMatchHistory(const ListedTexts& texts)
{
    std::string out;
    for (const ListedText& t : texts) {
        // Skipped whole, not altered, as a changed text would search for something else.
        if (!Storable(t.text))
            continue;
        if (!out.empty())
            out += '\n';
        out += FilterModeWord(t.mode);
        out += t.matchCase ? " case" : " nocase";
        out += t.records ? ",records " : " ";
        out += t.text.toStdString();
    }
    return out;
}

ListedTexts DecodeMatchHistory(const std::string& stored)
{
    ListedTexts texts;
    ForEachStoredLine(
        stored, [&] { return texts.size() < kMatchHistory; },
        [&](std::string_view line) {
            ListedText entry;
            const auto sameText = [&](const ListedText& t) { return t.text == entry.text; };
            // DecodeEntry has to run first, as sameText reads the entry it fills. Of equal texts
            // the first, and so the newest, stays.
            if (DecodeEntry(line, &entry) && std::none_of(texts.begin(), texts.end(), sameText))
                texts.push_back(entry);
        });
    return texts;
}

ListedTexts CMatchHistory::Load() { return DecodeMatchHistory(GetProfileString(Settings::MatchHistory)); }

void CMatchHistory::Add(const ListedText& listed, bool typing)
{
    if (!Storable(listed.text))
        return;
    ListedTexts texts = Load();
    // While the user types, each text replaces the one before: "er", "err", "error" leave only
    // "error". An entry that is no longer the newest, or was not added by typing, is kept.
    if (typing && m_typed && !texts.empty() && texts.front() == *m_typed)
        texts.erase(texts.begin());
    std::erase_if(texts, [&](const ListedText& t) { return t.text == listed.text; });
    texts.insert(texts.begin(), listed);
    if (texts.size() > kMatchHistory)
        texts.resize(kMatchHistory);
    m_typed = typing ? std::optional(listed) : std::nullopt;
    WriteProfileString(Settings::MatchHistory, EncodeMatchHistory(texts).c_str());
}

std::optional<ListedText> CMatchHistory::Older(const ListedText& shown)
{
    int next = m_nStep + 1;
    // The first step takes the copy and remembers the field. With "a", "b" stored and "a" shown it
    // starts at "b"; with "x" shown it starts at "a". Past the oldest entry, m_nStep stays
    // unchanged.
    if (m_nStep < 0) {
        m_steps = Load();
        m_own = shown;
        // The text just listed is no step back.
        next = !m_steps.empty() && m_steps.front().text == shown.text ? 1 : 0;
    }
    if (next >= static_cast<int>(m_steps.size()))
        return std::nullopt;
    m_nStep = next;
    return m_steps[static_cast<size_t>(next)];
}

std::optional<ListedText> CMatchHistory::Newer()
{
    if (m_nStep < 0)
        return std::nullopt;
    // From step 0 this gives -1, and the walk ends with the remembered text; the next Older then
    // loads the list anew.
    --m_nStep;
    // Back at the field's own text (the newest entry, when that was listed last).
    if (m_nStep < 0 || (m_nStep == 0 && m_steps.front().text == m_own.text)) {
        m_nStep = -1;
        return m_own;
    }
    return m_steps[static_cast<size_t>(m_nStep)];
}
