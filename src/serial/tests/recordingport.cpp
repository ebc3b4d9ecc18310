/*
 * Plays a serial port in memory: writes are logged and collected, and scripted replies become the
 * input that read() hands out. install() makes the factory build these drivers, and last() gives a
 * test the newest one still alive, so it can script the driver and look at its log. One mutex
 * guards that pointer; each driver has another for its script, log and buffers.
 */
#include "recordingport.h"

#include <cerrno>
#include <cstring>

namespace {

QMutex s_lastMutex;
RecordingPort* s_last = nullptr;

std::unique_ptr<VornSerialInterface> makeRecording()
{
    return std::make_unique<RecordingPort>();
}

} // namespace

RecordingPort::RecordingPort()
{
    m_clock.start();
    QMutexLocker lock(&s_lastMutex);
    s_last = this;
}

RecordingPort::~RecordingPort()
{
    QMutexLocker lock(&s_lastMutex);
    // A newer driver may have taken the place already; clearing it then would lose the live one.
    if (s_last == this)
        s_last = nullptr;
}

void RecordingPort::install()
{
    VornSerialInterface::setFactory(makeRecording);
}

RecordingPort* RecordingPort::last()
{
    QMutexLocker lock(&s_lastMutex);
    return s_last;
}

void RecordingPort::setReplies(const QByteArrayList& replies)
{
    QMutexLocker lock(&m_mutex);
    m_replies = replies;
}

void RecordingPort::setWriteLimit(int bytes)
{
    QMutexLocker lock(&m_mutex);
    m_writeLimit = bytes;
}

void RecordingPort::setWritesFail(bool fail)
{
    QMutexLocker lock(&m_mutex);
    m_writesFail = fail;
}

void RecordingPort::setReadsFail(bool fail)
{
    QMutexLocker lock(&m_mutex);
    m_readsFail = fail;
}

QStringList RecordingPort::events()
{
    QMutexLocker lock(&m_mutex);
    QStringList names;
    // Entries are kept as "name@ms", so "write 5@12" comes out as "write 5".
    for (const QString& event : qAsConst(m_events))
        names << event.section(QLatin1Char('@'), 0, 0);
    return names;
}

QByteArray RecordingPort::written()
{
    QMutexLocker lock(&m_mutex);
    return m_written;
}

// The time of the first entry with exactly this name, or -1 if there is none; later repeats are
// not seen.
qint64 RecordingPort::msOf(const QString& event)
{
    QMutexLocker lock(&m_mutex);
    for (const QString& entry : qAsConst(m_events)) {
        if (entry.section(QLatin1Char('@'), 0, 0) == event)
            return entry.section(QLatin1Char('@'), 1).toLongLong();
    }
    return -1;
}

// Takes m_mutex itself, and the mutex is not recursive, so a method that already holds it, as
// write() does, has to append its entry directly.
int RecordingPort::note(const QString& event)
{
    QMutexLocker lock(&m_mutex);
    m_events << event + QLatin1Char('@') + QString::number(m_clock.elapsed());
    return 0;
}

int RecordingPort::config(int baudRate, int dataBits, int stopBits, int parity, int flowControl)
{
    const int line[] = {baudRate, dataBits, stopBits, parity, flowControl};
    std::copy(std::begin(line), std::end(line), m_line);
    return note(QStringLiteral("config %1").arg(baudRate));
}

bool RecordingPort::open(const char* path)
{
    Q_UNUSED(path)
    m_open = true;
    note(QStringLiteral("open"));
    return true;
}

int RecordingPort::close()
{
    m_open = false;
    return note(QStringLiteral("close"));
}

int RecordingPort::read(char* buffer, int size)
{
    QMutexLocker lock(&m_mutex);
    if (m_readsFail) {
        errno = EIO;
        return -1;
    }
    // With no input left this is 0, which is returned as a read of nothing, apart from the -1 of a
    // failure.
    const int n = qMin(size, m_input.size());
    std::memcpy(buffer, m_input.constData(), size_t(n));
    m_input.remove(0, n);
    return n;
}

// The last piece of a request (all that was left fits) brings the reply.
int RecordingPort::write(const char* data, int size)
{
    QMutexLocker lock(&m_mutex);
    if (m_writesFail) {
        errno = EIO;
        return -1;
    }
    // With a limit of 4, a caller sending 10 bytes gets 4, 4 and 2. Only the last call has n equal
    // to size, so the reply is queued once, after the whole request.
    const int n = m_writeLimit > 0 ? qMin(size, m_writeLimit) : size;
    m_events << QStringLiteral("write %1@%2").arg(n).arg(m_clock.elapsed());
    m_written.append(data, n);
    if (n == size && !m_replies.isEmpty())
        m_input.append(m_replies.takeFirst());
    return n;
}
