// Runs the engine and the reference side by side on the same pattern and
// texts and describes any difference in what they compiled or matched.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "reference_regex.h"
#include "regex/regex.h"
#include "regex/regex_message.h"

class EnginePair {
public:
    explicit EnginePair(Encoding enc = Encoding::Cp932);
    ~EnginePair();

    // Compiles pattern (as given, not wrapped) in both; "" when they agree.
    std::string Compile(const std::string& pattern);
    // Matches text with the last compiled pattern, through both of the
    // engine's Match calls; "" when the results agree or the reference gave
    // up after budget steps.
    std::string Match(const std::string& text, long budget);

    bool compiled() const { return m_pattern != nullptr; }
    CRegex& engine() { return *m_engine; }

private:
    // One engine call on t (len bytes) against the reference's result want.
    std::string CompareMatch(const char* t, int len, bool withLength, int want);

    std::unique_ptr<CRegex> m_engine;
    re_pattern* m_pattern = nullptr;
    ref::Regex m_ref;
    ref::Pattern m_refPattern;
    bool m_refCompiled = false;
};

// Collects the engine's messages in a list while it lives, then gives the
// hook back to whoever had it (captures nest).
class MessageCapture {
public:
    explicit MessageCapture(std::vector<std::string>* to);
    ~MessageCapture();
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

private:
    std::vector<std::string>* m_pOuter;
    RegexMessageHandler m_outerHandler;
};

// Printable form of a byte string for failure messages.
std::string Escape(const std::string& bytes);
