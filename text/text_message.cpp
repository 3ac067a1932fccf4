/*
 * Sends messages through one atomic function pointer that is never null, so TextMessage calls it
 * unchecked.
 */
#include "text/text_message.h"

#include <atomic>
#include <cstdio>

namespace {

void WriteToStderr(const char* text)
{
    std::fprintf(stderr, "zabo: %s\n", text);
}

std::atomic<TextMessageHandler> g_handler{WriteToStderr};

}  // namespace

TextMessageHandler SetTextMessageHandler(TextMessageHandler handler)
{
    // Relaxed order covers the pointer only, not data a handler uses.
    return g_handler.exchange(handler ? handler : WriteToStderr, std::memory_order_relaxed);
}

void TextMessage(const char* text)
{
    g_handler.load(std::memory_order_relaxed)(text);
}
