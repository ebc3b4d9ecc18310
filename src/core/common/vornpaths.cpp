#include "vornpaths.h"

#include <QFileInfo>
#include <QStringList>

#include <functional>

#include "vornprocess.h"

namespace {

// The first directory of the search order in which the name exists. The
// later ones are taken only when needed, and a directory named twice is
// looked in twice: a second stat costs far less than telling two names of one
// directory apart (QDir's == resolves both paths link by link).
bool findInSearchOrder(const QString& name, const QDir& dir, QDir* found, QFileInfo* info)
{
    if (name.isEmpty())
        return false;
    const std::function<QDir()> searchOrder[] = {
        [&dir] { return dir; },
        [] { return QDir::current(); },
        [] { return VornProcess::programDir(); },
        [] { return VornProcess::installRoot(); },
    };
    for (const std::function<QDir()>& next : searchOrder) {
        const QDir candidate(next().absolutePath());
        const QFileInfo fileInfo(candidate, name);
        if (fileInfo.exists()) {
            *found = candidate;
            *info = fileInfo;
            return true;
        }
    }
    return false;
}

}  // namespace

QString absolutePathInDir(const QString& name, const QDir& dir)
{
    QDir found;
    QFileInfo info;
    return findInSearchOrder(name, dir, &found, &info) ? QDir::cleanPath(info.absoluteFilePath()) : QString();
}

QString relativePathInDir(const QString& name, const QDir& dir)
{
    QDir found;
    QFileInfo info;
    return findInSearchOrder(name, dir, &found, &info) ? found.relativeFilePath(name) : QString();
}

QString relativeDirPath(const QDir& dir, const QDir& base)
{
    return QDir::cleanPath(base.relativeFilePath(dir.absolutePath()));
}

QString directorySeparator()
{
    return QString(QDir::separator());
}

QString currentDirPath()
{
    return QDir::currentPath();
}

QString homeDirPath()
{
    return QDir::homePath();
}

QString rootDirPath()
{
    return QDir::rootPath();
}

QString tempDirPath()
{
    return QDir::tempPath();
}

QString freeTempFileName(const std::function<QString()>& baseName)
{
    QString path;
    do {
        path = tempDirPath() + QLatin1Char('/') + baseName();
    } while (QFileInfo::exists(path));
    return path;
}
