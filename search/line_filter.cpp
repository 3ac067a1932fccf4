#include "search/line_filter.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "regex/regex.h"
#include "search/pcre_errors.h"
#include "search/plain.h"
#include "search/prefilter.h"
#include "text/codepage.h"

namespace {

// Steps a pathological expression may take on one subject before it is given up.
constexpr uint32_t kMatchLimit = 10'000'000;
constexpr size_t kJitStackMax = 1 << 20;
// More occurrences in one line than anyone reads are not marked.
constexpr size_t kMaxOccurrences = 4096;

// The engine's messages of a compile, caught instead of shown in a box.
thread_local std::string t_strCaught;
void CatchMessage(const char* text) { t_strCaught += text; }

// ASCII letters to lower case, leaving the bytes of multi-byte characters.
void FoldCase(const char* text, int len, Encoding encoding, std::string* out)
{
    out->assign(text, len);
    for (int i = 0; i < len; i += CharLength(encoding, text, len, i)) {
        const auto c = static_cast<unsigned char>((*out)[i]);
        if (c >= 'A' && c <= 'Z')
            (*out)[i] = static_cast<char>(c + ('a' - 'A'));
    }
}

// Whether matching the whole block, lines and line ends, finds every line that
// matches alone: not when the expression looks past the line (lookaround, the
// subject's ends, verbs) or names bytes by code (a zero reads as 0xFF in a line).
bool LooksOnlyInsideLine(std::string_view text)
{
    for (std::string_view risky : {"(?=", "(?!", "(?<", "(*"})
        if (text.find(risky) != std::string_view::npos)
            return false;
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '\\')
            continue;
        if (std::strchr("AzZGxoC0", text[i + 1]))
            return false;
        ++i;
    }
    return true;
}

// The expression with \S, \D and \W outside classes written as the classes
// [\S], [\D] and [\W], which match the same: the JIT of PCRE2 10.42 lets none
// of the three take a character above ASCII when the text may hold invalid
// UTF-8, while the classes do.
std::string WithShorthandsInClasses(std::string_view text)
{
    std::string out;
    bool inClass = false, quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (quoted) {  // \Q .. \E: text as it stands
            quoted = !(c == '\\' && next == 'E');
        } else if (c == '\\' && !inClass && next && std::strchr("SDW", next)) {
            out += std::string("[\\") + next + ']';
            ++i;
            continue;
        } else if (c == '\\') {
            quoted = next == 'Q';
            out += c;
            if (next)
                out += text[++i];
            continue;
        } else if (c == '[' && !inClass) {
            inClass = true;
            // A ']' first in the class is one of its characters.
            out += c;
            if (next == '^')
                out += text[++i];
            if (i + 1 < text.size() && text[i + 1] == ']')
                out += text[++i];
            continue;
        } else if (c == ']' && inClass) {
            inClass = false;
        }
        out += c;
    }
    return out;
}

// Where the line that holds the byte at p of the n at block ends, line end included.
int LineEndAfter(const char* block, int n, int p)
{
    const void* lf = p < n ? std::memchr(block + p, '\n', n - p) : nullptr;
    return lf ? static_cast<int>(static_cast<const char*>(lf) - block) + 1 : n;
}

}  // namespace

struct CLineFilter::Pcre {
    pcre2_code* line = nullptr;
    pcre2_code* block = nullptr;  // the same over whole blocks, ^ and $ at every line
    pcre2_match_data* data = nullptr;
    pcre2_match_context* context = nullptr;
    pcre2_jit_stack* stack = nullptr;

    ~Pcre()
    {
        pcre2_code_free(line);
        pcre2_code_free(block);
        pcre2_match_data_free(data);
        pcre2_match_context_free(context);
        pcre2_jit_stack_free(stack);
    }

    // 1 with the match's columns, 0 for none, -1 when the engine gave up.
    int Find(pcre2_code* code, const char* text, int len, int col, uint32_t options, Occurrence* at)
    {
        const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text), len, col, options, data, context);
        if (rc == PCRE2_ERROR_NOMATCH)
            return 0;
        if (rc < 0)
            return -1;
        const PCRE2_SIZE* v = pcre2_get_ovector_pointer(data);
        *at = {static_cast<int>(v[0]), static_cast<int>(std::max(v[0], v[1]))};
        return 1;
    }
};

CLineFilter::CLineFilter(FilterQuery query) : m_query(std::move(query)) {}

CLineFilter::~CLineFilter() = default;

bool CLineFilter::Compile(std::string* error)
{
    auto fail = [&](std::string message) {
        if (error)
            *error = std::move(message);
        return false;
    };
    if (m_query.text.empty())
        return fail("");
    if (m_query.mode == FilterMode::Plain && m_query.matchCase) {
        m_strLiteral = m_query.text;
        m_pPrefilter = CPrefilter::Compile(m_query);
        return true;
    }
    if (m_query.mode == FilterMode::Pattern) {
        std::string text = m_query.text;
        if (!m_query.matchCase)
            FoldCase(m_query.text.data(), static_cast<int>(m_query.text.size()), m_query.encoding, &text);
        m_re = std::make_unique<CRegex>();
        m_re->m_encoding = m_query.encoding;
        t_strCaught.clear();
        const RegexMessageHandler shown = error ? SetRegexMessageHandler(CatchMessage) : nullptr;
        m_pLine = m_re->Compile(m_re->WrapPattern(text.c_str()).c_str());
        m_bAnchored = text[0] == '^';
        m_pAtCol = m_re->Compile(m_re->WrapPattern(m_bAnchored ? text.c_str() : ("^" + text).c_str()).c_str());
        if (error)
            SetRegexMessageHandler(shown);
        if (!m_pLine || !m_pAtCol)
            return fail(t_strCaught.empty() ? "不正な正規表現です" : t_strCaught);
        m_pPrefilter = CPrefilter::Compile(m_query);
        return true;
    }
    // Plain text without case, or an expression: the engine reads UTF-8.
    std::string pattern = m_query.text;
    uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
    if (m_query.mode == FilterMode::Plain) {
        options |= PCRE2_LITERAL;
        if (m_query.encoding == Encoding::Cp932) {
            CUtf8Copy copy;
            copy.Decode(pattern.data(), static_cast<int>(pattern.size()));
            pattern.assign(copy.Data(), copy.Size());
        }
    }
    if (!m_query.matchCase)
        options |= PCRE2_CASELESS;
    pcre2_compile_context* cc = pcre2_compile_context_create(nullptr);
    // A CR LF ends a line as one: '.' takes neither byte, '$' holds before both.
    pcre2_set_newline(cc, PCRE2_NEWLINE_ANYCRLF);
    m_pcre = std::make_unique<Pcre>();
    int code = 0;
    PCRE2_SIZE offset = 0;
    auto compile = [&](const std::string& text, uint32_t more) {
        return pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), options | more, &code, &offset, cc);
    };
    const std::string run = m_query.mode == FilterMode::Pcre2 ? WithShorthandsInClasses(pattern) : pattern;
    m_pcre->line = compile(run, 0);
    // Over a block, '^' and '$' hold at every line; a literal has neither.
    if (m_pcre->line && m_query.mode == FilterMode::Plain)
        m_pcre->block = compile(run, 0);
    else if (m_pcre->line && LooksOnlyInsideLine(pattern))
        m_pcre->block = compile(run, PCRE2_MULTILINE);
    // What is told of a mistake is of the expression as typed.
    if (!m_pcre->line)
        pcre2_code_free(compile(pattern, 0));
    pcre2_compile_context_free(cc);
    if (!m_pcre->line)
        return fail(Pcre2ErrorText(code, pattern, offset));
    // Literals every match holds, looked for in the file before the engine runs.
    m_pPrefilter = CPrefilter::Compile(m_query);
    // Without a JIT (an unsupported machine) the interpreter runs the same code.
    for (pcre2_code* c : {m_pcre->line, m_pcre->block})
        if (c)
            pcre2_jit_compile(c, PCRE2_JIT_COMPLETE);
    m_pcre->data = pcre2_match_data_create_from_pattern(m_pcre->line, nullptr);
    m_pcre->context = pcre2_match_context_create(nullptr);
    m_pcre->stack = pcre2_jit_stack_create(32 * 1024, kJitStackMax, nullptr);
    pcre2_set_match_limit(m_pcre->context, kMatchLimit);
    pcre2_jit_stack_assign(m_pcre->context, nullptr, m_pcre->stack);
    return true;
}

const CUtf8Copy& CLineFilter::Subject(const char* text, int len)
{
    if (m_query.encoding == Encoding::Cp932)
        m_line.Decode(text, len);
    else
        m_line.Use(text, len);
    return m_line;
}

const char* CLineFilter::Folded(const char* text, int len)
{
    if (m_query.matchCase)
        return text;
    FoldCase(text, len, m_query.encoding, &m_strFolded);
    return m_strFolded.c_str();
}

bool CLineFilter::FindPattern(const char* text, int len, int col, Occurrence* at)
{
    const char* t = Folded(text, len);
    // The pattern reads a code by the high bit of its first byte; so do its starts here.
    for (int p = col; p <= len && (!m_bAnchored || p == 0); p += static_cast<unsigned char>(t[p]) >= 0x80 ? 2 : 1) {
        if (m_re->Match(m_pAtCol, t + p, len - p) && m_re->m_nGroups >= 1) {
            *at = {static_cast<int>(m_re->m_pStart[0] - t), static_cast<int>(m_re->m_pEnd[0] - t)};
            return true;
        }
        if (p == len)
            break;
    }
    return false;
}

bool CLineFilter::FindFrom(const char* text, int len, int col, Occurrence* at)
{
    if (m_query.mode == FilterMode::Pattern)
        return FindPattern(text, len, col, at);
    const int p = FindPlainForward(m_query.encoding, text, len, col, m_strLiteral);
    if (p < 0)
        return false;
    *at = {p, p + static_cast<int>(m_strLiteral.size())};
    return true;
}

bool CLineFilter::FindFirst(const char* text, int len, Occurrence* at)
{
    if (m_query.mode != FilterMode::Pattern)
        return FindFrom(text, len, 0, at);
    // One run of the pattern over the line, as the search makes it.
    const char* t = Folded(text, len);
    if (!m_re->Match(m_pLine, t, len) || m_re->m_nGroups < 1)
        return false;
    *at = {static_cast<int>(m_re->m_pStart[0] - t), static_cast<int>(m_re->m_pEnd[0] - t)};
    return true;
}

bool CLineFilter::FindPcre(const RowText& row, Occurrence* at)
{
    const CUtf8Copy& s = Subject(row.text, row.len);
    const int to = s.ToCopy(row.to);
    const uint32_t options = (row.startsLine ? 0 : PCRE2_NOTBOL) | (row.endsLine ? 0 : PCRE2_NOTEOL);
    Occurrence hit;
    const int rc = m_pcre->Find(m_pcre->line, s.Data(), s.Size(), s.ToCopy(row.from), options, &hit);
    if (rc < 0)
        m_bHitLimit = true;
    // The leftmost match begins on the next row: none begins on this one.
    if (rc <= 0 || (hit.first >= to && to < s.Size()))
        return false;
    if (at)
        *at = {s.ToText(hit.first), s.ToText(hit.second)};
    return true;
}

bool CLineFilter::FindInRow(const RowText& row, Occurrence* at)
{
    if (m_pcre)
        return FindPcre(row, at);
    Occurrence own;
    if (!at)
        at = &own;
    const char* text = row.text + row.from;
    if (!FirstOnRow(row.to - row.from, row.len - row.from, at->first, [&](int n) { return FindFirst(text, n, at); }))
        return false;
    *at = {at->first + row.from, at->second + row.from};
    return true;
}

void CLineFilter::Occurrences(const char* text, int len, std::vector<Occurrence>* out)
{
    out->clear();
    Occurrence at;
    if (m_pcre) {
        const CUtf8Copy& s = Subject(text, len);
        const auto* bytes = reinterpret_cast<const unsigned char*>(s.Data());
        for (int pos = 0; pos <= s.Size() && out->size() < kMaxOccurrences;) {
            const int rc = m_pcre->Find(m_pcre->line, s.Data(), s.Size(), pos, 0, &at);
            if (rc < 0)
                m_bHitLimit = true;
            if (rc <= 0)
                break;
            if (at.second > at.first) {
                out->emplace_back(s.ToText(at.first), s.ToText(at.second));
                pos = at.second;
            } else {
                // An empty match: go on after its character.
                pos = at.first < s.Size() ? at.first + Utf8CharLength(bytes + at.first, s.Size() - at.first)
                                          : s.Size() + 1;
            }
        }
        return;
    }
    for (int col = 0; col <= len && out->size() < kMaxOccurrences && FindFrom(text, len, col, &at);) {
        if (at.second > at.first) {
            out->push_back(at);
            col = at.second;
        } else {
            col = at.first < len ? at.first + CharLength(m_query.encoding, text, len, at.first) : len + 1;
        }
    }
}

void CLineFilter::SetBlock(const char* block, int n, bool lfLines)
{
    m_pBlock = block;
    m_nBlock = n;
    m_bLfLines = lfLines;
    m_bBlockCopied = false;
    m_bBlockHigh = false;
    m_nAsciiTo = 0;
}

int CLineFilter::NextCandidate(int pos)
{
    if (m_pPrefilter)
        return static_cast<int>(m_pPrefilter->NextCandidate(m_pBlock, m_nBlock, pos));
    if (!m_pcre || !m_pcre->block || !m_bLfLines)
        return pos;
    // No literal is known: the expression over the block from pos.
    Occurrence at;
    if (m_query.encoding == Encoding::Utf8 || !m_bBlockHigh) {
        // CP932 text reads as itself where it is ASCII: when the lines up to
        // the match's (or to the block's end), still in the cache once the
        // engine is done, hold no other byte, what it found is so.
        const bool probe = m_query.encoding == Encoding::Cp932;
        if (probe && !CUtf8Copy::IsAscii(m_pBlock + pos, LineEndAfter(m_pBlock, m_nBlock, pos) - pos)) {
            m_bBlockHigh = true;
        } else {
            const int rc = m_pcre->Find(m_pcre->block, m_pBlock, m_nBlock, pos, 0, &at);
            if (rc < 0)
                m_bHitLimit = true;
            const int seen = rc > 0 ? LineEndAfter(m_pBlock, m_nBlock, at.second) : m_nBlock;
            const int checked = std::max(pos, m_nAsciiTo);
            if (!probe || rc < 0 || checked >= seen || CUtf8Copy::IsAscii(m_pBlock + checked, seen - checked)) {
                m_nAsciiTo = std::max(m_nAsciiTo, seen);
                return rc > 0 ? at.first : -1;
            }
            m_bBlockHigh = true;
        }
    }
    // A CP932 block with characters above ASCII is read in UTF-8, once.
    if (!m_bBlockCopied) {
        m_block.Decode(m_pBlock, m_nBlock);
        m_bBlockCopied = true;
    }
    const int rc = m_pcre->Find(m_pcre->block, m_block.Data(), m_block.Size(), m_block.ToCopy(pos), 0, &at);
    if (rc < 0)
        m_bHitLimit = true;
    return rc > 0 ? m_block.ToText(at.first) : -1;
}

bool CLineFilter::CandidateIsMatch(int rowStart, int at) const
{
    return m_pPrefilter && m_pPrefilter->MatchesAt(m_pBlock + rowStart, m_nBlock - rowStart, at - rowStart);
}
