// Qt's own dialogs speak Japanese like the rest of the program.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include "platform/toolkittexts.h"
#include "tests/support/gui_env.h"

namespace {

// The box is never shown: setting the standard button already creates it with its text. A new box
// for each call picks up the translation installed by then.
QString ButtonText(QMessageBox::StandardButton which)
{
    QMessageBox box;
    box.setStandardButtons(which);
    return box.button(which)->text();
}

QString LookInLabel()
{
    QFileDialog dialog;
    // Keeps the dialog to Qt's own widgets, whose labels a Qt translation can change.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    return dialog.labelText(QFileDialog::LookIn);
}

// True for an empty text too, so a label that came back empty fails the test.
bool IsAscii(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() > 0x7f)
            return false;
    return true;
}

}  // namespace

TEST(ToolkitTexts, StockButtonsAndTheFileDialogAreJapanese)
{
    GuiApp();
    // Read before the translation is installed, to have a label to compare with.
    const QString englishLookIn = LookInLabel();
    ASSERT_TRUE(InstallToolkitTranslation(GuiApp())) << "qtbase_ja.qm is not installed";

    const struct {
        QMessageBox::StandardButton button;
        const char* text;
    } buttons[] = {
        {QMessageBox::Cancel, "キャンセル"},
        {QMessageBox::Yes, "はい(&Y)"},
        {QMessageBox::No, "いいえ(&N)"},
    };
    for (const auto& b : buttons)
        EXPECT_EQ(ButtonText(b.button).toStdString(), b.text);

    const QString lookIn = LookInLabel();
    EXPECT_NE(lookIn, englishLookIn);
    EXPECT_FALSE(IsAscii(lookIn)) << lookIn.toStdString();
}
