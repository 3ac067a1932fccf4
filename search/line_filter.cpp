#include "search/line_filter.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "regex/find_bytes.h"
#include "regex/regex.h"
#include "search/plain.h"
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
    int Find(pcre2_code* code, const char* text, int len, int col, Occurrence* at)
    {
        const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text), len, col, 0, data, context);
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
        // Bytes every matching line holds, at the longest, when they hold no end of text.
        if (m_query.matchCase) {
            std::vector<const re_literal*> known{&m_pLine->prefix, &m_pLine->suffix};
            for (int i = 0; i < m_pLine->nrequired; ++i)
                known.push_back(&m_pLine->required[i]);
            for (const re_literal* l : known) {
                const std::string_view bytes(reinterpret_cast<const char*>(l->bytes), l->len);
                if (bytes.size() > m_strLiteral.size() && bytes.find('\0') == std::string_view::npos)
                    m_strLiteral = bytes;
            }
        }
        return true;
    }
    uint32_t options = m_query.mode == FilterMode::Plain ? PCRE2_LITERAL : 0;
    if (!m_query.matchCase)
        options |= PCRE2_CASELESS;
    if (m_query.encoding == Encoding::Utf8)
        options |= PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
    pcre2_compile_context* cc = pcre2_compile_context_create(nullptr);
    // A CR LF ends a line as one: '.' takes neither byte, '$' holds before both.
    pcre2_set_newline(cc, PCRE2_NEWLINE_ANYCRLF);
    m_pcre = std::make_unique<Pcre>();
    int code = 0;
    PCRE2_SIZE offset = 0;
    const auto* pattern = reinterpret_cast<PCRE2_SPTR>(m_query.text.data());
    m_pcre->line = pcre2_compile(pattern, m_query.text.size(), options, &code, &offset, cc);
    if (m_pcre->line && (m_query.mode == FilterMode::Plain || LooksOnlyInsideLine(m_query.text)))
        m_pcre->block = pcre2_compile(pattern, m_query.text.size(), options | PCRE2_MULTILINE, &code, &offset, cc);
    pcre2_compile_context_free(cc);
    if (!m_pcre->line) {
        PCRE2_UCHAR text[256];
        pcre2_get_error_message(code, text, sizeof text);
        return fail(std::string(reinterpret_cast<const char*>(text)) + " (" + std::to_string(offset) + ")");
    }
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

bool CLineFilter::StartsCharacter(const char* text, int p) const
{
    return m_query.encoding != Encoding::Cp932 || !IsTrailByteAt(text, p);
}

bool CLineFilter::FindRegex(const char* text, int len, int col, Occurrence* at)
{
    while (col <= len) {
        const int rc = m_pcre->Find(m_pcre->line, text, len, col, at);
        if (rc < 0)
            m_bHitLimit = true;
        if (rc <= 0)
            return false;
        if (StartsCharacter(text, at->first))
            return true;
        col = at->first + 1;  // began on a second byte: it is no match of a character
    }
    return false;
}

bool CLineFilter::FindPattern(const char* text, int len, int col, Occurrence* at)
{
    const char* t = text;
    if (!m_query.matchCase) {
        FoldCase(text, len, m_query.encoding, &m_strFolded);
        t = m_strFolded.c_str();
    }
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
    if (m_pcre)
        return FindRegex(text, len, col, at);
    const int p = FindPlainForward(m_query.encoding, text, len, col, m_strLiteral);
    if (p < 0)
        return false;
    *at = {p, p + static_cast<int>(m_strLiteral.size())};
    return true;
}

bool CLineFilter::Matches(const char* text, int len)
{
    if (m_query.mode != FilterMode::Pattern) {
        Occurrence at;
        return FindFrom(text, len, 0, &at);
    }
    const char* t = text;
    if (!m_query.matchCase) {
        FoldCase(text, len, m_query.encoding, &m_strFolded);
        t = m_strFolded.c_str();
    }
    return m_re->Match(m_pLine, t, len) && m_re->m_nGroups >= 1;
}

void CLineFilter::Occurrences(const char* text, int len, std::vector<Occurrence>* out)
{
    out->clear();
    Occurrence at;
    for (int col = 0; col <= len && out->size() < kMaxOccurrences && FindFrom(text, len, col, &at);) {
        if (at.second > at.first) {
            out->push_back(at);
            col = at.second;
        } else {
            // An empty match: go on after its character.
            col = at.first < len ? at.first + CharLength(m_query.encoding, text, len, at.first) : len + 1;
        }
    }
}

int CLineFilter::NextCandidate(const char* block, int n, int pos, bool lfLines)
{
    if (!m_strLiteral.empty()) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(block);
        const unsigned char* hit = find_bytes(bytes + pos, n - pos,
                                              reinterpret_cast<const unsigned char*>(m_strLiteral.data()),
                                              m_strLiteral.size());
        return hit ? static_cast<int>(hit - bytes) : -1;
    }
    if (!m_pcre || !m_pcre->block || !lfLines)
        return pos;
    Occurrence at;
    const int rc = m_pcre->Find(m_pcre->block, block, n, pos, &at);
    if (rc < 0)
        m_bHitLimit = true;
    return rc > 0 ? at.first : -1;
}
