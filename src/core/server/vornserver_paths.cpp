/*
 * Resolves paths and edits the process environment for the server. An empty base directory means
 * the current working directory, so results shift after changeWorkDir, while getAbsDir starts from
 * the program directory. Environment writes share one helper, and setAppPath combines it with
 * envAppend to put program and library directories at the front of the search paths.
 */
#include "vornserver.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <QCoreApplication>
#include <QFileInfo>

#include "vornlog.h"
#include "vornpaths.h"
#include "vornprocess.h"
#include "vornversion.h"

namespace {

const char* const kPhpDirs[] = {"../php5", "../php"};
const char* const kLibraryDirs[] = {"../" VORN_PLUGIN_SUBDIR, "../lib64", "/lib64", "/usr/lib64",
                                    "/usr/local/lib64"};

QString envText(const char* word, const QString& name, const QString& value)
{
    // A single arg call fills all three places in one pass, so a value that itself contains "%1"
    // is printed unchanged.
    return VornServer::tr("%1 переменная %2 (%3)").arg(VornServer::tr(word), name, value);
}

// Reads errno, so call it directly after the failing call, before another library call overwrites
// it.
QString lastErrorText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool setEnvironment(const QString& name, const QString& value)
{
    return ::setenv(name.toLocal8Bit().constData(), value.toLocal8Bit().constData(), 1) == 0;
}

QDir baseDir(const QString& fromDir)
{
    return fromDir.isEmpty() ? QDir::current() : QDir(fromDir);
}

} // namespace

QString VornServer::getAbsPath(const QString& path, const QString& fromDir)
{
    return absolutePathInDir(path, baseDir(fromDir));
}

QString VornServer::getRelPath(const QString& path, const QString& fromDir)
{
    return relativePathInDir(path, baseDir(fromDir));
}

// A path that is not an existing directory yields its parent: "logs/run.txt" gives the logs
// directory, and so does a missing "logs/new".
QString VornServer::getAbsDir(const QString& path)
{
    const QFileInfo info(VornProcess::programDir(), path);
    return info.isDir() ? info.absoluteFilePath() : info.absolutePath();
}

bool VornServer::existFile(const QString& fileName)
{
    const QString path = getAbsPath(fileName, QString());
    return !path.isEmpty() && QFileInfo::exists(path);
}

QString VornServer::separator()
{
    return QString(QDir::separator());
}

QString VornServer::currentPath()
{
    return QDir::currentPath();
}

QString VornServer::homePath()
{
    return QDir::homePath();
}

QString VornServer::rootPath()
{
    return QDir::rootPath();
}

QString VornServer::tempPath()
{
    return QDir::tempPath();
}

bool VornServer::changeWorkDir(const QString& dirName)
{
    if (dirName.isEmpty())
        return QDir::setCurrent(VornProcess::programDirPath());
    const bool ok = QDir::setCurrent(dirName);
    if (!ok)
        VLOG(tr("ошибка смены рабочей директории"), 0);
    return ok;
}

QStringList VornServer::libraryPaths()
{
    return QCoreApplication::libraryPaths();
}

void VornServer::addLibraryPath(const QString& path)
{
    const QString found = getAbsPath(path, QString());
    if (!found.isEmpty())
        QCoreApplication::addLibraryPath(found);
}

// Resolves the path as addLibraryPath does, so a relative path names the same directory while the
// working directory is unchanged.
void VornServer::removeLibraryPath(const QString& path)
{
    const QString found = getAbsPath(path, QString());
    if (!found.isEmpty())
        QCoreApplication::removeLibraryPath(found);
}

QString VornServer::envGet(const QString& envName)
{
    const char* value = std::getenv(envName.toLocal8Bit().constData());
    return value ? QString::fromUtf8(value) : QString();
}

// An empty value leaves the variable defined but empty; it is not removed.
bool VornServer::envSet(const QString& envName, const QString& value)
{
    if (!setEnvironment(envName, value)) {
        VLOG_NS(envText("не установлена", envName, lastErrorText()), 0);
        return false;
    }
    if (logThreshold() > 5) {
        VLOG_NS(value.isEmpty() ? envText("сброшена", envName, QStringLiteral("''"))
                                : envText("установлена", envName, value),
                1);
    }
    return true;
}

// Puts value first, and an entry already in the list moves there: "/a:/b" with "/b" becomes
// "/b:/a". An empty or nonexistent path returns false with no change and no log message.
bool VornServer::envAppend(const QString& envName, const QString& value)
{
    if (value.isEmpty() || !QFileInfo::exists(value))
        return false;
    const QString current = envGet(envName);
    const QChar separator = current.contains(QLatin1Char(';')) ? QLatin1Char(';') : QLatin1Char(':');
    // Splitting an empty string would give one empty entry, which the loader reads in
    // LD_LIBRARY_PATH as the current directory.
    QStringList parts = current.isEmpty() ? QStringList() : current.split(separator);
    parts.prepend(value);
    parts.removeDuplicates();
    const QString joined = parts.join(separator);
    if (!setEnvironment(envName, joined)) {
        VLOG_NS(envText("не установлена", envName, lastErrorText()), 0);
        return false;
    }
    if (logThreshold() > 5)
        VLOG_NS(envText("установлена", envName, joined), 1);
    return true;
}

void VornServer::setAppPath()
{
    const QString current = envGet(QStringLiteral("PATH"));
    QStringList path = current.isEmpty() ? QStringList() : current.split(QLatin1Char(':'));
    path.removeDuplicates();
    // Each directory found goes to the front, so the final order is program directory, ../php,
    // ../php5, then the old PATH.
    for (const char* dir : kPhpDirs) {
        const QString found = getAbsPath(QLatin1String(dir), QString());
        if (!found.isEmpty() && QFileInfo(found).isDir())
            path.prepend(found);
    }
    path.prepend(VornProcess::programDirPath());
    // envAppend also inserts at the front, so the last existing directory of this array is
    // searched first.
    for (const char* dir : kLibraryDirs) {
        const QString found = getAbsPath(QLatin1String(dir), QString());
        if (!found.isEmpty() && QFileInfo(found).isDir())
            envAppend(QStringLiteral("LD_LIBRARY_PATH"), found);
    }
    // Keeps the first copy of each entry, so the directories just put in front win over their old
    // places and repeated calls do not lengthen PATH.
    path.removeDuplicates();
    const QString joined = path.join(QLatin1Char(':'));
    if (!setEnvironment(QStringLiteral("PATH"), joined)) {
        VLOG_NS(envText("не установлена", QStringLiteral("PATH"), lastErrorText()), 0);
        return;
    }
    if (logThreshold() > 4)
        VLOG_NS(envText("установлена", QStringLiteral("PATH"), joined), 1);
}
