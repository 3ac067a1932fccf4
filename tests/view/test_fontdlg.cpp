/*
 * Builds the font dialog on faces of fixed and proportional pitch and checks that its description
 * label names the matching one, so the proportional twin of a fixed face is told apart.
 */
#include <gtest/gtest.h>

#include <QFont>
#include <QLabel>

#include "view/fontdlgx.h"
#include "tests/support/gui_env.h"

// The description tells the face's real pitch.
TEST(FontDialog, DescriptionFollowsThePitchOfTheFace)
{
    GuiApp();
    struct Case {
        const char* face;
        const char* pitch;
    } cases[] = {
        {"DejaVu Sans Mono", "固定ピッチ"},
        {"DejaVu Sans", "プロポーショナル"},
        {"IPAGothic", "固定ピッチ"},
        {"IPAPGothic", "プロポーショナル"},
    };
    for (const Case& c : cases) {
        QFont font(QString::fromUtf8(c.face));
        CFontDialogX dlg(&font, 110);
        dlg.Create();
        // Had the dialog settled on another face, the label would describe that one's pitch, so
        // the case stops here.
        ASSERT_EQ(dlg.GetFaceName().toStdString(), c.face);
        auto* description = dlg.findChild<QLabel*>("1093");
        ASSERT_TRUE(description) << c.face;
        EXPECT_TRUE(description->text().contains(QString::fromUtf8(c.pitch))) << c.face << ": "
                                                                              << description->text().toStdString();
    }
}
