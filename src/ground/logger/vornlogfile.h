#ifndef VORNLOGFILE_H
#define VORNLOGFILE_H

#include <QByteArray>
#include <QString>

#include <sys/types.h>

struct stat;

// The day's log file, held open between lines. Each line checks the path
// first, so a file moved or deleted at any time is created anew by the next
// line, as when the file was opened per line; a held descriptor saves the
// open and close of every line.
class VornLogFile
{
public:
    enum Result { Written, Full, OpenFailed };

    VornLogFile() = default;
    VornLogFile(const VornLogFile&) = delete;
    VornLogFile& operator=(const VornLogFile&) = delete;
    ~VornLogFile();

    // Appends the bytes while the file is below the limit.
    Result append(const QString& path, const QByteArray& bytes, double sizeLimit);

private:
    bool reopen(const QString& path, struct stat* st);
    void close();

    int m_fd = -1;
    QString m_path;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};

#endif
