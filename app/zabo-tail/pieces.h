// Turns a byte stream into the texts zabo-tail hands to Append: whole lines
// ending in CR LF, each text at most what the document's pending buffer takes
// once zabo has encoded it to the code page.
#pragma once

#include <QString>

#include <cstddef>
#include <deque>
#include <string>

class CTailPieces {
public:
    // Largest text of one Append (the pending buffer less its zero).
    static constexpr int kMaxPiece = 8191;
    // Longest line text that fits one Append with its CR LF; longer lines
    // are broken at a character boundary.
    static constexpr int kMaxLine = kMaxPiece - 2;
    // A line still without its end is converted in parts of this size.
    static constexpr size_t kMaxPending = 65536;

    // Complete lines of data become pieces; the rest waits for its LF.
    void Feed(const char* data, size_t n);
    // End of input: a last line without LF is ended with CR LF.
    void Finish();

    bool HasPiece() const { return !m_pieces.empty(); }
    QString TakePiece();

private:
    void AddLine(const char* p, size_t n);
    // Sends the piece on when text of this encoded length would not fit.
    void MakeRoom(int encoded);
    void AddText(const QString& text, int encoded);
    void FlushPiece();

    std::string m_partial;  // bytes after the last LF
    QString m_piece;        // lines gathered for the next Append
    int m_nPiece = 0;       // its length in the code page
    std::deque<QString> m_pieces;
};

// A line's bytes as text: UTF-8 when they are valid UTF-8, else the code
// page, so that zabo encodes them back to the same bytes. NUL, which no D-Bus
// string may carry, becomes '?'.
QString DecodeInputLine(const char* p, size_t n);
