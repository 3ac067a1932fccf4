/*
 * Turns a PCRE2 compile error into one Japanese line that says where in the expression the error
 * lies and what is wrong. The place is worked out first from the byte offset, then the code is
 * looked up in a fixed table. The place begins the message whether or not the code is in the
 * table.
 */
#include "search/pcre_errors.h"

// pcre2.h stops the build unless the width is defined before it is included; 8 means code units
// are bytes, so offsets count bytes.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>

namespace {

struct ErrorText {
    int code;
    const char* text;
};

// The mistakes people make; the rest get a general text with the engine's number.
constexpr ErrorText kTexts[] = {
    {PCRE2_ERROR_END_BACKSLASH, "\\ の後に文字がありません"},
    {PCRE2_ERROR_END_BACKSLASH_C, "\\c の後に文字がありません"},
    {PCRE2_ERROR_UNKNOWN_ESCAPE, "\\ の後の文字は使えません"},
    {PCRE2_ERROR_QUANTIFIER_OUT_OF_ORDER, "{} の数の大小が逆です"},
    {PCRE2_ERROR_QUANTIFIER_TOO_BIG, "{} の数が大きすぎます"},
    {PCRE2_ERROR_MISSING_SQUARE_BRACKET, "閉じる ] がありません"},
    {PCRE2_ERROR_ESCAPE_INVALID_IN_CLASS, "[] の中では使えない \\ です"},
    {PCRE2_ERROR_CLASS_RANGE_ORDER, "[] の範囲の大小が逆です"},
    {PCRE2_ERROR_CLASS_INVALID_RANGE, "[] の範囲が正しくありません"},
    {PCRE2_ERROR_QUANTIFIER_INVALID, "繰り返す対象がありません"},
    {PCRE2_ERROR_INVALID_AFTER_PARENS_QUERY, "(? の後の文字が正しくありません"},
    {PCRE2_ERROR_POSIX_CLASS_NOT_IN_CLASS, "[:名前:] は [] の中でだけ使えます"},
    {PCRE2_ERROR_UNKNOWN_POSIX_CLASS, "[:名前:] の名前が正しくありません"},
    {PCRE2_ERROR_MISSING_CLOSING_PARENTHESIS, "閉じる ) がありません"},
    {PCRE2_ERROR_UNMATCHED_CLOSING_PARENTHESIS, "対応する ( のない ) があります"},
    {PCRE2_ERROR_MISSING_COMMENT_CLOSING, "(?# を閉じる ) がありません"},
    {PCRE2_ERROR_BAD_SUBPATTERN_REFERENCE, "参照するグループがありません"},
    {PCRE2_ERROR_PARENTHESES_NEST_TOO_DEEP, "括弧が深すぎます"},
    {PCRE2_ERROR_PATTERN_TOO_LARGE, "式が大きすぎます"},
    {PCRE2_ERROR_HEAP_FAILED, "メモリが足りません"},
    {PCRE2_ERROR_LOOKBEHIND_NOT_FIXED_LENGTH, "後読みの長さが一定ではありません"},
    {PCRE2_ERROR_CODE_POINT_TOO_BIG, "文字の番号が大きすぎます"},
    {PCRE2_ERROR_INVALID_HEXADECIMAL, "16 進数が正しくありません"},
    {PCRE2_ERROR_MISSING_OCTAL_OR_HEX_DIGITS, "数字がありません"},
    {PCRE2_ERROR_MISSING_NAME_TERMINATOR, "名前の終わりがありません"},
    {PCRE2_ERROR_SUBPATTERN_NAME_EXPECTED, "グループの名前がありません"},
    {PCRE2_ERROR_DUPLICATE_SUBPATTERN_NAME, "同じ名前のグループが二つあります"},
    {PCRE2_ERROR_MALFORMED_UNICODE_PROPERTY, "\\p または \\P の書き方が正しくありません"},
    {PCRE2_ERROR_UNKNOWN_UNICODE_PROPERTY, "\\p または \\P の性質の名前が正しくありません"},
    {PCRE2_ERROR_BACKSLASH_G_SYNTAX, "\\g の後が正しくありません"},
    {PCRE2_ERROR_VERB_UNKNOWN, "(*…) の名前が正しくありません"},
};

}  // namespace

// For "(a" with the missing-parenthesis code and offset 2, the result is "式の末尾: 閉じる ) がありません".
std::string Pcre2ErrorText(int code, std::string_view pattern, size_t offset)
{
    std::string where;
    // An offset equal to the size is the end, and so is any offset into an empty pattern. This
    // test also keeps the count below, which reads the byte at offset, inside the pattern. In "あ["
    // offsets 0 to 2 give character 1, and offset 3 gives 2.
    if (offset >= pattern.size()) {
        where = "式の末尾";
    } else {
        // The character that holds the byte at offset, counted by the bytes
        // that begin one up to it.
        const auto nth = std::count_if(pattern.begin(), pattern.begin() + static_cast<std::ptrdiff_t>(offset) + 1,
                                       [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
        where = "式の " + std::to_string(nth) + " 文字目";
    }
    // A linear search, so the table needs no order; of two entries with one code the first would
    // win.
    const auto* known = std::find_if(std::begin(kTexts), std::end(kTexts), [&](const ErrorText& t) { return t.code == code; });
    if (known != std::end(kTexts))
        return where + ": " + known->text;
    // No colon here: the place runs on into the sentence, and the number lets the error be looked
    // up.
    return where + "に誤りがあります (PCRE2 の誤り " + std::to_string(code) + ")";
}
