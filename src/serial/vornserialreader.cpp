/*
 * Runs the device side of a serial reader: opening, closing, writing, line control and polling go
 * to one shared driver object. The driver's mutex is taken anew for each of these calls, so
 * receiveStep() sleeps and delivers with the mutex free and a writer can get in between two polls.
 * The halt flag is looked at again after the waits, because a stop may come during them.
 */
#include "vornserialreader.h"

#include <QThread>

#include <cerrno>
#include <cstring>

#include "vornserial.h"
#include "vornserialinterface.h"
#include "vornserialwaits.h"

namespace {

constexpr int kChunkSize = 2048;
constexpr int kReadFailurePauseMs = 500;
constexpr int kSecondReadFailurePauseMs = 250;
constexpr unsigned long kSecondReadUs = 500;
// Caps the pause between polls: an interval of 800 ms sleeps 511 ms, one of 20 ms sleeps 20 ms.
constexpr int kMaxSleepMs = 511;

} // namespace

VornSerialReader::VornSerialReader(VornSerial& port, VornReaderState& state, VornSerialDriver& driver)
    : VornPortReader(port, state)
    , m_serial(port)
    , m_driver(driver)
{
}

bool VornSerialReader::deviceOpen()
{
    QMutexLocker lock(&m_driver.mutex);
    return m_driver.driver->isOpen();
}

bool VornSerialReader::openDevice()
{
    const QByteArray path = p.portName().toLocal8Bit();
    QMutexLocker lock(&m_driver.mutex);
    return m_driver.driver->open(path.constData());
}

void VornSerialReader::closeDeviceOnly()
{
    QMutexLocker lock(&m_driver.mutex);
    m_driver.driver->close();
}

QString VornSerialReader::failureText()
{
    // errno belongs to the calling thread and the next library call may change it, so ask for the
    // text right after the failure, on the same thread.
    return QString::fromLocal8Bit(std::strerror(errno));
}

void VornSerialReader::discardInput()
{
    QMutexLocker lock(&m_driver.mutex);
    while (m_driver.driver->read(m_chunk, kChunkSize) > 0) {
    }
    m_driver.driver->clear();
}

int VornSerialReader::writeBytes(const QByteArray& data)
{
    QMutexLocker lock(&m_driver.mutex);
    VornSerialInterface& driver = *m_driver.driver;
    // The mutex stays held through the write and the drain, so reads and line changes wait until
    // both are over.
    const int written = driver.writeAll(data.constData(), data.size(), m_serial.lineTimeMs(data.size()), s.haltFlag);
    if (written > 0)
        driver.drain();
    return written;
}

void VornSerialReader::setLines(bool rts, bool dtr, bool on)
{
    QMutexLocker lock(&m_driver.mutex);
    VornSerialInterface& driver = *m_driver.driver;
    if (rts)
        on ? driver.setRts() : driver.clearRts();
    if (dtr)
        on ? driver.setDtr() : driver.clearDtr();
}

int VornSerialReader::readDevice(char* buffer, int size)
{
    QMutexLocker lock(&m_driver.mutex);
    return m_driver.driver->read(buffer, size);
}

// Polls for the first bytes within the silence, takes what follows half a
// millisecond later with them, and looks once more after a quiet poll.
void VornSerialReader::receiveStep()
{
    const QString readFailed = VornSerial::tr("ошибка чтения из порта: '%1'");
    QElapsedTimer poll;
    poll.start();
    while (!halted() && poll.elapsed() < m_serial.silence_ms()) {
        const int first = readDevice(m_chunk, kChunkSize);
        if (first == 0) {
            QThread::msleep(ulong(qMin(m_serial.intrvl_ms(), kMaxSleepMs)));
            continue;
        }
        if (first < 0) {
            failure(readFailed, kReadFailurePauseMs);
            return;
        }
        if (halted())
            return;
        QThread::usleep(kSecondReadUs);
        // Appends behind the first bytes within the same chunk: after 100 bytes, 1948 remain.
        const int more = readDevice(m_chunk + first, kChunkSize - first);
        if (more < 0)
            failure(readFailed, kSecondReadFailurePauseMs);
        // A failed second read counts as zero bytes, so the first ones are still delivered.
        if (!halted())
            deliver(m_chunk, first + qMax(more, 0));
        return;
    }
    VornSerialWaits::processEvents(m_serial.silence_ms());
    if (halted())
        return;
    QThread::usleep(kSecondReadUs);
    const int late = readDevice(m_chunk, kChunkSize);
    if (late < 0)
        failure(readFailed, kSecondReadFailurePauseMs);
    else if (late > 0 && !halted())
        deliver(m_chunk, late);
}
