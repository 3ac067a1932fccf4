// The lines a load client appends, shared by the client and the test that
// checks the files.
#pragma once

#include <cstdio>
#include <string>

// Lines "TAG NNNNNN" and a tail of 0 to 40 letters, each ending in CR LF.
inline std::string LoadLines(const std::string& tag, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        char number[16];
        std::snprintf(number, sizeof number, " %06d ", i);
        text += tag + number + std::string(i % 41, static_cast<char>('a' + i % 26)) + "\r\n";
    }
    return text;
}
