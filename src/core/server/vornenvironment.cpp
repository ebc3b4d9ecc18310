/*
 * Changes the environment and search paths of the process, finds it a usable temporary folder and
 * resolves paths for the rest of the program. The methods that change variables go through
 * setVariable(), which logs a failure, while they log the success themselves. The environment
 * belongs to the whole process and is inherited by programs started from it. setenv() is not
 * thread-safe, so these changes belong before other threads read the environment.
 */
#include "vornenvironment.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <QDir>
#include <QFileInfo>

#include "vorn_sslcrypt.h"
#include "vornlog.h"
#include "vornpaths.h"
#include "vornprocess.h"
#include "vornversion.h"

namespace {

// Both lists are prepended entry by entry, so the last folder that exists is searched before the
// earlier ones.
const char* const kPhpDirs[] = {"../php5", "../php"};
const char* const kLibraryDirs[] = {"../" VORN_PLUGIN_SUBDIR, "../lib64", "/lib64", "/usr/lib64",
                                    "/usr/local/lib64"};

QString envText(const char* word, const QString& name, const QString& value)
{
    return VornEnvironment::tr("%1 переменная %2 (%3)").arg(VornEnvironment::tr(word), name, value);
}

// To be called right after the failure, before another call overwrites errno.
QString lastErrorText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Logs the failure; the success is logged by the caller, at its own level.
bool setVariable(const QString& name, const QString& value)
{
    // The 1 makes setenv() replace a value already there.
    if (::setenv(name.toLocal8Bit().constData(), value.toLocal8Bit().constData(), 1) == 0)
        return true;
    VLOG_NS(envText("не установлена", name, lastErrorText()), LogError);
    return false;
}

// Without a folder, paths follow the current working directory, and so change with
// changeWorkDir().
QDir baseDir(const QString& fromDir)
{
    return fromDir.isEmpty() ? QDir::current() : QDir(fromDir);
}

QString existingDir(const char* dir)
{
    const QString found = VornEnvironment::absolutePath(QLatin1String(dir));
    return !found.isEmpty() && QFileInfo(found).isDir() ? found : QString();
}

} // namespace

QString VornEnvironment::get(const QString& name)
{
    const char* value = std::getenv(name.toLocal8Bit().constData());
    // An unset variable and an empty one look the same to the caller.
    return value ? QString::fromUtf8(value) : QString();
}

bool VornEnvironment::set(const QString& name, const QString& value)
{
    // An empty value leaves the variable defined but empty; it is not removed from the
    // environment.
    if (!setVariable(name, value))
        return false;
    VLOG_NS(value.isEmpty() ? envText("сброшена", name, QStringLiteral("''")) : envText("установлена", name, value), LogDump);
    return true;
}

bool VornEnvironment::prepend(const QString& name, const QString& path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return false;
    const QString current = get(name);
    const QChar separator = current.contains(QLatin1Char(';')) ? QLatin1Char(';') : QLatin1Char(':');
    // Splitting an empty text would give one empty entry, which search paths commonly take for the
    // current folder.
    QStringList parts = current.isEmpty() ? QStringList() : current.split(separator);
    parts.prepend(path);
    // Keeps the first of equal entries, so a path already listed moves to the front: "/b" before
    // "/a:/b" gives "/b:/a".
    parts.removeDuplicates();
    const QString joined = parts.join(separator);
    if (!setVariable(name, joined))
        return false;
    VLOG_NS(envText("установлена", name, joined), LogDump);
    return true;
}

void VornEnvironment::extendSearchPaths()
{
    const QString current = get(QStringLiteral("PATH"));
    QStringList path = current.isEmpty() ? QStringList() : current.split(QLatin1Char(':'));
    path.removeDuplicates();
    for (const char* dir : kPhpDirs) {
        const QString found = existingDir(dir);
        if (!found.isEmpty())
            path.prepend(found);
    }
    // After the PHP folders, so that it ends up before them: "/bin" becomes program folder,
    // ../php, ../php5, "/bin", as far as the folders exist.
    path.prepend(VornProcess::programDirPath());
    // The loader reads LD_LIBRARY_PATH when a program starts, so this serves programs started from
    // here, not the running one.
    for (const char* dir : kLibraryDirs) {
        const QString found = existingDir(dir);
        if (!found.isEmpty())
            prepend(QStringLiteral("LD_LIBRARY_PATH"), found);
    }
    // The folders just prepended may already have been in PATH; their later entries go.
    path.removeDuplicates();
    const QString joined = path.join(QLatin1Char(':'));
    if (setVariable(QStringLiteral("PATH"), joined))
        VLOG_NS(envText("установлена", QStringLiteral("PATH"), joined), LogVerbose);
}

void VornEnvironment::ensureTempDir()
{
    const QString system = QDir::tempPath();
    // A missing system folder is created if possible; only one that cannot be made or written to
    // leads to the fallback.
    if (!system.isEmpty() && (QFileInfo(system).isDir() || QDir().mkpath(system)) && QFileInfo(system).isWritable())
        return;
    // Beside logs and etc, where the installation keeps its own folders.
    const QString fallback = QDir::cleanPath(VornProcess::installRoot().absoluteFilePath(QStringLiteral("temp")));
    QDir().mkpath(fallback);
    set(QStringLiteral("TMP"), fallback);
    set(QStringLiteral("TEMP"), fallback);
    // QDir::tempPath() reads TMPDIR on this system; without it the pid file
    // and temporary files would still go to the unusable folder.
    set(QStringLiteral("TMPDIR"), fallback);
}

QString VornEnvironment::absolutePath(const QString& path, const QString& fromDir)
{
    return absolutePathInDir(path, baseDir(fromDir));
}

QString VornEnvironment::relativePath(const QString& path, const QString& fromDir)
{
    return relativePathInDir(path, baseDir(fromDir));
}

QString VornEnvironment::absoluteDir(const QString& path)
{
    // Relative paths start at the program's folder. With that at /opt/v, an existing folder "etc"
    // gives /opt/v/etc, and so does the file "etc/a.ini".
    const QFileInfo info(VornProcess::programDir(), path);
    return info.isDir() ? info.absoluteFilePath() : info.absolutePath();
}

bool VornEnvironment::fileExists(const QString& name)
{
    const QString path = absolutePath(name);
    return !path.isEmpty() && QFileInfo::exists(path);
}

bool VornEnvironment::changeWorkDir(QObject* owner, const QString& dirName)
{
    // An empty name means back to the program's own folder.
    if (dirName.isEmpty())
        return QDir::setCurrent(VornProcess::programDirPath());
    const bool changed = QDir::setCurrent(dirName);
    if (!changed)
        VLOG_FROM(owner, __FILE__, __FUNCTION__, tr("ошибка смены рабочей директории"), LogError);
    return changed;
}

void VornEnvironment::addLibraryPath(const QString& path)
{
    const QString found = absolutePath(path);
    if (!found.isEmpty())
        QCoreApplication::addLibraryPath(found);
}

void VornEnvironment::removeLibraryPath(const QString& path)
{
    // Resolved as in addLibraryPath(), since Qt drops only a path equal to one it holds.
    const QString found = absolutePath(path);
    if (!found.isEmpty())
        QCoreApplication::removeLibraryPath(found);
}

QString VornEnvironment::tempFileName(const QString& ext)
{
    // Both "txt" and ".txt" give ".txt"; an empty extension adds no dot.
    const QString suffix = ext.isEmpty() || ext.startsWith(QLatin1Char('.')) ? ext : QLatin1Char('.') + ext;
    // Eight hex digits, padded with zeros: 0x1A2B and "txt" give "vorn_00001a2b.txt". The suffix
    // is captured by reference, so the lambda must not outlive this call.
    return freeTempFileName([&suffix] {
        return QStringLiteral("vorn_%1%2")
            .arg(VORN_SSLCrypt::random_uint32(0xFFFFFFFFU), 8, 16, QLatin1Char('0'))
            .arg(suffix);
    });
}
