/*
 * Drives a device through repeated turns of sleep, idle check, open, transmit and receive, with
 * the device work left to virtual methods. A failed write closes the device, and the next turn
 * opens it again, so recovery needs no path of its own. The halt flag is tested between steps, and
 * the thread closes an open device before it reports its end.
 */
#include "vornportreader.h"

#include <QThread>

#include "vorndirectport.h"
#include "vornlog.h"
#include "vornserialclocks.h"
#include "vornserialwaits.h"

namespace {

constexpr int kReopenPauseMs = 100;
constexpr int kOpenFailurePauseMs = 500;
constexpr int kWriteFailurePauseMs = 250;
// A turn's sleeps stay short whatever the silence, so a stop request and
// queued bytes are seen soon.
constexpr int kMaxSleepMs = 511;

} // namespace

VornPortReader::VornPortReader(VornDirectPort& port, VornReaderState& state)
    : p(port)
    , s(state)
{
}

bool VornPortReader::halted() const
{
    return s.halted();
}

void VornPortReader::logNotOpened(const QString& reason)
{
    VLOG_FROM(&p, p.sourceFile(), "run", VornDirectPort::tr("порт не открыт") + QStringLiteral(": ") + reason, LogFailure);
}

void VornPortReader::run()
{
    p.readerStarted();
    m_phase.start();
    m_idle.start();
    // A refused prepare skips the loop and the closing, but readerEnded still pairs with
    // readerStarted.
    if (!prepare()) {
        p.readerEnded();
        return;
    }
    for (;;) {
        // Standing at the top, this sleep is passed by every continue below, so a device that
        // keeps failing cannot spin the loop. A silence of 2000 ms sleeps 511.
        QThread::msleep(ulong(qMin(p.silence_ms(), kMaxSleepMs)));
        if (halted())
            break;
        idleStep();
        if (!deviceOpen() && !openStep())
            continue;
        if (halted())
            break;
        // An empty queue also returns true, so reception follows; only a failed write skips it.
        if (!transmitStep() || halted())
            continue;
        receiveStep();
    }
    if (deviceOpen())
        closeDevice();
    p.readerEnded();
}

void VornPortReader::closeDevice()
{
    closeDeviceOnly();
    emit p.closed();
}

void VornPortReader::failure(const QString& text, int pauseMs)
{
    p.countFailure();
    // The error text is fetched before the close, which could change what the device reports.
    VLOG_FROM(&p, p.sourceFile(), "run", text.arg(failureText()), LogFailure);
    if (deviceOpen())
        closeDevice();
    VornSerialWaits::sleepUnlessStopped(pauseMs, s.haltFlag);
}

void VornPortReader::deliver(const char* data, int size)
{
    m_idle.start();
    p.deliver(data, size);
}

void VornPortReader::idleStep()
{
    // A delivery, a send attempt and a successful open restart this clock. After the close, run
    // reopens the device in the same turn.
    if (m_idle.elapsed() <= VornSerialClocks::idleCloseMs() || !deviceOpen())
        return;
    p.trace(QStringLiteral("--reopen port"));
    closeDevice();
    VornSerialWaits::sleepWithEvents(kReopenPauseMs, s.haltFlag);
    m_idle.start();
}

// The port stays claimed while the device is missing: the reader keeps
// trying, and no other holder may take the name meanwhile.
bool VornPortReader::openStep()
{
    p.trace(QStringLiteral("--open port"));
    // Two attempts are made, kReopenPauseMs apart, before the failure is logged and the turn given
    // up.
    if (!openDevice()) {
        VornSerialWaits::sleepWithEvents(kReopenPauseMs, s.haltFlag);
        if (!deviceOpen() && !openDevice()) {
            logNotOpened(failureText());
            p.trace(QStringLiteral("--no open"));
            VornSerialWaits::sleepUnlessStopped(kOpenFailurePauseMs, s.haltFlag);
            return false;
        }
    }
    // Done before opened is emitted, so input left from before the open is not delivered as new.
    discardInput();
    p.trace(QStringLiteral("--opened"));
    emit p.opened();
    m_idle.start();
    return true;
}

void VornPortReader::dropLinesAfter(bool rts, bool dtr)
{
    const int delay = qMax(p.rtsDelay(), p.dtrDelay());
    if (delay == 0)
        return;
    // Both lines drop together after the longer delay, less one millisecond: delays of 5 and 20
    // sleep 19. The test for 0 above keeps the unsigned argument from wrapping.
    QThread::msleep(ulong(delay - 1));
    setLines(rts, dtr, false);
}

// Bytes the device did not take stay queued for the next turn.
bool VornPortReader::transmitStep()
{
    QMutexLocker sending(&s.buffers.sendLock());
    const QByteArray data = s.buffers.toSend();
    if (data.isEmpty())
        return true;
    m_idle.start();
    const bool rts = p.rtsDelay() != 0;
    const bool dtr = p.dtrDelay() != 0;
    setLines(rts, dtr, true);
    m_phase.start();
    const int written = writeBytes(data);
    if (written <= 0) {
        // Released before failure sleeps, so a script can queue data during the pause.
        sending.unlock();
        failure(VornDirectPort::tr("ошибка записи в порт: '%1'"), kWriteFailurePauseMs);
        return false;
    }
    dropLinesAfter(rts, dtr);
    p.trace(QStringLiteral("go write=%1 b, t=%2 ms").arg(written).arg(m_phase.nsecsElapsed() / 1e6, 0, 'f', 3));
    p.countSent(written);
    // The lock has been held since the copy was made, so the front of the queue is still what was
    // written: 60 taken of 100 leaves the last 40.
    s.buffers.sent(written);
    emit p.bytesWritten();
    VornSerialWaits::processEvents(p.intrvl_ms());
    sending.unlock();
    m_phase.start();
    return true;
}
