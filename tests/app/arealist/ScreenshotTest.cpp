// The picture mode of the program (KESTRO_SCREENSHOT): it renders the area window and ends, and
// it never waits for an answer that nobody can give.
#include <QProcess>
#include <QProcessEnvironment>

#include "AppTestUtil.h"

using namespace apptest;

namespace {

#ifdef KESTRO_BIN

struct TScreenshotCase {
    const char* Name;
    bool Configured;  // the profile was saved by the Preferences dialog once
    const char* Argument;
    int ExitCode;
    const char* ErrorText;  // a part of what the program writes to standard error
};
void PrintTo(const TScreenshotCase& row, std::ostream* os)
{
    *os << row.Name;
}

class Screenshot : public ::testing::TestWithParam<TScreenshotCase> {};

TEST_P(Screenshot, RendersOrEndsWithoutWaitingForADialog)
{
    const TScreenshotCase& c = GetParam();
    TTestHome home;
    if (!c.Configured)
        home.Configure([](TConfiguration& cfg) { cfg.SetText(settings::Version, ""); });
    const QString picture = QString::fromStdString(home.Path + "area-window.png");
    QProcess kestro;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KESTRO_HOME", QString::fromStdString(home.Path));
    env.insert("KESTRO_SCREENSHOT", picture);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    kestro.setProcessEnvironment(env);
    QStringList args;
    if (*c.Argument) args << c.Argument;
    kestro.start(KESTRO_BIN, args);
    ASSERT_TRUE(kestro.waitForFinished(15000)) << "the program waits";
    EXPECT_EQ(kestro.exitCode(), c.ExitCode);
    EXPECT_EQ(ftn::FileExists(picture.toStdString()), c.ExitCode == 0);
    const QString errors = QString::fromLocal8Bit(kestro.readAllStandardError());
    EXPECT_TRUE(errors.contains(c.ErrorText)) << errors.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Starts, Screenshot,
                         ::testing::Values(TScreenshotCase{"ConfiguredProfile", true, "", 0, ""},
                                           TScreenshotCase{"NeverConfigured", false, "", 1,
                                                           "(FormProp)"},
                                           TScreenshotCase{"DashI", true, "-i", 1, "(FormProp)"}),
                         [](const auto& info) { return std::string(info.param.Name); });

#endif

}  // namespace
