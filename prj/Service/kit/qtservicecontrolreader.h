#ifndef QTSERVICECONTROLREADER_H
#define QTSERVICECONTROLREADER_H

#include <QByteArray>

// The receive buffer of one control connection: bytes in, command lines out.
class QtServiceControlReader
{
public:
    // Longer than any command line: the bytes of a longer line are not kept,
    // only its end is looked for.
    static constexpr int kMaxLine = 64;

    enum class Take {
        Line,
        // No line is complete, or the line taken is empty: an empty line ends
        // what one read answers, and the rest waits for the next read.
        None,
        // A line longer than kMaxLine ended; it is answered as no command.
        Overlong
    };

    // Keeps the bytes up to the first zero byte; the rest of that read is
    // dropped.
    void append(const QByteArray& bytes);
    // Takes the next line ending in "\r\n" out of the buffer.
    Take takeLine(QByteArray* line);
    // The bytes kept until a line end comes: at most those of one append
    // and kMaxLine + 1 more.
    int pendingBytes() const { return m_buffer.size(); }

private:
    enum class State { Reading, SkippingLine, LineSkipped };

    void skipWhenOverlong();

    QByteArray m_buffer;
    State m_state = State::Reading;
};

#endif
