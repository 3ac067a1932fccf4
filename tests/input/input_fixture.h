// The search tests' real document in a real view, offscreen, with what the
// input tests add: keys delivered through the window system, the text area,
// widths as the view measures them, and the command states.
#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

#include "res/resource.h"
#include "platform/dialog.h"
#include "tests/search/vu_fixture.h"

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

    // Runs act on the modal dialog once it shows, then closes it if still open.
    static void OnModal(std::function<void(CDialog*)> act)
    {
        QTimer::singleShot(0, [act] {
            auto* dlg = qobject_cast<CDialog*>(QApplication::activeModalWidget());
            if (!dlg) {
                ADD_FAILURE() << "no modal dialog";
                return;
            }
            act(dlg);
            if (dlg->isVisible())
                dlg->reject();
        });
    }
    static void Click(CDialog* dlg, int id) { static_cast<QPushButton*>(dlg->GetDlgItem(id))->click(); }
    static QLineEdit* Edit(CDialog* dlg, int id)
    {
        QWidget* w = dlg->GetDlgItem(id);
        auto* edit = qobject_cast<QLineEdit*>(w);
        return edit ? edit : w->findChild<QLineEdit*>();
    }
    static void Type(CDialog* dlg, int id, const QString& text)
    {
        QLineEdit* edit = Edit(dlg, id);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }

    CCmdUI State(int id)
    {
        CCmdUI ui(id);
        m_view->OnCmdMsg(id, &ui);
        return ui;
    }
};
