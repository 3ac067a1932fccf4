/*
 * Keeps the current handler in one atomic pointer that is never null, so messages call it
 * unchecked.
 */
#include "regex/regex_message.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

void WriteToStderr(const char* text)
{
    std::fputs(text, stderr);
    std::size_t n = std::strlen(text);
    if (n == 0 || text[n - 1] != '\n')
        std::fputc('\n', stderr);
}

std::atomic<RegexMessageHandler> g_handler{WriteToStderr};

}  // namespace

RegexMessageHandler SetRegexMessageHandler(RegexMessageHandler handler)
{
    // Relaxed order makes only the pointer swap atomic; data a handler reads needs its own
    // synchronization.
    return g_handler.exchange(handler ? handler : WriteToStderr, std::memory_order_relaxed);
}

void RegexMessage(const char* text)
{
    g_handler.load(std::memory_order_relaxed)(text);
}
