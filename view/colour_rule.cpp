/*
 * Turns a list of colour rules into stored text and back, and a single rule into a query. Encoding
 * writes one line for each rule; decoding takes a line's words from left to right and drops the
 * line at the first one that does not fit. Both directions share one table of words for the kinds
 * of search, so what one writes the other reads. The log level rules are built in code, not read
 * from stored text.
 */
#include "view/colour_rule.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "text/codepage.h"
#include "view/stored_lines.h"

namespace {

// Indexed by the value of FilterMode, so the order must stay that of its enumerators. Stored lines
// hold these words: after a change to one, lines written earlier with it no longer decode.
constexpr std::array<std::string_view, 3> kModeWords{"text", "regex", "pcre2"};

// "#rrggbb" into colour; false for anything else.
bool ReadColour(std::string_view word, QColor* colour)
{
    if (word.size() != 7 || word[0] != '#')
        return false;
    unsigned value = 0;
    for (char c : word.substr(1)) {
        const int digit = c >= '0' && c <= '9' ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0)
            return false;
        // "#dcefdc" ends as 0xdcefdc, which fromRgb splits into 220, 239, 220.
        value = value * 16 + static_cast<unsigned>(digit);
    }
    *colour = QColor::fromRgb(value);
    return true;
}

// The next word of line from pos, which moves past it and the one blank after it.
std::string_view NextWord(std::string_view line, size_t* pos)
{
    // Without a further blank the word runs to the end and pos stays there. Later calls then give
    // empty words, which DecodeRule refuses.
    const size_t end = std::min(line.find(' ', *pos), line.size());
    const std::string_view word = line.substr(*pos, end - *pos);
    *pos = end < line.size() ? end + 1 : end;
    return word;
}

// On false, rule may be filled in part; DecodeColourRules then throws it away.
bool DecodeRule(std::string_view line, ColourRule* rule)
{
    size_t pos = 0;
    // The three are initialised from left to right, each call moving pos on, so their order here
    // is the order in the line.
    const std::string_view scope = NextWord(line, &pos), mode = NextWord(line, &pos), cases = NextWord(line, &pos);
    if (scope != "line" && scope != "record" && scope != "match")
        return false;
    rule->wholeLine = scope != "match";
    rule->wholeRecord = scope == "record";
    if (!ReadFilterModeWord(mode, &rule->mode))
        return false;
    if (cases != "case" && cases != "nocase")
        return false;
    rule->matchCase = cases == "case";
    if (!ReadColour(NextWord(line, &pos), &rule->fore) || !ReadColour(NextWord(line, &pos), &rule->back))
        return false;
    const std::string_view text = line.substr(pos);
    rule->text = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    return !rule->text.isEmpty();
}

}  // namespace

std::string_view FilterModeWord(FilterMode mode) { return kModeWords[static_cast<size_t>(mode)]; }

bool ReadFilterModeWord(std::string_view word, FilterMode* mode)
{
    const auto it = std::find(kModeWords.begin(), kModeWords.end(), word);
    if (it == kModeWords.end())
        return false;
    *mode = static_cast<FilterMode>(it - kModeWords.begin());
    return true;
}

std::string EncodeColourRules(const ColourRules& rules)
{
    std::string out;
    for (const ColourRule& rule : rules) {
        // A line break would end the rule early; no line of a file holds one.
        QString text = rule.text;
        // Replaced one for one: a CR LF pair becomes two blanks.
        text.replace(u'\r', u' ').replace(u'\n', u' ');
        if (!out.empty())
            out += '\n';
        out += !rule.wholeLine ? "match " : rule.wholeRecord ? "record " : "line ";
        out += FilterModeWord(rule.mode);
        out += rule.matchCase ? " case " : " nocase ";
        // QColor::name() gives "#rrggbb" without alpha, the seven characters ReadColour asks for.
        out += rule.fore.name().toStdString() + ' ' + rule.back.name().toStdString() + ' ';
        out += text.toStdString();
    }
    return out;
}

ColourRules DecodeColourRules(const std::string& stored)
{
    ColourRules rules;
    ForEachStoredLine(
        stored, [&] { return rules.size() < kMaxColourRules; },
        [&](std::string_view line) {
            ColourRule rule;
            if (DecodeRule(line, &rule))
                rules.push_back(rule);
        });
    return rules;
}

FilterQuery RuleQuery(const ColourRule& rule, Encoding encoding)
{
    FilterQuery query;
    query.mode = rule.mode;
    // A PCRE2 expression is read as characters in either encoding.
    query.text = rule.mode == FilterMode::Pcre2 ? rule.text.toStdString() : EncodeText(encoding, rule.text);
    query.matchCase = rule.matchCase;
    query.encoding = encoding;
    return query;
}

ColourRules LogLevelRules()
{
    // The group makes both \b hold for each word. In "WARNING" the alternative WARN matches first,
    // fails at the closing \b because an N follows, and the search goes on to WARNING.
    auto level = [](const char* words, QColor fore, QColor back) {
        return ColourRule{QStringLiteral("\\b(?:%1)\\b").arg(QLatin1String(words)), FilterMode::Pcre2, false, fore, back,
                          true};
    };
    // The first whole-line rule that matches wins, so a line with both ERROR and INFO takes the
    // colours of ERROR.
    return {
        level("FATAL|ERROR", QColor(255, 255, 255), QColor(198, 40, 40)),
        level("WARN|WARNING", QColor(0, 0, 0), QColor(255, 204, 128)),
        level("INFO", QColor(0, 0, 0), QColor(220, 239, 220)),
        level("DEBUG|TRACE", QColor(117, 117, 117), QColor(255, 255, 255)),
    };
}
