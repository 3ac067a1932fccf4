// The search tests' real document in a real view, offscreen, with what the
// input tests add: keys delivered through the window system, the text area,
// widths as the view measures them, and the command states.
#pragma once

#include <QTest>

#include "res/resource.h"
#include "search/vu_fixture.h"

// Width of a text as the view measures it: its characters' advances added up.
inline int Advance(const QFont& font, const QString& text)
{
    const QFontMetrics fm(font);
    int w = 0;
    for (QChar c : text)
        w += fm.horizontalAdvance(c);
    return w;
}

class InputTest : public VuFixture {
public:
    using VuFixture::Selection;

protected:
    void SetUp() override
    {
        VuFixture::SetUp();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_main.get()));
        m_view->setFocus();
    }

    // A key press as the window system delivers it to the focused view.
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(m_main->windowHandle(), key, mods);
    }

    QWidget* Client() const { return m_view->ClientWidget(); }

    CCmdUI State(int id)
    {
        CCmdUI ui(id);
        m_view->OnCmdMsg(id, &ui);
        return ui;
    }
};
