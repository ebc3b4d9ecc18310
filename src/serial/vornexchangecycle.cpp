#include "vornexchangecycle.h"

#include <QThread>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "vornlog.h"
#include "vornopenports.h"
#include "vornreplycheck.h"
#include "vornserialcodes.h"
#include "vornserialinterface.h"
#include "vornserialprotocol.h"
#include "vornserialqueue.h"
#include "vornserialwaits.h"
#include "vorntrace.h"

namespace {

constexpr int kBufferSize = 2048;
constexpr int kFailurePauseMs = 500;
constexpr int kOpenPauseMs = 100;
constexpr unsigned long kStaleInputPauseUs = 500;
// Poll steps longer than this would only make the reply late.
constexpr int kMaxPollStepMs = 31;

using Outcome = VornReplyCheck::Outcome;

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

VornExchangeCycle::VornExchangeCycle(VornSerialQueue& queue)
    : q(queue)
{
}

bool VornExchangeCycle::stopped() const
{
    return VornSerialWaits::isSet(q.m_stopFlag);
}

double VornExchangeCycle::writeMs() const
{
    return m_writeClock.isValid() ? m_writeClock.nsecsElapsed() / 1e6 : 0.0;
}

QString VornExchangeCycle::shown(const PORTRASK& work, const QByteArray& data) const
{
    return work.stopChar != 0 ? QString::fromLocal8Bit(data).trimmed() : QString::fromLatin1(data.toHex());
}

void VornExchangeCycle::run()
{
    m_silenceClock.start();
    m_replyClock.start();
    {
        QMutexLocker lock(&q.m_tasksMutex);
        q.m_idleClock.start();
        q.m_frozeClock.start();
        q.m_current = nullptr;
    }
    q.m_stopFlag.fetchAndStoreOrdered(0);
    if (q.traces())
        VORN_TRACE_PLAIN << '\t' << q.m_portName << "START";
    q.clear_counters();
    while (!stopped() && !m_endThread) {
        PORTRASK work;
        const bool taken = q.getTask(&work);
        if (q.traces())
            VORN_TRACE_PLAIN << '\t' << "getTask" << (taken ? "OK" : "EMPTY");
        if (!taken)
            continue;
        const qint64 frozen = q.isFroze();
        if (frozen > 0) {
            if (work.debug)
                VORN_TRACE_PLAIN << '\t' << QStringLiteral("frozen %1: wait %2").arg(q.m_frozeMs).arg(frozen);
            q.handBackFrozen(frozen);
            continue;
        }
        perform(work);
    }
}

void VornExchangeCycle::perform(PORTRASK& work)
{
    m_done = false;
    if (work.writeData.isEmpty()) {
        end(work, VornSerialCodes::NothingToWrite);
        return;
    }
    if (!q.m_port->isOpen() && !openPort(work))
        return;
    if (!configure(work))
        return;
    if (!writeRequest(work))
        return;
    readReply(work);
}

bool VornExchangeCycle::openPort(PORTRASK& work)
{
    if (q.traces())
        VORN_TRACE_PLAIN << '\t' << "--open port" << q.m_portName;
    if (VornOpenPorts::listOpenPorts().contains(work.portName)) {
        VLOG_FROM(&q, __FILE__, "run", VornSerialQueue::tr("порт %1 уже открыт в монопольном режиме").arg(work.portName), -1);
        VornSerialWaits::sleepUnlessStopped(kFailurePauseMs, q.m_stopFlag);
        end(work, VornSerialCodes::OpenFailed);
        m_endThread = true;
        return false;
    }
    const QByteArray path = q.m_portName.toLocal8Bit();
    q.m_port->open(path.constData());
    VornSerialWaits::sleepUnlessStopped(kOpenPauseMs, q.m_stopFlag);
    if (!q.m_port->isOpen() && !q.m_port->open(path.constData())) {
        VLOG_FROM(&q, __FILE__, "run", VornSerialQueue::tr("порт не открыт") + QStringLiteral(": ") + systemError(), -1);
        if (q.traces())
            VORN_TRACE_PLAIN << '\t' << "--no open";
        VornSerialWaits::sleepUnlessStopped(kFailurePauseMs, q.m_stopFlag);
        end(work, VornSerialCodes::OpenFailed);
        return false;
    }
    q.m_port->clear();
    if (q.traces())
        VORN_TRACE_PLAIN << '\t' << "--opened";
    return true;
}

bool VornExchangeCycle::configure(PORTRASK& work)
{
    VornSerialInterface& port = *q.m_port;
    const VornLineState& line = work.line;
    if (port.baudRate() == line.baudRate && port.dataBits() == line.dataBits && port.stopBits() == line.stopBits
        && port.parity() == line.parity && port.flowControl() == line.flowControl)
        return true;
    if (port.config(line.baudRate, line.dataBits, line.stopBits, line.parity, line.flowControl) != 0) {
        failDevice(work, VornSerialQueue::tr("ошибка конфигурирования порта") + QStringLiteral(": ") + systemError(),
                   VornSerialCodes::Fatal);
        return false;
    }
    if (q.traces())
        VORN_TRACE_PLAIN << '\t'
                         << QStringLiteral("--config(%1,%2,%3,%4,%5) %6")
                                .arg(line.baudRate)
                                .arg(line.dataBits)
                                .arg(line.stopBits)
                                .arg(line.parity)
                                .arg(line.flowControl)
                                .arg(q.m_portName);
    return true;
}

// The pre-write handlers may have put other bytes to send: those are
// framed in place of the first request.
bool VornExchangeCycle::frameAfterPrewrite(PORTRASK& work)
{
    const QByteArray request = work.writeData;
    const qint32 packetBefore = q.m_packetNumber;
    int framing = VornSerialProtocol::prepareFrame(work, q.m_packetNumber);
    if (framing != 0) {
        end(work, framing);
        return false;
    }
    work.status = VornSerialCodes::Writing;
    q.publishStatus(work.status);
    if (work.debug)
        VORN_TRACE_PLAIN << '\t' << QStringLiteral("go write %1 b '%2'").arg(work.writeData.size()).arg(shown(work, work.writeData));
    dropStaleInput(work);
    const QByteArray framed = work.writeData;
    work.writeData = request;
    if (!q.prewrite(work)) {
        end(work, VornSerialCodes::Aborted);
        return false;
    }
    if (work.writeData == request) {
        work.writeData = framed;
        return true;
    }
    if (work.writeData.isEmpty()) {
        end(work, VornSerialCodes::NothingToWrite);
        return false;
    }
    q.m_packetNumber = packetBefore;
    framing = VornSerialProtocol::prepareFrame(work, q.m_packetNumber);
    if (framing != 0)
        end(work, framing);
    return framing == 0;
}

// What the line holds now belongs to no request. After a reply that did not
// come in time its device may still be answering: the line is watched for
// that task's reply time-out again and what comes is dropped too, so the late
// reply is never taken for the answer to this request. A line that never
// falls quiet is watched no longer than this task would wait for its reply.
void VornExchangeCycle::dropStaleInput(const PORTRASK& work)
{
    const bool traced = q.traces(&work);
    const qint64 lateMs = m_lateReplyMs > 0 ? qMax<qint64>(0, m_lateReplyMs - m_lateReplyClock.elapsed()) : 0;
    const qint64 limitMs = lateMs + work.timeoutRead;
    const ulong pollMs = ulong(qBound(1, work.intrvl_ms, kMaxPollStepMs));
    m_lateReplyMs = 0;
    QElapsedTimer watch;
    watch.start();
    QByteArray stale;
    int staleSize = 0;
    while (!stopped()) {
        const int n = q.m_port->read(m_buffer, kBufferSize);
        if (n > 0) {
            staleSize += n;
            if (traced)
                stale.append(m_buffer, n);
            m_silenceClock.start();
            if (watch.elapsed() >= limitMs)
                break;
            QThread::usleep(kStaleInputPauseUs);
            continue;
        }
        if (n < 0)
            break;
        // Dropped bytes are followed by the line's silence: the rest of
        // their frame is dropped with them.
        const bool quiet = staleSize == 0 || m_silenceClock.elapsed() >= work.silence_ms;
        if (quiet && watch.elapsed() >= lateMs)
            break;
        QThread::msleep(pollMs);
    }
    q.m_port->clear();
    if (traced && staleSize > 0)
        VORN_TRACE_PLAIN << '\t'
                         << QStringLiteral("drop stale=%1 b, t=%2 ms '%3'")
                                .arg(staleSize).arg(watch.nsecsElapsed() / 1e6, 0, 'f', 3).arg(shown(work, stale));
}

// Only a reply that was late or stopped short may still be on its way. A
// task whose request never went out leaves an earlier one's watch alone.
void VornExchangeCycle::noteLateReply(const PORTRASK& work)
{
    if (work.status != VornSerialCodes::Reading)
        return;
    const bool cutShort = work.error == VornSerialCodes::ReadTimeout || work.error == VornSerialCodes::PacketTimeout;
    m_lateReplyMs = cutShort && q.m_port->isOpen() ? work.timeoutRead : 0;
    if (m_lateReplyMs > 0)
        m_lateReplyClock.start();
}

bool VornExchangeCycle::writeRequest(PORTRASK& work)
{
    if (!frameAfterPrewrite(work))
        return false;
    // The whole silence the line owes, not a part of it: a device that
    // sees the frame too early takes it for the tail of the last one.
    const qint64 owed = qBound<qint64>(0, work.silence_ms - m_silenceClock.elapsed(), work.silence_ms);
    if (work.debug)
        VORN_TRACE_PLAIN << '\t' << "go write msleep before" << owed;
    VornSerialWaits::sleepUnlessStopped(int(owed), q.m_stopFlag);
    if (stopped()) {
        end(work, VornSerialCodes::Aborted);
        return false;
    }
    VornSerialInterface& port = *q.m_port;
    if (work.line.rtsDelay != 0)
        port.setRts();
    if (work.line.dtrDelay != 0)
        port.setDtr();
    m_writeClock.start();
    const int written = writeAll(work);
    if (written < 0) {
        failDevice(work, VornSerialQueue::tr("ошибка записи в порт: '%1'").arg(systemError()), VornSerialCodes::WriteFailed);
        return false;
    }
    port.drain();
    const int delay = qMax(work.line.rtsDelay, work.line.dtrDelay);
    if (delay != 0) {
        QThread::msleep(ulong(delay - 1));
        if (work.line.rtsDelay != 0)
            port.clearRts();
        if (work.line.dtrDelay != 0)
            port.clearDtr();
    }
    m_replyClock.start();
    if (work.debug)
        VORN_TRACE_PLAIN << '\t' << QStringLiteral("go write=%1 b, t=%2 ms").arg(written).arg(writeMs(), 0, 'f', 3);
    m_writeClock.start();
    q.m_counters.addWritten(quint64(written), false);
    if (written < work.writeData.size()) {
        end(work, VornSerialCodes::WriteTimeout);
        return false;
    }
    work.status = VornSerialCodes::Written;
    q.publishStatus(work.status);
    if (work.debug)
        VORN_TRACE_PLAIN << '\t' << QStringLiteral("go read: intrvl %1:%2 ms").arg(work.silence_ms).arg(work.intrvl_ms);
    work.status = VornSerialCodes::Reading;
    q.publishStatus(work.status);
    return true;
}

// A device that takes part of the frame gets the rest as it makes room,
// within the time the frame needs on the line plus the reply time-out.
int VornExchangeCycle::writeAll(const PORTRASK& work)
{
    const QByteArray& data = work.writeData;
    const qint64 limitMs = qint64(std::ceil(data.size() * work.msPerChar)) + work.timeoutRead;
    return q.m_port->writeAll(data.constData(), data.size(), limitMs, q.m_stopFlag);
}

void VornExchangeCycle::readReply(PORTRASK& work)
{
    m_echoLeft = work.echo ? work.writeData.size() : 0;
    VornReplyCheck check(work.modbus);
    m_replyTimeout = work.timeoutRead;
    m_silenceClock.start();
    if (work.modbus != 0)
        QThread::msleep(ulong(qMin(work.silence_ms, kMaxPollStepMs)));
    m_iteration = 1;
    while (!m_done)
        readIteration(work, check);
}

void VornExchangeCycle::readIteration(PORTRASK& work, VornReplyCheck& check)
{
    VornSerialInterface& port = *q.m_port;
    int first = 0;
    QElapsedTimer poll;
    poll.start();
    while (poll.elapsed() < work.silence_ms && first == 0 && m_replyClock.elapsed() < m_replyTimeout) {
        if (stopped())
            break;
        QThread::msleep(ulong(qMin(work.intrvl_ms, kMaxPollStepMs)));
        first = port.read(m_buffer, 1);
    }
    if (first < 0) {
        failDevice(work, VornSerialQueue::tr("ошибка чтения из порта: '%1'").arg(systemError()), VornSerialCodes::ReadFailed);
        return;
    }
    if (stopped()) {
        end(work, VornSerialCodes::Aborted);
        return;
    }
    const int more = port.read(m_buffer + first, kBufferSize - first);
    if (more < 0) {
        failDevice(work, VornSerialQueue::tr("ошибка чтения из порта: '%1'").arg(systemError()), VornSerialCodes::ReadFailed);
        return;
    }
    const int total = first + more;
    if (total > 0) {
        if (work.debug)
            VORN_TRACE_PLAIN << '\t'
                             << QStringLiteral("go read =%1 b, t=%3 ms, loop=%2").arg(total).arg(m_iteration).arg(writeMs(), 0, 'f', 3);
        m_silenceClock.start();
        int skip = qMin(m_echoLeft, total);
        m_echoLeft -= skip;
        if (total > skip) {
            q.m_counters.addRead(quint64(total - skip), false);
            takeChunk(work, check, m_buffer + skip, total - skip);
            if (m_done)
                return;
        }
    }
    checkTimeLimits(work);
}

void VornExchangeCycle::takeChunk(PORTRASK& work, VornReplyCheck& check, const char* chunk, int size)
{
    if (check.active()) {
        takeChecked(work, check, chunk, size);
        return;
    }
    if (work.stopChar != 0) {
        const char* stop = static_cast<const char*>(std::memchr(chunk, char(work.stopChar), size_t(size)));
        work.readData.append(chunk, stop ? int(stop - chunk) + 1 : size);
        if (stop)
            plainReplyDone(work);
        return;
    }
    work.readData.append(chunk, size);
    if (work.cntBytesToRead > 0 && work.readData.size() >= work.cntBytesToRead)
        plainReplyDone(work);
}

void VornExchangeCycle::plainReplyDone(PORTRASK& work)
{
    if (work.debug)
        VORN_TRACE_PLAIN << '\t'
                         << QStringLiteral("go read fin2=%1 b, loop=%2, t=%3 ms '%4'")
                                .arg(work.readData.size()).arg(m_iteration).arg(writeMs(), 0, 'f', 3)
                                .arg(shown(work, work.readData));
    succeed(work);
}

void VornExchangeCycle::takeChecked(PORTRASK& work, VornReplyCheck& check, const char* chunk, int size)
{
    const Outcome outcome = check.take(work, chunk, size, q.m_packetNumber);
    switch (outcome.kind) {
    case Outcome::Wait:
        return;
    case Outcome::Expect:
        work.cntBytesToRead = outcome.length;
        if (work.debug)
            VORN_TRACE_PLAIN << '\t' << "cntBytesToRead=" << outcome.length;
        if (!outcome.keepChecking && work.readData.size() >= outcome.length) {
            succeed(work);
            return;
        }
        m_replyTimeout = int(std::ceil((outcome.length + outcome.extra) * work.msPerChar));
        m_replyClock.start();
        return;
    case Outcome::StopChar:
        if (work.stopChar != 0 && std::memchr(chunk, char(work.stopChar), size_t(size)))
            succeed(work);
        return;
    case Outcome::End:
        if (work.debug && outcome.error == 0)
            VORN_TRACE_PLAIN << '\t'
                             << QStringLiteral("go read fin1=%1 b, loop=%2, num=%3, t=%4 ms '%5'")
                                    .arg(work.readData.size()).arg(m_iteration).arg(q.m_packetNumber)
                                    .arg(writeMs(), 0, 'f', 3).arg(shown(work, work.readData));
        m_silenceClock.start();
        end(work, outcome.error);
        return;
    }
}

void VornExchangeCycle::checkTimeLimits(PORTRASK& work)
{
    if (m_replyClock.elapsed() > m_replyTimeout) {
        if (work.debug)
            VORN_TRACE_PLAIN << '\t'
                             << QStringLiteral("go read tout=%1 b, loop=%2, t=%3 ms").arg(work.readData.size()).arg(m_iteration).arg(writeMs(), 0, 'f', 3);
        end(work, VornSerialCodes::ReadTimeout);
        return;
    }
    if (!work.readData.isEmpty() && m_silenceClock.elapsed() > work.timePacket) {
        if (work.debug)
            VORN_TRACE_PLAIN << '\t'
                             << QStringLiteral("go read tpkt=%1 b, loop=%2, t=%3 ms").arg(work.readData.size()).arg(m_iteration).arg(writeMs(), 0, 'f', 3);
        m_silenceClock.start();
        end(work, work.modbus != 0 ? VornSerialCodes::PacketTimeout : VornSerialCodes::Ok);
        return;
    }
    ++m_iteration;
}

void VornExchangeCycle::failDevice(PORTRASK& work, const QString& text, int error)
{
    VLOG_FROM(&q, __FILE__, "run", text, -1);
    if (q.m_port->isOpen())
        q.m_port->close();
    VornSerialWaits::sleepUnlessStopped(kFailurePauseMs, q.m_stopFlag);
    end(work, error);
}

void VornExchangeCycle::succeed(PORTRASK& work)
{
    m_silenceClock.start();
    end(work, VornSerialCodes::Ok);
}

void VornExchangeCycle::end(PORTRASK& work, int error)
{
    work.error = error;
    noteLateReply(work);
    q.finishTask(work);
    m_done = true;
}
