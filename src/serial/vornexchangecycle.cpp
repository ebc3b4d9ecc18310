#include "vornexchangecycle.h"

#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/prctl.h>

#include "vornlog.h"
#include "vornopenports.h"
#include "vornreplycheck.h"
#include "vornserialcodes.h"
#include "vornserialinterface.h"
#include "vornserialprotocol.h"
#include "vornqueuestate.h"
#include "vorntrace.h"

namespace {

constexpr int kBufferSize = 2048;
constexpr qint64 kNsPerMs = 1000000;
constexpr qint64 kFailurePauseNs = 500 * kNsPerMs;
constexpr qint64 kOpenPauseNs = 100 * kNsPerMs;
constexpr unsigned long kTimerSlackNs = 1000;

using Outcome = VornReplyCheck::Outcome;
using Input = VornSerialInterface::Input;

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Start, data, parity and stop bits; one and a half stop bits count as one,
// so the time is never more than the line takes.
qint64 charNsOf(const VornLineState& line)
{
    const int bits = 1 + line.dataBits + (line.parity != 0 ? 1 : 0) + (line.stopBits == 2 ? 2 : 1);
    return qint64(bits) * 1000000000 / qMax(line.baudRate, 1);
}

} // namespace

VornExchangeCycle::VornExchangeCycle(VornQueueState& state, QObject* logSource)
    : s(state)
    , m_logSource(logSource)
{
}

bool VornExchangeCycle::stopped() const
{
    return s.stopped();
}

bool VornExchangeCycle::traces(const PORTRASK* work) const
{
    return s.trace.load() || (work && work->debug);
}

bool VornExchangeCycle::pause(qint64 ns)
{
    return !s.stop.wake().sleepFor(ns) && !stopped();
}

double VornExchangeCycle::writeMs() const
{
    return m_writeClock.isValid() ? m_writeClock.nsecsElapsed() / 1e6 : 0.0;
}

QString VornExchangeCycle::shown(const PORTRASK& work, const QByteArray& data) const
{
    return work.stopChar != 0 ? QString::fromLocal8Bit(data).trimmed() : QString::fromLatin1(data.toHex());
}

void VornExchangeCycle::begin()
{
    // The line's silences are a few character times: the kernel's default
    // slack of 50 us on every timed wait would add to each of them.
    prctl(PR_SET_TIMERSLACK, kTimerSlackNs);
    m_silenceClock.start();
    m_replyClock.start();
}

VornExchangeCycle::Step VornExchangeCycle::perform(PORTRASK& work)
{
    m_done = false;
    m_portHeld = false;
    if (work.writeData.isEmpty()) {
        end(work, VornSerialCodes::NothingToWrite);
        return finished();
    }
    if (!s.port->isOpen() && !openPort(work))
        return finished();
    if (!configure(work) || !frame(work))
        return finished();
    m_phase = Phase::Framed;
    return Step::Publish;
}

VornExchangeCycle::Step VornExchangeCycle::resume(PORTRASK& work)
{
    switch (m_phase) {
    case Phase::Framed:
        if (work.debug)
            VORN_TRACE_PLAIN << '\t' << QStringLiteral("go write %1 b '%2'").arg(work.writeData.size()).arg(shown(work, work.writeData));
        dropStaleInput(work);
        // The handlers see the request as the task gave it.
        m_framed = work.writeData;
        work.writeData = m_request;
        return Step::Prewrite;
    case Phase::Written:
        if (work.debug)
            VORN_TRACE_PLAIN << '\t' << QStringLiteral("go read: intrvl %1:%2 ms").arg(work.silence_ms).arg(work.intrvl_ms);
        work.status = VornSerialCodes::Reading;
        m_phase = Phase::Reading;
        return Step::Publish;
    case Phase::Reading:
        readReply(work);
        break;
    }
    return finished();
}

VornExchangeCycle::Step VornExchangeCycle::resumeAfterPrewrite(PORTRASK& work, bool handled)
{
    if (!reframeAfterPrewrite(work, handled) || !writeRequest(work))
        return finished();
    m_phase = Phase::Written;
    return Step::Publish;
}

VornExchangeCycle::Step VornExchangeCycle::finished() const
{
    return m_portHeld ? Step::FinishAndStop : Step::Finish;
}

bool VornExchangeCycle::openPort(PORTRASK& work)
{
    if (traces())
        VORN_TRACE_PLAIN << '\t' << "--open port" << s.portName;
    if (VornOpenPorts::listOpenPorts().contains(work.portName)) {
        VLOG_FROM(m_logSource, __FILE__, "run", tr("порт %1 уже открыт в монопольном режиме").arg(work.portName), LogFailure);
        pause(kFailurePauseNs);
        end(work, VornSerialCodes::OpenFailed);
        m_portHeld = true;
        return false;
    }
    const QByteArray path = s.portName.toLocal8Bit();
    s.port->open(path.constData());
    pause(kOpenPauseNs);
    if (!s.port->isOpen() && !s.port->open(path.constData())) {
        VLOG_FROM(m_logSource, __FILE__, "run", tr("порт не открыт") + QStringLiteral(": ") + systemError(), LogFailure);
        if (traces())
            VORN_TRACE_PLAIN << '\t' << "--no open";
        pause(kFailurePauseNs);
        end(work, VornSerialCodes::OpenFailed);
        return false;
    }
    s.port->clear();
    if (traces())
        VORN_TRACE_PLAIN << '\t' << "--opened";
    return true;
}

bool VornExchangeCycle::configure(PORTRASK& work)
{
    VornSerialInterface& port = *s.port;
    const VornLineState& line = work.line;
    if (port.baudRate() == line.baudRate && port.dataBits() == line.dataBits && port.stopBits() == line.stopBits
        && port.parity() == line.parity && port.flowControl() == line.flowControl)
        return true;
    if (port.config(line.baudRate, line.dataBits, line.stopBits, line.parity, line.flowControl) != 0) {
        failDevice(work, tr("ошибка конфигурирования порта") + QStringLiteral(": ") + systemError(),
                   VornSerialCodes::Fatal);
        return false;
    }
    if (traces())
        VORN_TRACE_PLAIN << '\t'
                         << QStringLiteral("--config(%1,%2,%3,%4,%5) %6")
                                .arg(line.baudRate)
                                .arg(line.dataBits)
                                .arg(line.stopBits)
                                .arg(line.parity)
                                .arg(line.flowControl)
                                .arg(s.portName);
    return true;
}

bool VornExchangeCycle::frame(PORTRASK& work)
{
    m_request = work.writeData;
    m_packetBefore = s.packetNumber;
    const int framing = VornSerialProtocol::prepareFrame(work, s.packetNumber);
    if (framing != 0) {
        end(work, framing);
        return false;
    }
    work.status = VornSerialCodes::Writing;
    return true;
}

// The pre-write handlers may have put other bytes to send: those are
// framed in place of the first request.
bool VornExchangeCycle::reframeAfterPrewrite(PORTRASK& work, bool handled)
{
    const QByteArray request = std::move(m_request);
    QByteArray framed = std::move(m_framed);
    if (!handled) {
        end(work, VornSerialCodes::Aborted);
        return false;
    }
    if (work.writeData == request) {
        work.writeData = std::move(framed);
        return true;
    }
    if (work.writeData.isEmpty()) {
        end(work, VornSerialCodes::NothingToWrite);
        return false;
    }
    s.packetNumber = m_packetBefore;
    const int framing = VornSerialProtocol::prepareFrame(work, s.packetNumber);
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
    const bool traced = traces(&work);
    const qint64 lateMs = m_lateReplyMs > 0 ? qMax<qint64>(0, m_lateReplyMs - m_lateReplyClock.elapsed()) : 0;
    const qint64 limitMs = lateMs + work.timeoutRead;
    m_lateReplyMs = 0;
    QElapsedTimer watch;
    watch.start();
    QByteArray stale;
    int staleSize = 0;
    while (!stopped()) {
        const int n = s.port->read(m_buffer, kBufferSize);
        if (n < 0)
            break;
        if (n > 0) {
            staleSize += n;
            if (traced)
                stale.append(m_buffer, n);
            m_silenceClock.start();
            if (watch.elapsed() >= limitMs)
                break;
            continue;
        }
        // Dropped bytes are followed by the line's silence: the rest of
        // their frame is dropped with them.
        const qint64 quietLeft = staleSize == 0 ? 0 : work.silence_ms * kNsPerMs - m_silenceClock.nsecsElapsed();
        const qint64 left = qMax(quietLeft, lateMs * kNsPerMs - watch.nsecsElapsed());
        if (left <= 0 || s.port->waitForInput(left, s.stop.wake()) == Input::Failed)
            break;
    }
    s.port->clear();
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
    m_lateReplyMs = cutShort && s.port->isOpen() ? work.timeoutRead : 0;
    if (m_lateReplyMs > 0)
        m_lateReplyClock.start();
}

bool VornExchangeCycle::writeRequest(PORTRASK& work)
{
    // The whole silence the line owes, not a part of it: a device that
    // sees the frame too early takes it for the tail of the last one.
    const qint64 silenceNs = work.silence_ms * kNsPerMs;
    const qint64 owedNs = qBound<qint64>(0, silenceNs - m_silenceClock.nsecsElapsed(), silenceNs);
    if (work.debug)
        VORN_TRACE_PLAIN << '\t' << "go write msleep before" << QString::number(owedNs / 1e6, 'f', 3);
    if (!pause(owedNs)) {
        end(work, VornSerialCodes::Aborted);
        return false;
    }
    VornSerialInterface& port = *s.port;
    if (work.line.rtsDelay != 0)
        port.setRts();
    if (work.line.dtrDelay != 0)
        port.setDtr();
    m_writeClock.start();
    const int written = writeAll(work);
    if (written < 0) {
        failDevice(work, tr("ошибка записи в порт: '%1'").arg(systemError()), VornSerialCodes::WriteFailed);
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
    s.counters.addWritten(quint64(written), false);
    if (written < work.writeData.size()) {
        end(work, VornSerialCodes::WriteTimeout);
        return false;
    }
    work.status = VornSerialCodes::Written;
    return true;
}

// A device that takes part of the frame gets the rest as it makes room,
// within the time the frame needs on the line plus the reply time-out.
int VornExchangeCycle::writeAll(const PORTRASK& work)
{
    const QByteArray& data = work.writeData;
    const qint64 limitMs = qint64(std::ceil(data.size() * work.msPerChar)) + work.timeoutRead;
    return s.port->writeAll(data.constData(), data.size(), limitMs, s.stop.flag());
}

// The reply is taken from its first byte on: no pause after the request,
// the line's own readiness paces the reading.
void VornExchangeCycle::readReply(PORTRASK& work)
{
    m_echoLeft = work.echo ? work.writeData.size() : 0;
    m_charNs = charNsOf(work.line);
    m_replyBegun = false;
    VornReplyCheck check(work.modbus);
    m_replyTimeout = work.timeoutRead;
    m_silenceClock.start();
    m_iteration = 1;
    while (!m_done)
        readIteration(work, check);
}

// The text is made only when a read fails: the loop runs for every chunk.
void VornExchangeCycle::failRead(PORTRASK& work)
{
    failDevice(work, tr("ошибка чтения из порта: '%1'").arg(systemError()), VornSerialCodes::ReadFailed);
}

// Bytes the reply must still bring before anything can be decided: the
// echo still due, then what the protocol check or the byte count needs.
int VornExchangeCycle::bytesWanted(const PORTRASK& work, const VornReplyCheck& check) const
{
    int reply = 1;
    if (check.active())
        reply = check.bytesToJudge(work);
    else if (work.stopChar == 0 && work.cntBytesToRead > 0)
        reply = work.cntBytesToRead - work.readData.size();
    return m_echoLeft + qMax(reply, 1);
}

// A reply under way comes no faster than the line carries it: while more
// than one byte is wanted the worker sleeps until one character before they
// can all be there, and the line's readiness wakes it for the last. It
// sleeps one poll interval at most, so the silence after a reply that stops
// short is seen as soon as the interval poll would see it, and never past a
// time limit.
void VornExchangeCycle::sleepWhileBytesCome(const PORTRASK& work, const VornReplyCheck& check)
{
    const int wanted = bytesWanted(work, check);
    if (!m_replyBegun || wanted < 2)
        return;
    s.stop.wake().sleepFor(std::min({(wanted - 1) * m_charNs, work.intrvl_ms * kNsPerMs, nsToTimeLimit(work)}));
}

// One wait on the line, until bytes come, a time limit runs out or a stop
// request; then what has come, if anything, and the limits.
void VornExchangeCycle::readIteration(PORTRASK& work, VornReplyCheck& check)
{
    VornSerialInterface& port = *s.port;
    sleepWhileBytesCome(work, check);
    if (port.waitForInput(nsToTimeLimit(work), s.stop.wake()) == Input::Failed) {
        failRead(work);
        return;
    }
    if (stopped()) {
        end(work, VornSerialCodes::Aborted);
        return;
    }
    const int total = port.read(m_buffer, kBufferSize);
    if (total < 0) {
        failRead(work);
        return;
    }
    if (total > 0) {
        if (work.debug)
            VORN_TRACE_PLAIN << '\t'
                             << QStringLiteral("go read =%1 b, t=%3 ms, loop=%2").arg(total).arg(m_iteration).arg(writeMs(), 0, 'f', 3);
        m_silenceClock.start();
        m_replyBegun = true;
        int skip = qMin(m_echoLeft, total);
        m_echoLeft -= skip;
        if (total > skip) {
            s.counters.addRead(quint64(total - skip), false);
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
    const Outcome outcome = check.take(work, chunk, size, s.packetNumber);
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
                                    .arg(work.readData.size()).arg(m_iteration).arg(s.packetNumber)
                                    .arg(writeMs(), 0, 'f', 3).arg(shown(work, work.readData));
        m_silenceClock.start();
        end(work, outcome.error);
        return;
    }
}

// A reply has ended by silence when no byte came for more than its packet
// time, and for its line silence at least: a gap shorter than that is the
// pause between two bytes of one frame.
qint64 VornExchangeCycle::replySilenceNs(const PORTRASK& work) const
{
    return qMax(work.timePacket, work.silence_ms) * kNsPerMs;
}

qint64 VornExchangeCycle::nsToTimeLimit(const PORTRASK& work) const
{
    qint64 left = m_replyTimeout * kNsPerMs - m_replyClock.nsecsElapsed();
    if (!work.readData.isEmpty())
        left = qMin(left, replySilenceNs(work) - m_silenceClock.nsecsElapsed());
    return qMax<qint64>(left, 0);
}

void VornExchangeCycle::checkTimeLimits(PORTRASK& work)
{
    if (m_replyClock.nsecsElapsed() > m_replyTimeout * kNsPerMs) {
        if (work.debug)
            VORN_TRACE_PLAIN << '\t'
                             << QStringLiteral("go read tout=%1 b, loop=%2, t=%3 ms").arg(work.readData.size()).arg(m_iteration).arg(writeMs(), 0, 'f', 3);
        end(work, VornSerialCodes::ReadTimeout);
        return;
    }
    if (!work.readData.isEmpty() && m_silenceClock.nsecsElapsed() > replySilenceNs(work)) {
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
    VLOG_FROM(m_logSource, __FILE__, "run", text, LogFailure);
    if (s.port->isOpen())
        s.port->close();
    pause(kFailurePauseNs);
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
    m_done = true;
}
