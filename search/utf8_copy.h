// CP932 text in UTF-8, for an engine that reads Unicode characters, with
// the way back: a mark at a character start every 16 bytes or so of the
// text (where it went in the copy), so that a position maps either way by a
// walk of a few characters. Text without a byte above ASCII is its
// own copy and is used as it is.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CUtf8Copy {
public:
    // Copies text; a lead byte before a line end stands alone, as at the end
    // of a line's text, so that every line end of a block stays one.
    void Decode(const char* text, int len);
    // Text in UTF-8 already: its own copy.
    void Use(const char* text, int len);
    // Whether no byte of the text lies above ASCII (it reads the same in either encoding).
    static bool IsAscii(const char* text, int len);
    // The CP932 bytes of the longest run of the UTF-8 text's characters that
    // one code of the code page alone decodes to (not U+FFFD, nor a character
    // the code page has twice): every text whose copy holds the run holds them.
    static std::string UniqueCp932Run(std::string_view utf8);
    // Whether the UTF-8 text holds a character that no bytes of the code
    // page decode to: no copy of CP932 text holds it.
    static bool Cp932Lacks(std::string_view utf8);
    const char* Data() const { return m_pData; }
    int Size() const { return m_nSize; }
    // Where in the copy the character that begins at byte col of the text
    // went (col may be the text's length).
    int ToCopy(int col) const;
    // The byte of the text that the character at pos of the copy came from
    // (pos may be the copy's size).
    int ToText(int pos) const;

private:
    // From the last mark at or before target (a position in the text when
    // inText, else in the copy) on, a character at a time, to target: the
    // positions in the text and in the copy there.
    std::pair<int, int> WalkTo(int target, bool inText) const;

    const char* m_pText = nullptr;
    int m_nText = 0;
    const char* m_pData = nullptr;  // the copy: m_str's, or the text itself
    int m_nSize = 0;
    std::string m_str;
    std::vector<std::pair<int, int>> m_aMarks;  // (text, copy) at character starts, in order
};
