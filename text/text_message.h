// Where the text codecs' messages go. The codecs know no windows: the
// platform's message module points the hook at its stop box.
#pragma once

using TextMessageHandler = void (*)(const char* text);

// Null restores the default, which writes the text to stderr. Returns the
// handler it replaces, so that a caller can put it back.
TextMessageHandler SetTextMessageHandler(TextMessageHandler handler);

// Shows text unformatted through the hook.
void TextMessage(const char* text);
