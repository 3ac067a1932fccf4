// The highlight dialog on the real widgets: rules added, edited, moved and
// removed; a bad expression refused with the filter's message; colours from
// the colour chooser; a try on the open file; OK applying the rules to the
// view and the settings, Cancel forgetting them.
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <functional>

#include "res/resource.h"
#include "view/rule_store.h"
#include "view/rules_dlg.h"
#include "view_fixture.h"

namespace {

// The helpers are static and take the dialog, so a test can drive one with no file open; only the
// tests that count lines or look at pixels call Open first.
class RulesDialog : public ViewFixture {
protected:
    template <typename T = QWidget>
    static T* Item(CRulesDlg& dlg, int id)
    {
        // A missing id and a widget of another kind both end as null here. The failure names the
        // id before a caller uses the pointer.
        auto* w = qobject_cast<T*>(dlg.GetDlgItem(id));
        EXPECT_TRUE(w) << "control " << id;
        return w;
    }
    // click() runs the button's handlers before it returns, so a button that opens a modal dialog
    // blocks here until that dialog closes. Such clicks belong inside WhileModal.
    static void Click(CRulesDlg& dlg, int id) { Item<QPushButton>(dlg, id)->click(); }
    // Types text over the text field's, as the user does.
    static void Type(CRulesDlg& dlg, const QString& text)
    {
        auto* edit = Item<QLineEdit>(dlg, IDC_RULE_TEXT);
        edit->selectAll();
        // Deleting the selection first makes the typed text replace the old one. The keys then
        // arrive one at a time, so the dialog sees each partial text; what a test checks is the
        // state after the last key.
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }
    static QString State(CRulesDlg& dlg) { return Item<QLabel>(dlg, IDC_RULE_STATE)->text(); }
    static QStringList Texts(const ColourRules& rules)
    {
        QStringList texts;
        for (const ColourRule& r : rules)
            texts.push_back(r.text);
        return texts;
    }
    // Runs act on the modal dialog of type T once it shows, while run() opens it.
    template <typename T>
    static void WhileModal(const std::function<void(T*)>& act, const std::function<void()>& run)
    {
        // run() does not return while the dialog is open, so act has to be called from the
        // dialog's own event loop, which keeps this timer ticking. act must close the dialog, or
        // run() never comes back.
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // Null while no modal widget is up or while it is of another type; the timer then just
            // tries again.
            if (auto* dlg = qobject_cast<T*>(QApplication::activeModalWidget())) {
                // Stopped before act, so that a tick during act cannot start it a second time on
                // the same dialog.
                poll.stop();
                act(dlg);
            }
        });
        poll.start();
        run();
    }
};

}  // namespace

TEST_F(RulesDialog, RulesAreAddedEditedMovedAndRemoved)
{
    CRulesDlg dlg({}, nullptr);
    dlg.Create();
    EXPECT_FALSE(Item(dlg, IDC_RULE_TEXT)->isEnabled());  // nothing to edit yet

    Click(dlg, IDC_RULE_ADD);
    EXPECT_EQ(dlg.focusWidget(), Item(dlg, IDC_RULE_TEXT));
    Type(dlg, QStringLiteral("timeout"));
    // Entry 2 is PCRE2, as the check on the rule's mode below shows.
    Item<QComboBox>(dlg, IDC_RULE_MODE)->setCurrentIndex(2);
    Item<QCheckBox>(dlg, IDC_RULE_CASE)->click();
    Item<QRadioButton>(dlg, IDC_RULE_MATCHES)->click();
    Click(dlg, IDC_RULE_ADD);
    Type(dlg, QStringLiteral("ERROR"));
    ASSERT_EQ(dlg.Rules().size(), 2u);
    const ColourRule& first = dlg.Rules()[0];
    EXPECT_EQ(first.text, QStringLiteral("timeout"));
    EXPECT_EQ(first.mode, FilterMode::Pcre2);
    EXPECT_FALSE(first.matchCase);
    EXPECT_FALSE(first.wholeLine);
    // Only the text of this second rule was typed, so this pins what a new rule starts with: case
    // matched, whole line coloured.
    EXPECT_TRUE(dlg.Rules()[1].matchCase && dlg.Rules()[1].wholeLine);
    EXPECT_EQ(dlg.List()->item(0)->text(), QStringLiteral("timeout   (PCRE2, 一致部分)"));
    EXPECT_EQ(dlg.List()->item(1)->background().color(), dlg.Rules()[1].back);
    // Whole records: a whole-line rule of its own kind, and back to a line's.
    Item<QRadioButton>(dlg, IDC_RULE_RECORD)->click();
    // A record rule has both flags set; going back to a line's rule clears wholeRecord alone.
    EXPECT_TRUE(dlg.Rules()[1].wholeLine && dlg.Rules()[1].wholeRecord);
    EXPECT_EQ(dlg.List()->item(1)->text(), QStringLiteral("ERROR   (テキスト, ﾚｺｰﾄﾞ全体)"));
    Item<QRadioButton>(dlg, IDC_RULE_WHOLE)->click();
    EXPECT_TRUE(dlg.Rules()[1].wholeLine && !dlg.Rules()[1].wholeRecord);

    // The rule added last, ERROR in row 1, is the selected one. The selection moves with it to row
    // 0, so the controls go on showing the same rule.
    Click(dlg, IDC_RULE_UP);
    EXPECT_EQ(Texts(dlg.Rules()), (QStringList{"ERROR", "timeout"}));
    EXPECT_EQ(dlg.List()->currentRow(), 0);
    EXPECT_EQ(Item<QLineEdit>(dlg, IDC_RULE_TEXT)->text(), QStringLiteral("ERROR"));
    Click(dlg, IDC_RULE_UP);  // already first
    Click(dlg, IDC_RULE_DOWN);
    EXPECT_EQ(Texts(dlg.Rules()), (QStringList{"timeout", "ERROR"}));
    // The selected rule's controls follow the selection.
    dlg.List()->setCurrentRow(0);
    EXPECT_EQ(Item<QComboBox>(dlg, IDC_RULE_MODE)->currentIndex(), 2);
    EXPECT_TRUE(Item<QRadioButton>(dlg, IDC_RULE_MATCHES)->isChecked());
    // Removes "timeout" from row 0; ERROR moves up into that row and is selected.
    Click(dlg, IDC_RULE_REMOVE);
    EXPECT_EQ(Texts(dlg.Rules()), QStringList{"ERROR"});
    EXPECT_EQ(dlg.List()->currentRow(), 0);

    // The log levels' set comes once, after the rules there are.
    Click(dlg, IDC_RULE_LOG_LEVELS);
    Click(dlg, IDC_RULE_LOG_LEVELS);
    // Built from LogLevelRules() itself, so the test holds when that set changes. The second click
    // must add nothing, and the selection stays on the first rule of the set, row 1 after ERROR.
    ColourRules want{dlg.Rules()[0]};
    for (const ColourRule& r : LogLevelRules())
        want.push_back(r);
    EXPECT_EQ(dlg.Rules(), want);
    EXPECT_EQ(dlg.List()->currentRow(), 1);
}

TEST_F(RulesDialog, ARuleThatDoesNotCompileShowsTheFiltersMessageAndIsNotTaken)
{
    CRulesDlg dlg({}, nullptr);
    dlg.Create();
    Click(dlg, IDC_RULE_ADD);
    Click(dlg, IDOK);  // a rule without a text
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(State(dlg), QStringLiteral("文字列を入力してください"));

    // Under this mode the unclosed bracket of "[abc" is an error.
    Item<QComboBox>(dlg, IDC_RULE_MODE)->setCurrentIndex(1);
    Type(dlg, QStringLiteral("[abc"));
    std::string message;
    // The expected wording comes from the same check the dialog must agree with, so no message is
    // spelled out here. The check for a non-empty state below keeps two empty strings from passing
    // as equal.
    ASSERT_FALSE(CRuleSet::Check(dlg.Rules()[0], Encoding::Cp932, &message));
    EXPECT_EQ(State(dlg), QString::fromStdString(message));
    EXPECT_FALSE(State(dlg).isEmpty());
    Click(dlg, IDC_RULE_ADD);
    Type(dlg, QStringLiteral("fine"));
    EXPECT_TRUE(State(dlg).isEmpty());
    // The selected rule, "fine", is valid, but OK looks at the others too: it stays open and
    // selects row 0, where the bad one is.
    Click(dlg, IDOK);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.List()->currentRow(), 0);  // the rule at fault is shown
    EXPECT_EQ(State(dlg), QString::fromStdString(message));

    // OK moved the selection to row 0, so this text repairs the faulty rule and not "fine".
    Type(dlg, QStringLiteral("[abc]"));
    EXPECT_TRUE(State(dlg).isEmpty());
    Click(dlg, IDOK);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), IDOK);
}

TEST_F(RulesDialog, ColoursComeFromTheColourChooser)
{
    CRulesDlg dlg({ColourRule{QStringLiteral("x")}}, nullptr);
    dlg.Create();
    for (auto [id, colour] : {std::pair{IDC_RULE_FORE, QColor(10, 20, 30)}, std::pair{IDC_RULE_BACK, QColor(200, 210, 220)}})
        WhileModal<QColorDialog>(
            [colour](QColorDialog* chooser) {
                chooser->setCurrentColor(colour);
                chooser->accept();
            },
            [&] { Click(dlg, id); });
    // Checked after both choosers have run, so a background choice that overwrote the text colour
    // would show.
    EXPECT_EQ(dlg.Rules()[0].fore, QColor(10, 20, 30));
    EXPECT_EQ(dlg.Rules()[0].back, QColor(200, 210, 220));
    EXPECT_EQ(dlg.List()->item(0)->foreground().color(), QColor(10, 20, 30));
    // A chooser cancelled changes nothing.
    WhileModal<QColorDialog>([](QColorDialog* chooser) { chooser->reject(); }, [&] { Click(dlg, IDC_RULE_BACK); });
    EXPECT_EQ(dlg.Rules()[0].back, QColor(200, 210, 220));
}

TEST_F(RulesDialog, ATryCountsTheLinesTheRuleMatchesInTheOpenFile)
{
    std::string text;
    // i % 100 == 7 holds for 7, 107, ... 907, ten of the 1000 lines. The rule's "error" finds them
    // only because its matchCase is false.
    for (int i = 0; i < 1000; ++i)
        text += i % 100 == 7 ? "x ERROR y\r\n" : "x fine y\r\n";
    Open(text, 10);
    CRulesDlg dlg({ColourRule{QStringLiteral("error"), FilterMode::Plain, false}}, m_doc.get());
    dlg.Create();
    Click(dlg, IDC_RULE_TRY);
    // The count arrives some time after the click, hence the wait.
    ASSERT_TRUE(WaitUntil([&] { return State(dlg).startsWith(QStringLiteral("一致する行")); })) << State(dlg).toStdString();
    // Lines are numbered from 0, as i is; the first five are listed and dots stand for the other
    // five.
    EXPECT_EQ(State(dlg), QStringLiteral("一致する行: 10 行\n最初の行: 7, 107, 207, 307, 407 ..."));
    // Editing the rule puts the count away.
    Type(dlg, QStringLiteral("fine"));
    EXPECT_TRUE(State(dlg).isEmpty());
}

TEST_F(RulesDialog, OKAppliesTheRulesToTheViewAndTheSettingsAndCancelForgetsThem)
{
    Open("first\r\nan ERROR here\r\n", 5);
    // The store is shared by the whole process, so rules left in it would colour the rows before
    // the dialog opens.
    CRuleStore::Instance().Save({});
    // A pixel just inside the top left corner of row 1, the line with ERROR, where the row's
    // background shows.
    auto errorBack = [&] { return Pixel(ColumnX(0) + 1, m_h + 1); };
    const QColor errorColour = LogLevelRules()[0].back;
    ASSERT_EQ(errorBack(), Window());

    // The command's dialog gets the log levels' rules and closes with button.
    auto addLogLevelsAndClose = [&](int button) {
        WhileModal<CRulesDlg>(
            [button](CRulesDlg* dlg) {
                qobject_cast<QPushButton*>(dlg->GetDlgItem(IDC_RULE_LOG_LEVELS))->click();
                qobject_cast<QPushButton*>(dlg->GetDlgItem(button))->click();
            },
            [&] { m_view->OnCmdMsg(ID_VIEW_HIGHLIGHT, nullptr); });
    };
    // Cancel goes first, while the store is still empty; after OK the same rules would be there
    // anyway and prove nothing.
    addLogLevelsAndClose(IDCANCEL);
    EXPECT_TRUE(CRuleStore::Instance().Rules().empty());
    EXPECT_EQ(errorBack(), Window());
    addLogLevelsAndClose(IDOK);
    EXPECT_EQ(CRuleStore::Instance().Rules(), LogLevelRules());
    // Read back from the settings, since the store's own copy does not show that they were
    // written.
    EXPECT_EQ(DecodeColourRules(GetProfileString(Settings::HighlightRules)), LogLevelRules());
    EXPECT_EQ(errorBack(), errorColour);
    EXPECT_EQ(Pixel(ColumnX(0) + 1, 1), Window());
}
