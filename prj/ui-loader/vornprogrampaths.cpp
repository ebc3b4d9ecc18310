/*
 * Remembers the program's folder in one static string, resolves relative names against it, extends
 * Qt's library search paths and installs translators. The folder has to be stored before
 * absolutePath gets a relative name, or the result would start at the root. addLibraryPaths also
 * needs the working folder set by enterApplicationDir, because it tests its candidates by relative
 * name.
 */
#include "vornprogrampaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "vornversion.h"

namespace {

QString& storedDir()
{
    static QString dir;
    return dir;
}

} // namespace

void VornProgramPaths::enterApplicationDir()
{
    storedDir() = QCoreApplication::applicationDirPath();
    QDir::setCurrent(storedDir());
}

void VornProgramPaths::followApplicationDir()
{
    if (storedDir() != QCoreApplication::applicationDirPath())
        storedDir() = QCoreApplication::applicationDirPath();
}

QString VornProgramPaths::applicationDir()
{
    return storedDir();
}

QString VornProgramPaths::absolutePath(const QString& name)
{
    // With /opt/app/bin stored, "a.ui" becomes /opt/app/bin/a.ui, while "C:/a.ui" is kept because
    // its second character is a colon.
    const bool absolute = name.startsWith(QLatin1Char('/')) || (name.size() > 1 && name.at(1) == QLatin1Char(':'));
    return QFileInfo(absolute ? name : storedDir() + QLatin1Char('/') + name).absoluteFilePath();
}

QString VornProgramPaths::pluginFolder()
{
    return QStringLiteral("../" VORN_PLUGIN_SUBDIR);
}

void VornProgramPaths::addLibraryPaths()
{
    QStringList paths = QCoreApplication::libraryPaths();
    paths.append(absolutePath(pluginFolder()));
    for (const char* folder : {"../lib64", "../lib.x64", "../lib.amd64", "./lib64", "./lib.x64", "./lib.amd64"}) {
        const QString name = QString::fromLatin1(folder);
        if (QFileInfo(name).isDir())
            paths.append(absolutePath(name));
    }
    for (const QString& path : paths) {
        // The list is read again on each pass, so a path added a moment ago is not added twice.
        if (!QCoreApplication::libraryPaths().contains(path))
            QCoreApplication::addLibraryPath(path);
    }
}

void VornProgramPaths::installTranslator(QObject* parent, const QString& base, const QString& locale)
{
    auto* translator = new QTranslator(parent);
    // An empty locale means the system's: "qt" under ru_RU gives "qt_ru_RU", and load also tries
    // shorter names such as "qt_ru".
    const QString name = base + QLatin1Char('_') + (locale.isEmpty() ? QLocale::system().name() : locale);
    translator->load(name, QLibraryInfo::location(QLibraryInfo::TranslationsPath));
    QCoreApplication::installTranslator(translator);
}
