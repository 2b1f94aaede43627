#include "DataDir.h"

#include <QCoreApplication>
#include <QDir>

namespace kestro {

QString DataDir()
{
    QString dir = qEnvironmentVariable("KESTRO_DATA_DIR");
    if (dir.isEmpty()) {
        // Installed: the data folder lies where the install put it relative to the program
        // (share/kestro beside bin/), wherever the tree was installed or moved to. A program
        // run from its build tree takes the source tree's data instead.
        const QString program = QCoreApplication::applicationDirPath();
        const QString installed =
            QDir::cleanPath(program + QStringLiteral("/" KESTRO_INSTALLED_DATA_DIR));
        const QString build = QDir::cleanPath(QStringLiteral(KESTRO_BUILD_DIR));
        const bool fromBuild = program == build || program.startsWith(build + QLatin1Char('/'));
        dir = !fromBuild || QDir(installed).exists() ? installed : QStringLiteral(KESTRO_DATA_DIR);
    }
    if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
    return dir;
}

}  // namespace kestro
