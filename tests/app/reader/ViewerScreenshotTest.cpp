// The picture mode with KESTRO_SCREENSHOT_AREA: the program opens the named area and renders its
// reader window, or ends with status 1 when the list has no such area.
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>

#include "ReaderTestUtil.h"

using namespace readertest;

namespace {

#ifdef KESTRO_BIN

int RunScreenshot(TReaderHome& home, const QString& area, const QString& picture, QString& errors)
{
    WriteText(home.Home.Path + "mail/AREAS.BBS", "");
    home.Start();  // writes the configuration of the areas added
    home.Home.Session.reset();
    QProcess kestro;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KESTRO_HOME", QString::fromStdString(home.Home.Path));
    env.insert("KESTRO_SCREENSHOT", picture);
    env.insert("KESTRO_SCREENSHOT_AREA", area);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    kestro.setProcessEnvironment(env);
    kestro.start(KESTRO_BIN, {});
    EXPECT_TRUE(kestro.waitForFinished(20000)) << "the program waits";
    errors = QString::fromLocal8Bit(kestro.readAllStandardError());
    return kestro.exitCode();
}

TEST(ViewerScreenshot, RendersTheReaderOfTheNamedArea)
{
    TReaderHome home;
    home.AddArea("FIDO.TEST", ftn::msSquish, Plain(3), 1);
    const QString picture = QString::fromStdString(home.Home.Path + "reader.png");
    QString errors;
    EXPECT_EQ(RunScreenshot(home, "fido.test", picture, errors), 0) << errors.toStdString();
    const QImage image(picture);
    ASSERT_FALSE(image.isNull());
    // The reader's default size, not the area window's.
    EXPECT_EQ(image.size(), QSize(680, 520));
}

TEST(ViewerScreenshot, UnknownAreaEndsWithStatusOne)
{
    TReaderHome home;
    home.AddArea("FIDO.TEST", ftn::msSquish, Plain(1));
    const QString picture = QString::fromStdString(home.Home.Path + "reader.png");
    QString errors;
    EXPECT_EQ(RunScreenshot(home, "NO.SUCH.AREA", picture, errors), 1);
    EXPECT_TRUE(errors.contains("KESTRO_SCREENSHOT_AREA: no area NO.SUCH.AREA"))
        << errors.toStdString();
    EXPECT_FALSE(ftn::FileExists(picture.toStdString()));
}

#endif

}  // namespace
