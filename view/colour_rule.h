// Colour rules: lines, or the occurrences in them, that a text finds are
// painted in colours of the rule's own. The rules form an ordered list; the
// first whole-line rule that matches a line colours it, and the occurrences
// of the match-only rules are painted over that, the first rule's on top.
// A whole-line rule may colour whole records instead: every line of a record
// (a line with a time stamp and the lines without one under it) whose first
// line it matches, so that an error's stack trace takes the error's colours.
//
// Stored form: one text, a rule a line, each line five words and the rule's
// text after them, separated by single blanks:
//   <line|record|match> <text|regex|pcre2> <case|nocase> #rrggbb #rrggbb <text>
// (scope, kind of search, whether case counts, text colour, background). A
// line that does not read so is left out, and so are the lines past the
// 256th; the text is the rest of the line as typed, blanks included.
#pragma once

#include <QColor>
#include <QString>

#include <string>
#include <string_view>
#include <vector>

#include "search/line_filter.h"

struct ColourRule {
    QString text;  // as typed; encoded into the document's encoding when compiled
    FilterMode mode = FilterMode::Plain;
    bool matchCase = true;
    QColor fore{0, 0, 0};
    QColor back{255, 255, 160};
    bool wholeLine = true;  // else only the occurrences
    bool wholeRecord = false;  // a whole-line rule tested on the record's first line, for all its lines

    bool operator==(const ColourRule&) const = default;
};

using ColourRules = std::vector<ColourRule>;

// The most rules a list holds: every painted row tests each of them.
constexpr size_t kMaxColourRules = 256;

std::string EncodeColourRules(const ColourRules& rules);
ColourRules DecodeColourRules(const std::string& stored);

// The stored word of a kind of search ("text", "regex", "pcre2"), and the
// kind a stored word names (false for any other word).
std::string_view FilterModeWord(FilterMode mode);
bool ReadFilterModeWord(std::string_view word, FilterMode* mode);

// The query a rule's text makes in a document of the given encoding.
FilterQuery RuleQuery(const ColourRule& rule, Encoding encoding);

// The colours of log levels, each level a whole word, case aside: FATAL and
// ERROR, WARN (and WARNING), INFO, DEBUG and TRACE.
ColourRules LogLevelRules();
