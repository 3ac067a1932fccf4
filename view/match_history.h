// The texts the match list listed last, newest first, each with its kind of
// search, whether case counts and whether records were listed: at most
// kMatchHistory of them, each text once. They live in the settings
// (Settings::MatchHistory), a text a line:
//   <text|regex|pcre2> <case|nocase>[,records] <text>
// and are read and written at every change, so that every instance adds to
// the same list; a line that does not read so is left out.
#pragma once

#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "search/line_filter.h"

struct ListedText {
    QString text;
    FilterMode mode = FilterMode::Plain;
    bool matchCase = true;
    bool records = false;  // whole records
    bool operator==(const ListedText&) const = default;
};
using ListedTexts = std::vector<ListedText>;

constexpr size_t kMatchHistory = 30;

std::string EncodeMatchHistory(const ListedTexts& texts);
ListedTexts DecodeMatchHistory(const std::string& stored);

class CMatchHistory {
public:
    // The texts stored now.
    static ListedTexts Load();
    // listed was listed: it goes first, and an older entry of its text goes.
    // A text still being typed (typing) takes the place of the one this
    // history added last while it was being typed, if that is still the newest.
    void Add(const ListedText& listed, bool typing);

    // Up: the next older text from the one shown, from the field's own when
    // none is (kept for the way back); Down: the next newer, and past the
    // newest the field's own again. Nothing past either end.
    std::optional<ListedText> Older(const ListedText& shown);
    std::optional<ListedText> Newer();
    // The field's text is the user's again.
    void StopStepping() { m_nStep = -1; }

private:
    ListedTexts m_steps;  // the texts as they were when the steps began
    int m_nStep = -1;     // the one shown; -1: the field's own
    ListedText m_own;
    std::optional<ListedText> m_typed;  // added last while being typed
};
