// The match pane over a real document and view, offscreen: lists a text in
// a mode and waits for the listing's end.
#pragma once

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/input/input_fixture.h"
#include "tests/matchlist/pane_parts.h"
#include "view/match_model.h"
#include "view/match_pane.h"

// Long enough for the follow to see another program's write.
constexpr int kWaitMs = 10000;

class MatchPaneTest : public InputTest {
protected:
    void SetUp() override
    {
        InputTest::SetUp();
        m_pane = std::make_unique<CMatchPane>(m_view, nullptr);
        m_pane->resize(640, 300);
        m_pane->show();
    }
    void TearDown() override
    {
        m_pane.reset();
        InputTest::TearDown();
    }

    // Lists text in the mode of that name and waits for the listing's end.
    void List(const QString& text, const QString& mode = QStringLiteral("テキスト"))
    {
        const int index = ModeBox(m_pane.get())->findText(mode);
        ASSERT_GE(index, 0) << mode.toStdString();
        ModeBox(m_pane.get())->setCurrentIndex(index);
        TextField(m_pane.get())->setText(text);
        m_pane->StartListing();
        Settle();
    }
    void Settle()
    {
        QElapsedTimer t;
        t.start();
        while (m_pane->IsListing() && t.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::processEvents();
    }
    // The lines listed, as the document numbers them.
    std::vector<int> Rows() const
    {
        std::vector<int> lines;
        for (int r = 0; r < m_pane->Model()->rowCount(); ++r)
            lines.push_back(m_doc.LineOfRow(m_pane->Model()->RowOf(r)).Get());
        return lines;
    }
    std::string Path() const { return m_xdg.Path().toStdString() + "/text.txt"; }
    // Another program's write to the end of the file.
    void Write(const std::string& text, const std::string& path = {})
    {
        const int fd = ::open((path.empty() ? Path() : path).c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        ::close(fd);
    }
    std::string State() const { return m_pane->StateLabel()->text().toStdString(); }

    std::unique_ptr<CMatchPane> m_pane;
};

