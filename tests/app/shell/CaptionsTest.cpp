// Window captions are exactly the program's own, and small dialogs have a dialog's frame.
#include <QApplication>

#include "AboutBox.h"
#include "AppTestUtil.h"
#include "AreaDef.h"
#include "InputBox.h"
#include "Prop.h"
#include "UnitAttr.h"
#include "UnitCProf.h"
#include "UnitLogOn.h"

using namespace apptest;

namespace {

TEST(Captions, NoApplicationNameIsAppendedToTheCaptions)
{
    // The platform appends a display name to every caption once one is set; the application
    // sets none, so the display name follows the application name.
    const QString before = QCoreApplication::applicationName();
    InitApplication();
    QCoreApplication::setApplicationName(QStringLiteral("probe"));
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), "probe");
    QCoreApplication::setApplicationName(before);
}

TEST(Captions, EachWindowHasItsOwnCaptionAndSmallDialogsNoMinimiseOrMaximise)
{
    TTestHome home;
    auto form = home.Start({}, false);
    ASSERT_FALSE(form->StartAborted);
    EXPECT_EQ(form->windowTitle(), "Orvellan FTN Message Editor");

    TFormCreateProfile create(form->Session, form.get());
    TFormLogOn logOn(form->Session, form.get());
    TInputForm input(form.get());
    TFormAreaDef areaDef(form.get());
    TFormAbout about(form.get());
    TFormAttr attr(form.get());
    const struct {
        QWidget* window;
        const char* caption;
    } small[] = {{&create, "Create new profile"}, {&logOn, "LogOn"},        {&input, "Enter Data"},
                 {&areaDef, "Area definition"},   {&about, "About Kestro"}, {&attr, "Attributes"}};
    for (const auto& row : small) {
        EXPECT_EQ(row.window->windowTitle(), row.caption);
        const Qt::WindowFlags flags = row.window->windowFlags();
        EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint) << row.caption;
        EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint) << row.caption;
        EXPECT_FALSE(flags & Qt::WindowContextHelpButtonHint) << row.caption;
        EXPECT_TRUE(flags & Qt::WindowCloseButtonHint) << row.caption;
    }
    TFormProp prop(form->Session, form.get());
    EXPECT_EQ(prop.windowTitle(), "Preferences");
}

}  // namespace
