// Runs the engine and the reference side by side on the same pattern and
// texts and describes any difference in what they compiled or matched.
#pragma once

#include <memory>
#include <string>

#include "reference_regex.h"
#include "regex/regex.h"

class EnginePair {
public:
    EnginePair();
    ~EnginePair();

    // Compiles pattern (as given, not wrapped) in both; "" when they agree.
    std::string Compile(const std::string& pattern);
    // Matches text with the last compiled pattern; "" when the results agree
    // or the reference gave up after budget steps.
    std::string Match(const std::string& text, long budget);

    bool compiled() const { return m_pattern != nullptr; }
    CRegex& engine() { return *m_engine; }

private:
    std::unique_ptr<CRegex> m_engine;
    re_pattern* m_pattern = nullptr;
    ref::Regex m_ref;
    ref::Pattern m_refPattern;
    bool m_refCompiled = false;
};

// Printable form of a byte string for failure messages.
std::string Escape(const std::string& bytes);
