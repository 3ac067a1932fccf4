// The prefilter against the filter's own engines: over a corpus of lines in
// UTF-8 and in Shift_JIS, with and without case, every line that a pattern
// matches must be among the lines whose places the prefilter names, and for a
// pattern that is only a choice among literals they must be the same lines.
// The corpus puts literals at block starts and ends, across line ends, on
// second bytes of Shift_JIS characters, after a lone lead byte, in every
// case, and among UTF-8 letters that fold beyond ASCII (É/é, ß/ẞ, the Kelvin
// and long s signs). Then the literal finder's vector paths against a plain
// loop, and the patterns that give no prefilter.
#include <gtest/gtest.h>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "document/doc.h"
#include "search/line_filter.h"
#include "search/literal_finder.h"
#include "search/prefilter.h"
#include "search/required_literals.h"
#include "text/codepage.h"

using namespace std::string_literals;

namespace {

const char* const kCorpus[] = {
    "ERROR disk full",
    "an error: x",
    "Error and eRrOr",
    "warn",
    "WARNING: low",
    "no match here",
    "xx err",  // "err" + "or" across a line end
    "or yy",
    "timeout TIMEOUT TimeOut",
    "request took 12 ms handler",
    "took 12ms handler",
    "user 42 logged in",
    "host INFO ERROR late timeout",
    "XINFOX",
    "foobar foobaz",
    "foobax",
    "color",
    "colour",
    "colr",
    "FATAL",
    "PaNiC now",
    "café CAFÉ",
    "été",
    "ÉTÉ",
    "Été",
    "straße",
    "STRASSE",
    "STRAẞE",
    "ſtraße",
    "KELVIN",
    "\u212Aelvin",
    "kelvin",
    "ſeſſion",
    "SESSION",
    "エラーが発生しました",
    "警告",
    "表示する",
    "タイムアウト",
    "ソ能",
    "",
    "INFO",
};

// Shift_JIS only: the literal's bytes begin on a second byte (オ is 83 49,
// so オNFO holds "INFO"), a genuine one follows a false one, a lone lead
// byte ends the line before a literal, and zero bytes stand inside a line.
constexpr size_t kSecondByteLines = 3;  // the first lines below
const std::string kShiftJisOnly[] = {
    "\x83\x49NFO",
    "\x83\x49NFO then INFO",
    "\x83\x49NFO ERROR",
    "bad \x83",
    "INFO after a lone lead byte",
    "ERR\0OR"s,
};

struct Case {
    FilterMode mode;
    const char* text;  // UTF-8; converted for the Shift_JIS corpus
    bool exact;        // a choice among literals: candidates are the matches
    bool utf8Only;     // characters that Shift_JIS lacks
};

const Case kCases[] = {
    {FilterMode::Pcre2, "error|warn", true, false},
    {FilterMode::Pcre2, "ERROR|WARN", true, false},
    {FilterMode::Pcre2, "(?i)fatal|panic", true, false},
    {FilterMode::Pcre2, "foo(bar|baz)", true, false},
    {FilterMode::Pcre2, "colou?r", true, false},
    {FilterMode::Pcre2, "(?i)timeout", true, false},
    {FilterMode::Pcre2, "INFO", true, false},
    {FilterMode::Pcre2, "[Ee]rror", true, false},
    {FilterMode::Pcre2, "(?i)kelvin|session", true, false},
    {FilterMode::Pcre2, "\\d+ ms handler", false, false},
    {FilterMode::Pcre2, "INFO$", false, false},
    {FilterMode::Pcre2, "R\\xffO", false, true},
    {FilterMode::Pcre2, "\\bINFO|(?-i)ERROR", false, false},
    {FilterMode::Pcre2, "^\\S+ ERROR .*timeout", false, false},
    {FilterMode::Pcre2, "user [0-9]+ logged", false, false},
    {FilterMode::Pcre2, "(?i:ERR)or", false, false},
    {FilterMode::Pcre2, "(?<=x)x err\\b", false, false},
    {FilterMode::Pcre2, "(err)\\1*or", false, false},
    {FilterMode::Pcre2, "foo\\Kba[rz]", false, false},
    {FilterMode::Pcre2, "a{2}|b{1,3}c", false, false},
    {FilterMode::Pcre2, "\\x{45}RROR|\\Qwarn\\E", true, false},
    {FilterMode::Pcre2, "エラー|警告", true, false},
    {FilterMode::Pcre2, "表示|ソ能", true, false},
    {FilterMode::Pcre2, "タイム.*ト", false, false},
    {FilterMode::Pcre2, "(?i)straße", false, true},
    {FilterMode::Pcre2, "(?i)été", false, true},
    {FilterMode::Pcre2, "café", false, true},
    {FilterMode::Plain, "error", true, false},
    {FilterMode::Plain, "INFO", true, false},
    {FilterMode::Plain, "a.b|c", true, false},
    {FilterMode::Plain, "ソ能", true, false},
    {FilterMode::Plain, "Kelvin", true, false},
    {FilterMode::Pattern, "[0-9]+ ms handler", false, false},
    {FilterMode::Pattern, "err.*or", false, false},
    {FilterMode::Pattern, "^ERROR", false, false},
    {FilterMode::Pattern, "ms\\ handler", false, false},
    {FilterMode::Pattern, "エラー", false, false},
    {FilterMode::Pattern, "INFO", true, false},
};

std::string ToEncoding(Encoding encoding, const char* utf8)
{
    return encoding == Encoding::Utf8 ? std::string(utf8) : EncodeText(Encoding::Cp932, QString::fromUtf8(utf8));
}

// The filter the listing runs, on one line's text.
class Reference {
public:
    explicit Reference(const FilterQuery& query) : m_filter(query) { EXPECT_TRUE(m_filter.Compile(nullptr)) << query.text; }
    bool Matches(const std::string& text) { return m_filter.Matches(WholeRow(text.data(), static_cast<int>(text.size()))); }

private:
    CLineFilter m_filter;
};

struct Corpus {
    std::string bytes;
    std::vector<size_t> starts;  // of each line, and one past the last
};

Corpus MakeCorpus(Encoding encoding, const char* eol)
{
    Corpus c;
    auto add = [&](const std::string& line) {
        c.starts.push_back(c.bytes.size());
        c.bytes += line + eol;
    };
    for (const char* line : kCorpus)
        add(ToEncoding(encoding, line));
    if (encoding == Encoding::Cp932)
        for (const std::string& line : kShiftJisOnly)
            add(line);
    c.bytes += "INFO";  // a last line without its line end
    c.starts.push_back(c.bytes.size() - 4);
    c.starts.push_back(c.bytes.size());
    return c;
}

// The lines whose places the prefilter names, scanning blocks of linesPerBlock
// whole lines as the listing does: each candidate's line, then on from its
// end. The value is the candidate's column in its line.
std::map<size_t, size_t> Candidates(const CPrefilter& prefilter, const Corpus& c, size_t linesPerBlock)
{
    std::map<size_t, size_t> lines;
    const size_t count = c.starts.size() - 1;
    for (size_t first = 0; first < count; first += linesPerBlock) {
        const size_t last = std::min(count, first + linesPerBlock);
        const std::string block = c.bytes.substr(c.starts[first], c.starts[last] - c.starts[first]);
        for (size_t pos = 0;;) {
            const int64_t at = prefilter.NextCandidate(block.data(), block.size(), pos);
            if (at < 0)
                break;
            EXPECT_GE(at, static_cast<int64_t>(pos));
            const size_t offset = c.starts[first] + at;
            const size_t line = std::upper_bound(c.starts.begin(), c.starts.end(), offset) - c.starts.begin() - 1;
            lines[line] = offset - c.starts[line];
            pos = c.starts[line + 1] - c.starts[first];
        }
    }
    return lines;
}

TEST(Prefilter, NamesEveryMatchingLineInEachEncodingAndCase)
{
    for (const Case& k : kCases) {
        for (Encoding encoding : {Encoding::Utf8, Encoding::Cp932}) {
            if (k.utf8Only && encoding == Encoding::Cp932)
                continue;
            for (bool matchCase : {true, false}) {
                // An expression comes in UTF-8 whatever the file's encoding.
                const std::string text = k.mode == FilterMode::Pcre2 ? k.text : ToEncoding(encoding, k.text);
                const FilterQuery query{k.mode, text, matchCase, encoding};
                SCOPED_TRACE(std::string(k.text) + (encoding == Encoding::Utf8 ? " utf-8" : " shift_jis")
                             + (matchCase ? "" : " without case"));
                const auto prefilter = CPrefilter::Compile(query);
                ASSERT_NE(prefilter, nullptr);
                for (const char* eol : {"\r\n", "\n"}) {
                    const Corpus corpus = MakeCorpus(encoding, eol);
                    Reference reference(query);
                    std::set<size_t> matching;
                    for (size_t line = 0; line + 1 < corpus.starts.size(); ++line) {
                        char text[kLineBuffer];
                        const int len = CopyLineText(text, corpus.bytes.data() + corpus.starts[line],
                                                     static_cast<int>(corpus.starts[line + 1] - corpus.starts[line]),
                                                     false, encoding);
                        if (reference.Matches(std::string(text, len)))
                            matching.insert(line);
                    }
                    for (size_t linesPerBlock : {size_t{1}, size_t{3}, corpus.starts.size()}) {
                        const std::map<size_t, size_t> candidates = Candidates(*prefilter, corpus, linesPerBlock);
                        std::set<size_t> named;
                        for (const auto& [line, col] : candidates) {
                            named.insert(line);
                            // A candidate that begins a character is a match where the prefilter says so.
                            const char* text = corpus.bytes.data() + corpus.starts[line];
                            if (prefilter->MatchesAt(text, corpus.starts[line + 1] - corpus.starts[line], col)) {
                                EXPECT_TRUE(matching.count(line)) << "line " << line << " said to match";
                            }
                        }
                        EXPECT_TRUE(std::includes(named.begin(), named.end(), matching.begin(), matching.end()))
                            << "a matching line was not named";
                        if (!k.exact)
                            continue;
                        if (encoding == Encoding::Utf8) {
                            EXPECT_TRUE(prefilter->CandidatesMatch());
                        }
                        // The filter's own comparisons skip a literal on a
                        // second byte; only there may a named line not match.
                        std::vector<size_t> extra;
                        std::set_difference(named.begin(), named.end(), matching.begin(), matching.end(),
                                            std::back_inserter(extra));
                        for (size_t line : extra)
                            EXPECT_TRUE(encoding == Encoding::Cp932 && line >= std::size(kCorpus)
                                        && line < std::size(kCorpus) + kSecondByteLines)
                                << "line " << line << " named but not matching";
                    }
                }
            }
        }
    }
}

TEST(Prefilter, ReadsLiteralsFromTheExpression)
{
    struct Row {
        FilterMode mode;
        const char* text;
        bool matchCase;
        std::vector<std::string> literals;
        bool caseless;
    };
    const Row rows[] = {
        {FilterMode::Pcre2, "error|warn", false, {"error", "warn"}, true},
        {FilterMode::Pcre2, "foo(bar|baz)", true, {"foobar", "foobaz"}, false},
        {FilterMode::Pcre2, "\\d+ ms handler", true, {" ms handler"}, false},
        {FilterMode::Pcre2, "(?i)kelvin", true, {"kelvin", "\u212Aelvin"}, true},
        {FilterMode::Pcre2, "id=[0-9]{3}", true, {"id="}, false},
        {FilterMode::Pcre2, "(a|b)*xyz", true, {"xyz"}, false},
        {FilterMode::Pattern, "[0-9]+ms handler", true, {"ms handler"}, false},
        {FilterMode::Plain, "a.b", false, {"a.b"}, true},
    };
    for (const Row& r : rows) {
        const auto prefilter = CPrefilter::Compile({r.mode, r.text, r.matchCase, Encoding::Utf8});
        ASSERT_NE(prefilter, nullptr) << r.text;
        std::vector<std::string> literals = prefilter->Literals().literals;
        std::vector<std::string> expected = r.literals;
        for (std::string& l : expected)
            for (char& c : l)
                c = r.caseless && c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(literals, expected) << r.text;
        EXPECT_EQ(prefilter->Literals().caseless, r.caseless) << r.text;
    }
}

// The pattern language steps through a line by a rule of its own: its
// literal is taken as a match of its own only where ASCII alone stands
// before it on the line, and else tested.
TEST(Prefilter, APatternsLiteralMatchesByItselfOnlyAfterAscii)
{
    const FilterQuery query{FilterMode::Pattern, "INFO", true, Encoding::Cp932};
    const auto prefilter = CPrefilter::Compile(query);
    ASSERT_NE(prefilter, nullptr);
    CLineFilter filter(query);
    ASSERT_TRUE(filter.Compile(nullptr));
    const struct {
        std::string line;
        bool matches;
    } lines[] = {{"x INFO", true}, {"\x83\x49NFO", false}, {"\xb1INFO", true}};
    for (const auto& l : lines) {
        SCOPED_TRACE(l.line);
        EXPECT_EQ(filter.Matches(WholeRow(l.line.data(), static_cast<int>(l.line.size()))), l.matches);
        const int64_t at = prefilter->NextCandidate(l.line.data(), l.line.size(), 0);
        ASSERT_GE(at, 0);
        if (prefilter->MatchesAt(l.line.data(), l.line.size(), static_cast<size_t>(at)))
            EXPECT_TRUE(l.matches);
    }
    EXPECT_TRUE(prefilter->MatchesAt("x INFO", 6, 2));
}

TEST(Prefilter, GivesNoneWhereNothingUsefulIsKnown)
{
    const char* const regexes[] = {
        ".", "\\w+", "a*", "[a-z]+", "x?", "(?x)foo bar", "(*UCP)foo", "foo(*ACCEPT)bar", "(?(1)a|b)foo",
        "a{,3}", "error|.", "(?C1)abc", "abc(",
    };
    for (const char* r : regexes)
        for (Encoding encoding : {Encoding::Utf8, Encoding::Cp932})
            EXPECT_EQ(CPrefilter::Compile({FilterMode::Pcre2, r, true, encoding}), nullptr) << r;
    for (const char* p : {".*", "[abc]", "a?b*"})
        EXPECT_EQ(CPrefilter::Compile({FilterMode::Pattern, p, true, Encoding::Cp932}), nullptr) << p;
    EXPECT_EQ(CPrefilter::Compile({FilterMode::Plain, "", true, Encoding::Utf8}), nullptr);
    // Letters beyond ASCII fold in UTF-8 without case: no literal is sure.
    EXPECT_EQ(CPrefilter::Compile({FilterMode::Plain, "été", false, Encoding::Utf8})->Literals().literals,
              std::vector<std::string>{"t"});
    // A zero byte reads as 0xFF in a line's text: no literal holds either.
    EXPECT_EQ(CPrefilter::Compile({FilterMode::Pcre2, "\\xff|\\x00", true, Encoding::Cp932}), nullptr);
}

std::string Utf8(char32_t code)
{
    return QString::fromUcs4(&code, 1).toStdString();
}

// Every character the prefilter takes as having no case, as one class: the
// engine's UTF mode without case must match no character beyond the class,
// so none of them folds to another (the Kelvin sign and the long s fold to k
// and s, which the reader adds by itself).
TEST(Prefilter, CharactersWithoutCaseFoldToNothingElseInTheEngine)
{
    std::string cls = "[";
    for (char32_t c = 0x80; c < 0x110000;) {
        if (!HasNoCase(c)) {
            ++c;
            continue;
        }
        char32_t last = c;
        while (last + 1 < 0x110000 && HasNoCase(last + 1))
            ++last;
        char buf[40];
        std::snprintf(buf, sizeof buf, "\\x{%x}-\\x{%x}", static_cast<unsigned>(c), static_cast<unsigned>(last));
        cls += buf;
        c = last + 1;
    }
    cls += "k-ks-s]";
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* caseless = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(cls.data()), cls.size(),
                                         PCRE2_UTF | PCRE2_CASELESS, &error, &offset, nullptr);
    pcre2_code* exact = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(cls.data()), cls.size(), PCRE2_UTF, &error,
                                      &offset, nullptr);
    ASSERT_TRUE(caseless && exact);
    pcre2_match_data* data = pcre2_match_data_create(1, nullptr);
    std::vector<std::string> folded;
    for (char32_t c = 0x80; c < 0x110000; ++c) {
        if (c >= 0xD800 && c < 0xE000)
            continue;
        const std::string u = Utf8(c);
        const auto* subject = reinterpret_cast<PCRE2_SPTR>(u.data());
        if (pcre2_match(caseless, subject, u.size(), 0, 0, data, nullptr) > 0
            && pcre2_match(exact, subject, u.size(), 0, 0, data, nullptr) < 0)
            folded.push_back(u);
    }
    EXPECT_EQ(folded, (std::vector<std::string>{"\u017F", "\u212A"}));
    pcre2_match_data_free(data);
    pcre2_code_free(caseless);
    pcre2_code_free(exact);
}

// The first place where a literal of the set begins, one place at a time.
int64_t FindSlowly(const LiteralSet& set, const std::string& hay, size_t pos)
{
    auto fold = [&](char c) { return set.caseless && c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    for (size_t p = pos; p < hay.size(); ++p)
        for (const std::string& l : set.literals)
            if (l.size() <= hay.size() - p
                && std::equal(l.begin(), l.end(), hay.begin() + p, [&](char a, char b) { return fold(a) == fold(b); }))
                return static_cast<int64_t>(p);
    return -1;
}

TEST(LiteralFinder, EveryPathFindsWhatAPlainLoopFinds)
{
    std::mt19937 random(7);
    const std::vector<LiteralSet> sets = {
        {{"ab"}, true},
        {{"q"}, false},
        {{"ERROR", "warn"}, true},
        {{"xyz", "xy", "yzz", "zx"}, false},
        {{"a", "bc", "cab", "abcabc", "b", "ccc", "ba", "aaa", "cb"}, true},
    };
    const char alphabet[] = "abcABCxyzXYZ erowanERWN\n";
    for (const LiteralSet& set : sets) {
        const CLiteralFinder finders[] = {CLiteralFinder(set, LiteralKernel::Best),
                                          CLiteralFinder(set, LiteralKernel::Narrow),
                                          CLiteralFinder(set, LiteralKernel::Scalar)};
        for (int round = 0; round < 300; ++round) {
            std::string hay(random() % 200, ' ');
            for (char& c : hay)
                c = alphabet[random() % (sizeof alphabet - 1)];
            // Now and then a literal right at the end, where the wide steps stop.
            if (round % 3 == 0)
                hay += set.literals[random() % set.literals.size()];
            // On the heap at its exact size, so that a read past its end shows.
            const auto heap = std::make_unique<unsigned char[]>(hay.size());
            std::memcpy(heap.get(), hay.data(), hay.size());
            const unsigned char* h = heap.get();
            for (size_t pos = 0; pos <= hay.size(); pos += 1 + random() % 9) {
                const int64_t expected = FindSlowly(set, hay, pos);
                for (const CLiteralFinder& f : finders)
                    ASSERT_EQ(f.Find(h, hay.size(), pos), expected) << hay << " from " << pos;
            }
        }
    }
}

}  // namespace
