/*
 * Splits text in two passes over a private copy. The first records where tokens start and
 * overwrites the separator after each with a zero; the second builds strings from those starts.
 * The result is swapped into out at the very end, so a failure leaves out alone, while empty text
 * succeeds with no tokens.
 */
#include "text/splitstring.h"

#include <cstring>

#include "text/text_message.h"

int SplitString(std::vector<std::string>& out, const char* text, const char* separators, bool strip)
{
    const size_t len = std::strlen(text);
    if (len > static_cast<size_t>(kSplitMaxText)) {
        TextMessage("buffer overflow (0) in SplitString");
        return -1;
    }
    char buf[kSplitMaxText + 1];
    std::memcpy(buf, text, len + 1);
    // The terminating zero of separators is no separator.
    auto isSep = [separators](char c) { return c != 0 && std::strchr(separators, c) != nullptr; };

    int starts[kSplitMaxTokens];
    int count = 0;
    for (size_t i = 0; i < len; ++i) {
        // The zero counts as a gap because it replaced a separator. In "a,,b" index 1 becomes
        // zero, index 2 is skipped and index 3 starts a token.
        const bool afterGap = i == 0 || isSep(buf[i - 1]) || buf[i - 1] == 0;
        if (afterGap && !isSep(buf[i])) {
            if (count == kSplitMaxTokens) {
                TextMessage("buffer overflow (1) in SplitString");
                return -1;
            }
            starts[count++] = static_cast<int>(i);
        } else if (!afterGap && isSep(buf[i])) {
            buf[i] = 0;  // ends the token
        }
        if (buf[i] == '"') {
            const char* close = std::strchr(buf + i + 1, '"');
            if (!close) {
                TextMessage("end \" missing");
                return -1;
            }
            // Continues after the closing quote within the same token.
            i = static_cast<size_t>(close - buf);
        }
    }

    std::vector<std::string> tokens;
    tokens.reserve(count);
    for (int k = 0; k < count; ++k) {
        std::string token(buf + starts[k]);
        if (strip && token.size() > 2 && token.front() == '"' && token.back() == '"')
            token = token.substr(1, token.size() - 2);
        tokens.push_back(std::move(token));
    }
    out.swap(tokens);
    return count;
}
