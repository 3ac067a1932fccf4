#include "search/literal.h"

#include <cstring>

std::string RequiredLiteral(const char* userText)
{
    const char* p = userText;
    // The wrapping anchors a leading '^' and a trailing '$'; neither is a byte of a match.
    if (*p == '^')
        ++p;
    const char* end = p + std::strcspn(p, "\\[");
    std::string best, run;
    auto closeRun = [&] {
        if (run.size() > best.size())
            best = run;
        run.clear();
    };
    while (p < end) {
        const unsigned char c = static_cast<unsigned char>(*p);
        // A byte with the high bit set is read together with the next as one code.
        const int width = c >= 0x80 ? 2 : 1;
        if (p + width > end)
            break;
        const bool literal = c != '.' && c != '$';
        const char* element = p;
        p += width;
        const char suffix = p < end ? *p : '\0';
        if (suffix == '*' || suffix == '?') {
            ++p;
            closeRun();
        } else if (!literal) {
            closeRun();
            if (suffix == '+')
                ++p;
        } else {
            run.append(element, width);
            if (suffix == '+') {
                ++p;
                closeRun();
            }
        }
    }
    closeRun();
    return best;
}
