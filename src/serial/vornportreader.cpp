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

VornPortReader::VornPortReader(VornDirectPort& port)
    : p(port)
{
}

bool VornPortReader::halted() const
{
    return VornSerialWaits::isSet(p.m_haltFlag);
}

void VornPortReader::run()
{
    p.readerStarted();
    m_phase.start();
    m_idle.start();
    if (!prepare()) {
        p.readerEnded();
        return;
    }
    for (;;) {
        QThread::msleep(ulong(qMin(p.m_silenceMs, kMaxSleepMs)));
        if (halted())
            break;
        idleStep();
        if (!deviceOpen() && !openStep())
            continue;
        if (halted())
            break;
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
    VLOG_FROM(&p, p.m_traits.sourceFile, "run", text.arg(failureText()), -1);
    if (deviceOpen())
        closeDevice();
    VornSerialWaits::sleepUnlessStopped(pauseMs, p.m_haltFlag);
}

void VornPortReader::deliver(const char* data, int size)
{
    m_idle.start();
    p.deliver(data, size);
}

void VornPortReader::idleStep()
{
    if (m_idle.elapsed() <= VornSerialClocks::idleCloseMs() || !deviceOpen())
        return;
    p.trace(QStringLiteral("--reopen port"));
    closeDevice();
    VornSerialWaits::sleepWithEvents(kReopenPauseMs, p.m_haltFlag);
    m_idle.start();
}

// The port stays claimed while the device is missing: the reader keeps
// trying, and no other holder may take the name meanwhile.
bool VornPortReader::openStep()
{
    p.trace(QStringLiteral("--open port"));
    if (!openDevice()) {
        VornSerialWaits::sleepWithEvents(kReopenPauseMs, p.m_haltFlag);
        if (!deviceOpen() && !openDevice()) {
            VLOG_FROM(&p, p.m_traits.sourceFile, "run",
                      VornDirectPort::tr("порт не открыт") + QStringLiteral(": ") + failureText(), -1);
            p.trace(QStringLiteral("--no open"));
            VornSerialWaits::sleepUnlessStopped(kOpenFailurePauseMs, p.m_haltFlag);
            return false;
        }
    }
    discardInput();
    p.trace(QStringLiteral("--opened"));
    emit p.opened();
    m_idle.start();
    return true;
}

void VornPortReader::dropLinesAfter(bool rts, bool dtr)
{
    const int delay = qMax(p.m_line.rtsDelay, p.m_line.dtrDelay);
    if (delay == 0)
        return;
    QThread::msleep(ulong(delay - 1));
    setLines(rts, dtr, false);
}

// Bytes the device did not take stay queued for the next turn.
bool VornPortReader::transmitStep()
{
    QMutexLocker sending(&p.m_buffers.sendLock());
    const QByteArray data = p.m_buffers.toSend();
    if (data.isEmpty())
        return true;
    m_idle.start();
    const bool rts = p.m_line.rtsDelay != 0;
    const bool dtr = p.m_line.dtrDelay != 0;
    setLines(rts, dtr, true);
    m_phase.start();
    const int written = writeBytes(data);
    if (written <= 0) {
        sending.unlock();
        failure(VornDirectPort::tr("ошибка записи в порт: '%1'"), kWriteFailurePauseMs);
        return false;
    }
    dropLinesAfter(rts, dtr);
    p.trace(QStringLiteral("go write=%1 b, t=%2 ms").arg(written).arg(m_phase.nsecsElapsed() / 1e6, 0, 'f', 3));
    p.countSent(written);
    p.m_buffers.sent(written);
    emit p.bytesWritten();
    VornSerialWaits::processEvents(p.m_intervalMs);
    sending.unlock();
    m_phase.start();
    return true;
}
