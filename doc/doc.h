// The document: one open text file and the byte offset of every line start.
// The file is read once to build the index; afterwards only the lines asked
// for are read, through a read-ahead buffer so that runs of lines in either
// direction cost one positioned read per block.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "util/document.h"

constexpr int kLineBuffer = 8192;      // every reader's line buffer
constexpr int kMaxLineText = 8190;     // longest text of one indexed line
constexpr int kIndexStep = 524288;     // index capacity grows by this many entries
constexpr int kAppendBuffer = 8192;    // pending append text, with its zero

class CDoc : public CDocument {
public:
    CDoc();
    ~CDoc() override;

    // Index builder (loading). An empty file gives no index.
    void Serialize(CArchive& ar) override;
    bool OnNewDocument() override;
    bool OnCmdMsg(int nID, CCmdUI* pUI) override;

    void ResetIndex();
    bool OpenStream();
    void CloseStream();

    // One line's text without its line end, zero-terminated, into out (8192
    // bytes). A line at or past the end reads as the empty text. 0 only when
    // the file cannot be positioned (after the message).
    int ReadLine(char* out, int line);
    // Lines first .. first+count-1 (clamped to the end) into lines; returns
    // how many were delivered (0 without a file or lines).
    int ReadLines(std::vector<std::string>& lines, int first, int count);

    // Offset of the start of line i (0 <= i <= m_nLines).
    int64_t LineOffset(int i) const;

    // Live log (appending): whole lines of text go to the end of the file.
    int Append(const char* text);
    static int CountLineEnds(const char* text);
    int IndexAppended(const char* text);

    // Automation (the D-Bus adaptor calls these).
    bool Open(const char* path);
    void OnAutoScroll();
    void OnTestAppend();

    int32_t m_hWndMain = 0;
    int m_bAutoScroll = 1;
    int m_nAlloc = 0;
    int m_nLines = 0;
    // Low 32 bits of each line's offset; m_aHighStart lists, for every 4 GiB
    // step of the file, the first line whose offset lies at or beyond it.
    uint32_t* m_pLineTop = nullptr;
    std::vector<int> m_aHighStart;
    FILE* m_fp = nullptr;
    char m_szAppend[kAppendBuffer] = {};
    int m_nAppend = 0;
};
