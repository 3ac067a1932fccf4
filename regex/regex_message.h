// Where the pattern engine's messages go. The engine itself knows no windows:
// the application points the hook at its message box once at start-up.
#pragma once

using RegexMessageHandler = void (*)(const char* text);

// Null restores the default, which writes the text to stderr. Returns the
// handler it replaces, so that a caller can put it back.
RegexMessageHandler SetRegexMessageHandler(RegexMessageHandler handler);

// Shows text unformatted through the hook.
void RegexMessage(const char* text);
