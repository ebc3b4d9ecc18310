#ifndef FDCAPTURE_H
#define FDCAPTURE_H

#include <QByteArray>

#include <cstdio>
#include <unistd.h>

// Sends everything written to a standard stream into a scratch file until
// take(), which restores the stream and hands back what was written.
class FdCapture
{
public:
    explicit FdCapture(FILE* stream)
        : m_stream(stream)
        , m_fd(fileno(stream))
        , m_file(std::tmpfile())
    {
        std::fflush(m_stream);
        m_saved = ::dup(m_fd);
        ::dup2(fileno(m_file), m_fd);
    }

    ~FdCapture()
    {
        restore();
        std::fclose(m_file);
    }

    FdCapture(const FdCapture&) = delete;
    FdCapture& operator=(const FdCapture&) = delete;

    QByteArray take()
    {
        restore();
        QByteArray data;
        const int fd = fileno(m_file);
        ::lseek(fd, 0, SEEK_SET);
        char buffer[65536];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            data.append(buffer, int(n));
        return data;
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(m_stream);
        ::dup2(m_saved, m_fd);
        ::close(m_saved);
        m_saved = -1;
    }

    FILE* m_stream;
    int m_fd;
    FILE* m_file;
    int m_saved = -1;
};

#endif
