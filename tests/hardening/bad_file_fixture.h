// The search tests' real document in a real view inside a main window,
// offscreen, and what every bad-file case does with it: paint, move to the
// end, search both ways, copy everything and append, with the expected
// outcome computed from the lines the document itself serves.
#pragma once

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "document/doc.h"
#include "tests/document/doc_files.h"
#include "view/finddlg.h"
#include "tests/search/vu_fixture.h"
#include "platform/messages.h"
#include "platform/profile.h"
#include "view/vu.h"

class BadFileTest : public VuFixture {
protected:
    std::string Path(const std::string& name) const { return m_xdg.Path().toStdString() + "/" + name; }
    std::string Write(const std::string& name, const std::string& bytes) const
    {
        const std::string path = Path(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // Opens path as the framework does: the document, then the view's first update.
    bool OpenFile(const std::string& path)
    {
        if (!m_doc.OnOpenDocument(path.c_str()))
            return false;
        m_doc.WaitForIndex();
        m_view->OnInitialUpdate();
        QCoreApplication::processEvents();
        return true;
    }

    void Paint()
    {
        const long before = m_view->m_nRowsDrawn;
        m_view->Invalidate(false);
        m_view->UpdateWindow();
        if (m_doc.m_nLines > 0) {
            EXPECT_GT(m_view->m_nRowsDrawn, before) << "a full paint drew no row";
        }
    }

    // The selection of a caret alone at (line, col).
    static Selection At(int line, int col) { return {line, col, line, col}; }

    // Ctrl+End and Ctrl+Home: the caret on the empty position after the last line, then back.
    void MoveToEndAndBack()
    {
        m_view->GotoBottom(0);
        EXPECT_EQ(GetSelection(), At(m_doc.m_nLines, 0));
        EXPECT_GE(m_view->m_nTopLine, 0);
        EXPECT_LE(m_view->m_nTopLine, m_doc.m_nLines);
        m_view->GotoTop(0);
        EXPECT_EQ(GetSelection(), At(0, 0));
    }

    // Searches from the top forward (plain and pattern) and from the end
    // backward, against where needle stands in the lines.
    void SearchBothWays(const std::string& needle, const std::vector<std::string>& lines)
    {
        int first = -1, last = -1;
        for (int i = 0; i < static_cast<int>(lines.size()); ++i)
            if (lines[i].find(needle) != std::string::npos) {
                if (first < 0)
                    first = i;
                last = i;
            }
        const int n = static_cast<int>(needle.size());
        auto expectHit = [&](int line, size_t col, const char* how) {
            SCOPED_TRACE(how);
            if (line < 0)
                return;
            EXPECT_EQ(GetSelection(), (Selection{line, static_cast<int>(col), line, static_cast<int>(col) + n}));
        };
        m_view->GotoTop(0);
        m_view->OnFindReplace(FR_FINDNEXT | FR_DOWN, needle.c_str(), 0);
        expectHit(first, first < 0 ? 0 : lines[first].find(needle), "plain forward");
        if (first < 0) {
            EXPECT_EQ(GetSelection(), At(0, 0));
        }

        // Of several matches in a line the pattern search finds the rightmost.
        m_view->GotoTop(0);
        m_view->OnFindReplace(FR_FINDNEXT | FR_DOWN, needle.c_str(), 1);
        expectHit(first, first < 0 ? 0 : lines[first].rfind(needle), "pattern forward");

        m_view->GotoBottom(0);
        m_view->OnFindReplace(FR_FINDNEXT, needle.c_str(), 0);
        expectHit(last, last < 0 ? 0 : lines[last].rfind(needle), "plain backward");
        if (last < 0) {
            EXPECT_EQ(GetSelection(), At(m_doc.m_nLines, 0));
        }
    }

    // Selects from the top to the end and copies: every line with the line
    // end the document reads after it (the rows of one long line joined); a
    // last line without one gets CR LF where every other line end is CR LF.
    void CopyAll(const std::vector<std::string>& lines)
    {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->setText(QStringLiteral("before"));
        m_view->GotoTop(0);
        m_view->GotoBottom(1);
        m_view->OnEditCopy();
        std::string want, lastEnd;
        bool allCrLf = true;
        for (size_t i = 0; i < lines.size(); ++i) {
            const int row = static_cast<int>(i);
            const int64_t textEnd = m_doc.LineOffset(Row(row)) + static_cast<int64_t>(lines[i].size());
            const auto span = static_cast<int>(std::min<int64_t>(m_doc.LineOffset(Row(row + 1)) - textEnd, 2));
            char end[2];
            const int n = m_doc.ReadBlock(end, textEnd, span);
            lastEnd.assign(end, std::max(n, 0));
            want += lines[i] + lastEnd;
            allCrLf = allCrLf && (lastEnd.empty() || lastEnd == "\r\n");
        }
        if (!lines.empty() && lastEnd.empty() && allCrLf)
            want += "\r\n";
        if (want.empty()) {
            EXPECT_EQ(clipboard->text(), QStringLiteral("before")) << "an empty selection copied";
            return;
        }
        const QMimeData* data = clipboard->mimeData();
        ASSERT_NE(data, nullptr);
        const QByteArray raw = data->data(QStringLiteral("text/plain;charset=Shift_JIS"));
        EXPECT_EQ(raw.size(), static_cast<qsizetype>(want.size()));
        EXPECT_TRUE(raw.toStdString() == want) << "the copy differs from the lines shown";
        m_view->GotoTop(0);
    }

    // Every operation on the open document, none of which may report anything.
    void ExerciseAll(const std::string& needle)
    {
        const size_t boxes = m_messages.boxes.size();
        Paint();
        MoveToEndAndBack();
        const std::vector<std::string> lines = DocLines(m_doc);
        SearchBothWays(needle, lines);
        CopyAll(lines);
        Paint();
        EXPECT_EQ(m_messages.boxes.size(), boxes) << (m_messages.boxes.empty() ? "" : m_messages.boxes.back().text);
    }

    // Entries increase from 0 and the end entry is the file's length.
    void ExpectIndexMatchesFile(const std::string& path)
    {
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        for (int i = 0; i < m_doc.m_nLines; ++i)
            ASSERT_LT(m_doc.LineOffset(Row(i)), m_doc.LineOffset(Row(i + 1))) << "line " << i;
        EXPECT_EQ(m_doc.LineOffset(Row(m_doc.m_nLines)), static_cast<int64_t>(st.st_size));
    }

    // Appends a line: the file keeps its bytes (a missing last line end
    // added), gains the line once, and it reads as the last line.
    void AppendAndCheck(const std::string& path)
    {
        const std::string before = FileContents(path);
        const int lines = m_doc.m_nLines;
        ASSERT_EQ(m_doc.Append("appended line\r\n"), 1);
        const std::string after = FileContents(path);
        ASSERT_EQ(after.compare(0, before.size(), before), 0) << "the append changed what was there";
        const std::string added = after.substr(before.size());
        EXPECT_TRUE(added == "appended line\r\n" || added == "\r\nappended line\r\n") << added;
        EXPECT_EQ(m_doc.m_nLines, lines + 1);
        char buf[kLineBuffer];
        ASSERT_EQ(m_doc.ReadLine(buf, Row(m_doc.m_nLines - 1)), 1);
        EXPECT_STREQ(buf, "appended line");
        ExpectIndexMatchesFile(path);
        Paint();
    }

};
