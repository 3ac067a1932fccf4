// A list kept in the settings as one text, an entry a line: the lines, each
// without a CR before its line feed (a file edited elsewhere may have them).
#pragma once

#include <algorithm>
#include <string_view>

// Calls take(line) for each line of stored in order, while more() holds.
template <class More, class Take>
void ForEachStoredLine(std::string_view stored, More&& more, Take&& take)
{
    while (!stored.empty() && more()) {
        const size_t end = std::min(stored.find('\n'), stored.size());
        std::string_view line = stored.substr(0, end);
        stored.remove_prefix(std::min(end + 1, stored.size()));
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        take(line);
    }
}
