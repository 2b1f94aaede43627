/*
 * Finds icons by name, in the desktop theme and among the SVG drawings compiled into the program.
 * ShippedPath is the one place that maps a name to its drawing.
 */
#include "Icons.h"

#include <QDir>
#include <QFile>

namespace kestro {

namespace {

QString ShippedPath(const QString& name)
{
    return QStringLiteral(":/icons/") + name + QStringLiteral(".svg");
}

}  // namespace

QIcon ToolIcon(const char* freedesktopName)
{
    const QString name = QString::fromLatin1(freedesktopName);
    const QString shipped = ShippedPath(name);
    // A missing drawing is only logged; the theme may still have the icon, otherwise the result is
    // a null icon.
    if (!QFile::exists(shipped)) {
        qWarning("kestro: no shipped icon for \"%s\"", freedesktopName);
        return QIcon::fromTheme(name);
    }
    return QIcon::fromTheme(name, QIcon(shipped));
}

QIcon ProgramIcon()
{
    return QIcon(QStringLiteral(":/kestro/org.kestro.Kestro.svg"));
}

bool HasShippedIcon(const char* freedesktopName)
{
    return QFile::exists(ShippedPath(QString::fromLatin1(freedesktopName)));
}

QStringList ShippedIconNames()
{
    QStringList names;
    const QStringList files =
        QDir(QStringLiteral(":/icons")).entryList({QStringLiteral("*.svg")}, QDir::Files);
    // Undoes ShippedPath by cutting the four characters of ".svg": "go-up.svg" gives "go-up".
    for (const QString& file : files) names << file.chopped(4);
    names.sort();
    return names;
}

}  // namespace kestro
