#include "vornpaths.h"

#include <QFileInfo>
#include <QStringList>

#include "vornprocess.h"

namespace {

QStringList searchDirs(const QDir& dir)
{
    QStringList dirs{dir.absolutePath()};
    for (const QDir& other : {QDir::current(), VornProcess::programDir(), VornProcess::installRoot()}) {
        if (other != dir)
            dirs << other.absolutePath();
    }
    return dirs;
}

// The first directory of the search order in which the name exists.
bool findInSearchOrder(const QString& name, const QDir& dir, QDir* found, QFileInfo* info)
{
    if (name.isEmpty())
        return false;
    for (const QString& path : searchDirs(dir)) {
        const QDir candidate(path);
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
