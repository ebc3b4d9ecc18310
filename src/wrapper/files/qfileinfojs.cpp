/*
 * Keeps a path together with its base directory and forms the texts that scripts read from the
 * two. The path is stored first and then goes through resolve(), which asks checkSequential()
 * before it makes anything absolute, so that a device is left as given. The public text methods
 * branch on m_sequential in the same way, which means the flag has to be settled before they are
 * called.
 */
#include "qfileinfojs.h"

#include <QCoreApplication>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

#include "vorntrace.h"

namespace {

QString withSlash(const QString& text)
{
    return text.endsWith(QLatin1Char('/')) ? text : text + QLatin1Char('/');
}

void trace(const char* function, int line, const QString& text)
{
    vornTraceStream(__FILE__, line, function, false).noquote() << text;
}

} // namespace

QFileInfoJs::QFileInfoJs()
    : m_info(QCoreApplication::applicationDirPath())
    , m_baseDir(QDir::currentPath())
{
}

QFileInfoJs::QFileInfoJs(const QString& path)
    : m_info(path)
{
    resolve(QDir(QDir::currentPath()), false, "QFileInfoJs");
}

QFileInfoJs::QFileInfoJs(const QFile& file)
    : m_info(file.fileName())
{
    resolve(QDir(QDir::currentPath()), false, "QFileInfoJs");
}

QFileInfoJs::QFileInfoJs(const QString& dirText, const QString& name)
    : m_info(QDir(dirText), name)
{
    resolve(QDir(dirText), false, "QFileInfoJs");
}

QFileInfoJs::QFileInfoJs(const QDir& dir, const QString& name)
    : m_info(dir, name)
{
    resolve(dir, false, "QFileInfoJs");
}

QFileInfoJs::QFileInfoJs(const QFileInfoJs& other)
    : m_info(other.m_info)
    , m_sequential(other.m_sequential)
    , m_baseDir(other.m_baseDir)
{
    // Copying is more than a member copy: for anything but a device it queries the file system
    // again and may write to the log. Assignment does neither.
    if (!m_sequential)
        resolve(other.m_baseDir, true, "QFileInfoJs");
}

QFileInfoJs::QFileInfoJs(const QFileInfo& info)
    : m_info(info)
{
    // A default QDir stands for the current directory.
    resolve(QDir(), true, "QFileInfoJs");
}

// The path handed on is absolute, so `dir` does not change which file is meant; it serves as the
// base only.
QFileInfoJs::QFileInfoJs(const QDir& dir, const QFileInfo& info)
    : m_info(dir, info.absoluteFilePath())
{
    resolve(dir, true, "QFileInfoJs");
}

QFileInfoJs& QFileInfoJs::operator=(const QFileInfoJs& other) = default;

void QFileInfoJs::setFile(const QDir& dir, const QString& path)
{
    m_info.setFile(dir, path);
    // The base is rebuilt from the absolute path, so it does not move when the current directory
    // changes, and the filters and sorting of `dir` are not carried along.
    resolve(QDir(dir.absolutePath()), false, "setFile");
}

void QFileInfoJs::setBaseDir(const QDir& dir)
{
    if (m_sequential)
        return;
    m_baseDir = QDir(dir.absolutePath());
    m_info.exists();
}

void QFileInfoJs::refresh()
{
    m_info.refresh();
    m_info.exists();
}

bool QFileInfoJs::checkSequential(bool useCache)
{
    if (useCache && m_sequential)
        return true;
    refresh();
    // A regular file, a folder or a path ending in "/" is settled without the system calls below.
    if (m_info.isFile() || m_info.isDir() || m_info.fileName().isEmpty())
        return m_sequential;
    const QByteArray path = QFile::encodeName(m_info.filePath());
    struct stat status;
    // `status` is filled only when stat() succeeds, so the mode tests must stay behind that check.
    // stat() follows links, so a link to a pipe counts as a pipe.
    const bool streamed = ::stat(path.constData(), &status) == 0
        && (S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode));
    m_sequential = streamed && ::access(path.constData(), R_OK) == 0;
    return m_sequential;
}

void QFileInfoJs::resolve(const QDir& base, bool useCache, const char* function)
{
    if (checkSequential(useCache))
        return;
    if (m_info.isRelative())
        m_info.makeAbsolute();
    m_baseDir = base;
    if (m_info.exists())
        return;
    const QString path = filePathOf();
    // QFile::exists() looks at the disk anew and does not use the metadata cached in m_info.
    if (QFile::exists(path)) {
        trace(function, __LINE__, QStringLiteral("1 set ") + path);
        m_info.setFile(path);
    } else {
        const QString inBase = m_baseDir.absoluteFilePath(path);
        if (QFile::exists(inBase)) {
            trace(function, __LINE__, QStringLiteral("2 set ") + inBase);
            m_info.setFile(inBase);
        }
    }
    if (m_info.exists())
        return;
    // A missing path is no failure: it is reported, and the object keeps the absolute path.
    trace(function, __LINE__,
          QStringLiteral("file or dir not exist%1\n  currentPath       : '%2'\n  absoluteFilePath  : '%3'\n"
                         "  filePath          : '%4'\n  path              : '%5'")
              .arg(m_sequential ? QStringLiteral(" (b)") : QString(), currentPathText(), filePathOf(),
                   relativeFilePathText(m_baseDir), relativePathText(m_baseDir)));
}

QString QFileInfoJs::filePathOf() const
{
    if (m_sequential)
        return m_info.fileName();
    // The file "/a/b.txt" stays as it is, the folder "/a" becomes "/a/", and a missing "/a/zz"
    // becomes "/a/zz/" because isFile() is false for it too.
    const QString path = m_info.absoluteFilePath();
    return m_info.isFile() ? path : withSlash(path);
}

QString QFileInfoJs::currentPathText() const
{
    return m_sequential ? QDir::rootPath() : withSlash(m_baseDir.absolutePath());
}

QString QFileInfoJs::absolutePathText() const
{
    return m_sequential ? m_info.absolutePath() : withSlash(m_info.absolutePath());
}

// Texts that climb with "..", start with "./" or name a dot file get no
// "./" in front.
QString QFileInfoJs::relativeText(const QDir& dir, const QString& target, bool directory) const
{
    // Seen from "/a/x", the folder "/a" gives ".." and ends as "../"; seen from "/a", the file
    // "/a/b.txt" gives "./b.txt". The directory itself may come back empty or as ".", and both
    // become "./".
    const QString relative = dir.relativeFilePath(target);
    if (relative.isEmpty() || relative == QLatin1String("."))
        return QStringLiteral("./");
    QString text = relative.startsWith(QLatin1Char('.')) ? relative : QStringLiteral("./") + relative;
    if (directory)
        text = withSlash(text);
    return text;
}

QString QFileInfoJs::relativePathText(const QDir& dir) const
{
    if (m_sequential)
        return currentPathText();
    return relativeText(dir, absolutePathText(), true);
}

QString QFileInfoJs::relativeFilePathText(const QDir& dir) const
{
    if (m_sequential)
        return currentPathText();
    return relativeText(dir, filePathOf(), m_info.isDir());
}
