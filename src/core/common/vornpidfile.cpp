/*
 * Writes the process id to a temporary file that is renamed into place, and deletes the pid file
 * only after comparing its content with the same id text.
 */
#include "vornpidfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

namespace {

bool writeAll(int fd, const QByteArray& bytes)
{
    qint64 done = 0;
    // write may take only part of the bytes, so the rest is offered again.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

bool isOwnFile(const QString& path)
{
    struct stat info;
    // lstat looks at the link itself, so a symlink is refused whatever it points to.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.readAll() == VornPidFile::content();
}

} // namespace

QByteArray VornPidFile::content()
{
    return QByteArray::number(qint64(::getpid()));
}

bool VornPidFile::write(const QString& path)
{
    QByteArray temp = QFile::encodeName(path + QStringLiteral(".XXXXXX"));
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return false;
    // mkstemp makes the file readable by its owner alone; the mode is widened before the rename
    // makes it visible under its final name.
    const bool written = writeAll(fd, content()) && ::fchmod(fd, 0644) == 0;
    // Closed even after a failed write; an error reported only at closing also prevents the
    // rename.
    const bool closed = ::close(fd) == 0;
    if (written && closed && ::rename(temp.constData(), QFile::encodeName(path).constData()) == 0)
        return true;
    ::unlink(temp.constData());
    return false;
}

bool VornPidFile::removeOwn(const QString& path)
{
    return isOwnFile(path) && QFile::remove(path);
}
