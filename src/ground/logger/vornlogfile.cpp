/*
 * Appends log bytes through a descriptor kept open between calls, and reopens it when the path no
 * longer leads to the same device and inode.
 */
#include "vornlogfile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

VornLogFile::~VornLogFile()
{
    close();
}

VornLogFile::Result VornLogFile::append(const QString& path, const QByteArray& bytes, double sizeLimit)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    const bool same = m_fd >= 0 && path == m_path && ::stat(name.constData(), &st) == 0
                      && st.st_dev == m_device && st.st_ino == m_inode;
    // Either the stat above or the reopening fills st, so the size check below reads the current
    // file.
    if (!same && !reopen(path, &st))
        return OpenFailed;
    // The size is compared before the write, so the last line accepted may carry the file past the
    // limit.
    if (double(st.st_size) >= sizeLimit)
        return Full;
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    return Written;
}

bool VornLogFile::reopen(const QString& path, struct stat* st)
{
    close();
    // Programs the host starts must not inherit the log.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    // Asking the descriptor, not the path, records the identity of the file really opened, even if
    // the path is replaced meanwhile.
    if (::fstat(fd, st) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_path = path;
    m_device = st->st_dev;
    m_inode = st->st_ino;
    return true;
}

void VornLogFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_path.clear();
}
