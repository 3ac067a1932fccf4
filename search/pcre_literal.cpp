#include "search/pcre_literal.h"

#include <cctype>
#include <cstring>

#include "text/charset.h"

namespace {

// Escapes that stand for a class or an assertion and take no argument.
constexpr const char* kPlainEscapes = "dDsSwWhHvVRXbBAzZGK";

bool IsQuantifierStart(std::string_view p, size_t i)
{
    if (i >= p.size())
        return false;
    if (p[i] == '?' || p[i] == '*' || p[i] == '+')
        return true;
    return p[i] == '{' && i + 1 < p.size() && std::isdigit(static_cast<unsigned char>(p[i + 1]));
}

// Past the class that begins at i ('['), or npos when it does not end.
size_t PastClass(std::string_view p, size_t i)
{
    size_t j = i + 1;
    if (j < p.size() && p[j] == '^')
        ++j;
    if (j < p.size() && p[j] == ']')  // first in the class: one of its characters
        ++j;
    while (j < p.size() && p[j] != ']') {
        if (p[j] == '\\')
            ++j;
        else if (p[j] == '[' && j + 1 < p.size() && p[j + 1] == ':') {  // [:name:]
            const size_t end = p.find(":]", j + 2);
            if (end == std::string_view::npos)
                return std::string_view::npos;
            j = end + 1;
        }
        ++j;
    }
    return j < p.size() ? j + 1 : std::string_view::npos;
}

}  // namespace

std::string RequiredRun(std::string_view p)
{
    std::string best, run;
    size_t lastLen = 0;  // bytes of the run's last character
    int depth = 0;
    auto end = [&] {
        if (run.size() > best.size())
            best = run;
        run.clear();
        lastLen = 0;
    };
    for (size_t i = 0; i < p.size();) {
        const char c = p[i];
        size_t len = 1;
        bool literal = false;
        if (c == '\\') {
            if (i + 1 >= p.size())
                return {};
            const auto e = static_cast<unsigned char>(p[i + 1]);
            if (std::isalnum(e)) {
                if (!std::strchr(kPlainEscapes, e))
                    return {};
                end();
                i += 2;
                continue;
            }
            literal = true;  // an escaped sign or character stands for itself
            ++i;
            len = e < 0x80 ? 1 : Utf8CharLength(reinterpret_cast<const unsigned char*>(p.data() + i), static_cast<int>(p.size() - i));
        } else if (c == '[') {
            const size_t past = PastClass(p, i);
            if (past == std::string_view::npos)
                return {};
            end();
            i = past;
            continue;
        } else if (c == '(') {
            if (i + 1 < p.size() && p[i + 1] == '*')
                return {};
            if (i + 1 < p.size() && p[i + 1] == '?') {
                // Groups and lookaround only: options, comments, recursion and the rest say otherwise.
                const std::string_view after = p.substr(i + 2);
                const bool group = !after.empty() && (std::strchr(":=!>", after[0]) || after.starts_with("<=")
                                                      || after.starts_with("<!")
                                                      || (after.size() > 1 && after[0] == '<' && std::isalpha(static_cast<unsigned char>(after[1]))));
                if (!group)
                    return {};
            }
            end();
            ++depth;
            ++i;
            continue;
        } else if (c == ')') {
            end();
            --depth;
            ++i;
            continue;
        } else if (c == '|') {
            if (depth == 0)
                return {};
            ++i;
            continue;
        } else if (std::strchr("^$.", c)) {
            end();
            ++i;
            continue;
        } else if (c == '?' || c == '*' || c == '{') {
            // The item before may be missing: a character of the run is not required.
            if (c == '{' && (i + 1 >= p.size() || !std::isdigit(static_cast<unsigned char>(p[i + 1]))))
                return {};
            const bool optional = c != '{' || p[i + 1] == '0';
            if (optional && lastLen)
                run.resize(run.size() - lastLen);
            end();
            i = c == '{' ? p.find('}', i) : i + 1;
            if (i == std::string_view::npos)
                return {};
            if (c == '{')
                ++i;
            continue;
        } else if (c == '+') {
            end();
            ++i;
            continue;
        } else {
            literal = true;
            len = Utf8CharLength(reinterpret_cast<const unsigned char*>(p.data() + i), static_cast<int>(p.size() - i));
        }
        if (literal && depth == 0) {
            // Repeated, it is required once but what follows is not next to it.
            run.append(p.substr(i, len));
            lastLen = len;
            i += len;
            if (IsQuantifierStart(p, i) && p[i] != '?' && p[i] != '*' && !(p[i] == '{' && p[i + 1] == '0'))
                end();
            continue;
        }
        i += len;
    }
    end();
    return best;
}
