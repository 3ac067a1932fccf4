/*
 * Runs the regex engine and a simpler reference side by side and describes the first difference as
 * text; an empty result means they agree. Compile gives one pattern to both and compares the
 * messages, the verdict and then the element lists. Match must follow it, since it uses the two
 * patterns Compile kept, and compares the result and the groups. The engine reports its messages
 * through a global handler, which is redirected only while it compiles.
 */
#include "engine_pair.h"

#include <cstring>
#include <vector>

namespace {

// The message handler is a plain function without a context argument, so the target list has to be
// global. It must be set whenever Record can be called.
std::vector<std::string>* g_capture = nullptr;

void Record(const char* text) { g_capture->push_back(text); }

std::string Join(const std::vector<std::string>& v)
{
    std::string s;
    for (const std::string& m : v) {
        // The brackets tell no message at all, "", from one empty message, "[]".
        s += '[';
        s += Escape(m);
        s += ']';
    }
    return s;
}

// Element by element: bounds, negation, ranges and the group marks.
std::string CompareStructure(const re_pattern* p, const ref::Pattern& r)
{
    // The linked list is copied to a vector so that it can be compared by index, and the back
    // links are checked on the way.
    std::vector<const ree*> elems;
    for (const ree* e = p->first; e; e = e->right) {
        if (e->right && e->right->left != e)
            return "broken left link";
        elems.push_back(e);
    }
    if (elems.size() != r.elems.size())
        return "element count " + std::to_string(elems.size()) + " != " + std::to_string(r.elems.size());
    for (std::size_t i = 0; i < elems.size(); ++i) {
        const ree* e = elems[i];
        const ref::Element& x = r.elems[i];
        std::string at = "element " + std::to_string(i) + ": ";
        if (e->min != x.min || e->max != x.max || e->negate != x.negate)
            return at + "bounds or negation differ";
        if (e->start != -1 || e->end != -1)
            return at + "start/end not -1 after compiling";
        // The loop finds ranges that differ or are too many; the check after it finds those that
        // are missing, when the list ended early.
        std::size_t k = 0;
        for (const occ* o = e->set; o; o = o->next, ++k)
            if (k >= x.set.size() || o->from != x.set[k].from || o->to != x.set[k].to)
                return at + "ranges differ";
        if (k != x.set.size())
            return at + "range count differs";
    }
    if (p->groups != r.groups)
        return "group count differs";
    // The engine marks a group by pointers to elements and the reference by indices, so the
    // indices are turned into the engine's own nodes and the pointers compared.
    for (int g = 0; g < r.groups; ++g)
        if (p->group_start[g] != elems[r.group_start[g]] || p->group_end[g] != elems[r.group_end[g]])
            return "group marks differ";
    return "";
}

}  // namespace

std::string Escape(const std::string& bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string s;
    // The bytes are taken as unsigned, so that 0xE3 gives the digits E and 3 and not a negative
    // index. A backslash is escaped too, as \x5C, so that it cannot be mistaken for the start of
    // an escape.
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            s += static_cast<char>(c);
        } else {
            s += "\\x";
            s += hex[c >> 4];
            s += hex[c & 15];
        }
    }
    return s;
}

MessageCapture::MessageCapture(std::vector<std::string>* to)
    : m_pOuter(g_capture), m_outerHandler(SetRegexMessageHandler(Record))
{
    // The former list and handler were saved in the initialisers, so captures can be nested as
    // long as they end in reverse order.
    g_capture = to;
}

MessageCapture::~MessageCapture()
{
    g_capture = m_pOuter;
    SetRegexMessageHandler(m_outerHandler);
}

EnginePair::EnginePair(Encoding enc) : m_engine(std::make_unique<CRegex>())
{
    m_engine->m_encoding = enc;
    // Both sides must read the bytes in the same encoding, or every multibyte text would differ.
    m_ref.utf8 = enc == Encoding::Utf8;
}

EnginePair::~EnginePair() = default;

std::string EnginePair::Compile(const std::string& pattern)
{
    std::vector<std::string> messages;
    {
        // The block ends the capture right after the engine has compiled, which restores the
        // former handler before anything else runs.
        MessageCapture capture(&messages);
        m_pattern = m_engine->Compile(pattern.c_str());
    }

    m_ref.messages.clear();
    m_refCompiled = m_ref.Compile(pattern.c_str(), m_refPattern);

    std::string where = "pattern " + Escape(pattern) + ": ";
    if (messages != m_ref.messages)
        return where + "messages " + Join(messages) + " != " + Join(m_ref.messages);
    // The reference accepts a pattern without groups but the engine returns null for it, so that
    // counts as agreement, not as a difference.
    bool usable = m_refCompiled && m_refPattern.groups > 0;
    if ((m_pattern != nullptr) != usable)
        return where + (m_pattern ? "compiled" : "refused") + ", the reference " +
               (m_refCompiled ? "compiled with " + std::to_string(m_refPattern.groups) + " groups" : "failed");
    if (!m_pattern)
        return "";
    std::string diff = CompareStructure(m_pattern, m_refPattern);
    return diff.empty() ? "" : where + diff;
}

std::string EnginePair::Match(const std::string& text, long budget)
{
    // An empty result here means there was nothing to compare, not that a match was found.
    if (!m_refCompiled)
        return "";
    // An exact-size copy, so that reading past the terminating zero is caught
    // by the sanitizers.
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    const char* t = buf.data();
    int want = m_ref.Match(m_refPattern, t, budget);
    if (want < 0 || !m_pattern)
        return "";  // the reference gave up, or a pattern without groups was refused

    // Both ways in: by the zero byte, and with the length, as the search calls it.
    std::string where = "text " + Escape(text) + ": ";
    for (bool withLength : {false, true}) {
        std::string diff = CompareMatch(t, static_cast<int>(text.size()), withLength, want);
        if (!diff.empty())
            return where + (withLength ? "with its length, " : "") + diff;
    }
    return "";
}

std::string EnginePair::CompareMatch(const char* t, int len, bool withLength, int want)
{
    CRegex& re = *m_engine;
    // Every slot is filled with a known pointer to reveal what the engine writes. For an empty
    // text it points one past the buffer, which may be formed but not read.
    const char* sentinel = t + 1;
    // A negative number cannot be a group count, so it shows whether the count was touched.
    re.m_nGroups = -7;
    std::fill(std::begin(re.m_pStart), std::end(re.m_pStart), sentinel);
    std::fill(std::begin(re.m_pEnd), std::end(re.m_pEnd), sentinel);
    int got = withLength ? re.Match(m_pattern, t, len) : re.Match(m_pattern, t);

    if (got != want)
        return "result " + std::to_string(got) + " != " + std::to_string(want);
    if (got == 0) {
        // A failed match must leave the count and all the slots as they were, not only those of
        // this pattern.
        for (int g = 0; g < kMaxGroups; ++g)
            if (re.m_pStart[g] != sentinel || re.m_pEnd[g] != sentinel || re.m_nGroups != -7)
                return "a failed match changed the groups";
        return "";
    }
    if (re.m_nGroups != m_ref.groups)
        return "group count differs";
    for (int g = 0; g < m_ref.groups; ++g) {
        // The engine gives pointers and the reference offsets, so t is subtracted: a group that
        // starts at t + 2 has offset 2.
        int s = static_cast<int>(re.m_pStart[g] - t), e = static_cast<int>(re.m_pEnd[g] - t);
        if (s != m_ref.start[g] || e != m_ref.end[g])
            return "group " + std::to_string(g) + " is " + std::to_string(s) + ".." + std::to_string(e) +
                   ", the reference " + std::to_string(m_ref.start[g]) + ".." + std::to_string(m_ref.end[g]);
    }
    for (int g = m_ref.groups; g < kMaxGroups; ++g)
        if (re.m_pStart[g] != sentinel || re.m_pEnd[g] != sentinel)
            return "a group beyond the count was written";
    return "";
}
