#ifndef QTSERVICECONTROLREADER_H
#define QTSERVICECONTROLREADER_H

#include <QByteArray>

// The receive buffer of one control connection: bytes in, command lines out.
class QtServiceControlReader
{
public:
    // Keeps the bytes up to the first zero byte; the rest of that read is
    // dropped.
    void append(const QByteArray& bytes);
    // Takes the next line ending in "\r\n" out of the buffer. False when no
    // line is complete or the line taken is empty: an empty line ends what
    // one read answers, and the rest waits for the next read.
    bool takeLine(QByteArray* line);

private:
    QByteArray m_buffer;
};

#endif
