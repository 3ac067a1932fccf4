// What is said of a PCRE2 expression that does not compile: where in it
// (which character, or its end) and what, in Japanese.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// code and offset as pcre2_compile gives them; pattern in UTF-8.
std::string Pcre2ErrorText(int code, std::string_view pattern, size_t offset);
