/*
 * Gives a script direct use of a serial port, with a reader thread working behind the object.
 * open() claims the port name, so that no other direct port or exchange queue holds it, and then
 * starts the thread. The two sides meet in m_shared: write() queues bytes there, deliver() puts
 * received ones in for the read calls, and haltFlag asks the reader to end. readerEnded() empties
 * the buffers and gives the name back. Errors in the script's use of the object are raised in its
 * post, and line settings feed calcSilence(), which derives the timings.
 */
#include "vorndirectport.h"

#include <QElapsedTimer>
#include <QScriptEngine>

#include <cmath>

#include "vornbytearrayclass.h"
#include "vornchecksums.h"
#include "vorncompletion.h"
#include "vornelevator.h"
#include "vornlog.h"
#include "vornopenports.h"
#include "vornpost.h"
#include "vornserialcodes.h"
#include "vornserialtaskwrap.h"
#include "vornserialwaits.h"
#include "vorntrace.h"

namespace {

// Limits the wait in stopReader() only; shutDown() goes on waiting without a limit.
constexpr int kStopWaitMs = 2000;
constexpr int kStartLevel = 3;
constexpr unsigned long kWaitStepUs = 250;
constexpr int kDeviceMarginMs = 500;

// /dev/ttyS0 gives ttyS0; a name without slashes or backslashes comes back whole.
QString lastPathElement(const QString& path)
{
    return path.split(QLatin1Char('/')).last().split(QLatin1Char('\\')).last();
}

} // namespace

// m_settings works on m_line and calls back into this object to raise errors, to have the timings
// recalculated and to ask whether the port is open.
VornDirectPort::VornDirectPort(const Traits& traits, QObject* server, QObject* post, QScriptEngine* engine)
    : QThread(post)
    , m_traits(traits)
    , m_server(server)
    , m_post(post)
    , m_engine(engine)
    , m_settings(traits.kind, m_line, this, traits.sourceFile,
                 {[this](const QString& text) { raise(text); }, [this](bool retime) { lineChanged(retime); },
                  [this] { return isRunning(); }})
{
    m_settings.setBaudRate(19200, true);
    m_settings.setStopBits(1, true);
    m_settings.setDataBits(8, true);
    m_settings.setParity(0, true);
    m_settings.setFlowControl(0, true);
    // Comes after the line defaults, because the calculation divides by the baud rate.
    calcSilence();
    counters_clear();
}

// The thread has ended before destroy() is emitted; a QThread must not be destroyed while it still
// runs.
VornDirectPort::~VornDirectPort()
{
    shutDown();
    emit destroy();
}

// No events are handled here: the object and its post may be going.
void VornDirectPort::shutDown()
{
    stopReader(false);
    // A reader still in a device call is waited for: it uses this object.
    wait();
    VornOpenPorts::unregisterOpenPort(m_portName, this);
}

// Does nothing once the post is gone. It does not leave the calling method, so callers return by
// themselves after it.
void VornDirectPort::raise(const QString& text)
{
    if (auto* post = qobject_cast<VornPost*>(m_post.data()))
        post->throwScript(QScriptValue(text), QScriptContext::SyntaxError);
}

void VornDirectPort::lineChanged(bool retime)
{
    if (retime)
        calcSilence();
}

// The direct ports count a stop code of 3 as two bits.
void VornDirectPort::calcSilence()
{
    const VornLineState line = deviceLine();
    const int bits = line.dataBits + qMin(line.stopBits, 2) + 1;
    // The 1 added to the bits is the start bit; a parity bit is not counted. With 8 data bits, 1
    // stop bit and 19200 baud a character takes 0.52 + 0.5 = 1.02 ms, so a silence of 32
    // characters is 32.67, rounded up to 33 ms.
    m_charMs = float(bits) * 1000.0f / float(line.baudRate) + 0.5f;
    m_silenceMs = int(std::ceil(m_charMs * float(m_line.silence)));
    // The interval is an eighth, a quarter or half of the silence and at least 1 ms: 33 gives 8.
    // It drops at the limits: 80 gives 20, but 81 gives 10.
    if (m_silenceMs > 80)
        m_intervalMs = m_silenceMs >> 3;
    else if (m_silenceMs > 20)
        m_intervalMs = m_silenceMs >> 2;
    else if (m_silenceMs > 1)
        m_intervalMs = m_silenceMs >> 1;
    else
        m_intervalMs = 1;
}

QString VornDirectPort::parity() const
{
    return VornSerialCodes::parityName(deviceLine().parity);
}

QString VornDirectPort::flowControl() const
{
    return VornSerialCodes::flowControlName(deviceLine().flowControl);
}

// Rate and framing come from deviceLine(), while the delays and the silence are taken from m_line.
VornLineState VornDirectPort::lineForCopy() const
{
    VornLineState line = deviceLine();
    line.rtsDelay = m_line.rtsDelay;
    line.dtrDelay = m_line.dtrDelay;
    line.silence = m_line.silence;
    return line;
}

void VornDirectPort::setPortName(const QString& name)
{
    if (name.isEmpty()) {
        raise(tr("не указано имя порта"));
        return;
    }
    // Comes before the check for a running reader, so setting the current name again on an open
    // port is no error. A different name is refused then, because the claim is given back under
    // m_portName.
    if (name == m_portName)
        return;
    if (isRunning()) {
        raise(VornLineSettings::notClosedText());
        return;
    }
    m_portName = name;
    setObjectName(QStringLiteral("serial_") + lastPathElement(name));
}

void VornDirectPort::setMaxSizeRead(int bytes)
{
    // A smaller value is raised to the floor without an error.
    m_maxSizeRead = qMax(bytes, m_traits.maxSizeReadFloor);
}

QStringList VornDirectPort::listOpenPorts() const
{
    return VornOpenPorts::listOpenPorts();
}

float VornDirectPort::framesPerSec()
{
    return float(m_counters.framesPerSec());
}

void VornDirectPort::copy(QVariant vser)
{
    QObject* source = vser.value<QObject*>();
    const auto* port = qobject_cast<VornDirectPort*>(source);
    const auto* task = qobject_cast<VornSerialTaskWrap*>(source);
    // Past this check at least one of the two pointers is set, which the choices below rely on.
    // The read size is copied only from another direct port.
    if (!port && !task) {
        raise(VornLineSettings::notCopyableText(QStringLiteral("copy(ser);")));
        return;
    }
    setPortName(port ? port->portName() : task->record().portName);
    m_settings.copyLine(port ? port->lineForCopy() : task->record().line);
    if (port)
        setMaxSizeRead(port->maxSizeRead());
    m_debug = port ? port->debug() : task->record().debug;
    calcSilence();
}

QVariant VornDirectPort::counters()
{
    return m_counters.map(false);
}

void VornDirectPort::counters_clear()
{
    m_counters.clear();
}

void VornDirectPort::config(int baudRate, int dataBits, int stopBits, QString parity, QString flowControl)
{
    m_settings.config(baudRate, dataBits, stopBits, parity, flowControl);
}

void VornDirectPort::config(int baudRate, int dataBits, int stopBits, int parity, int flowControl)
{
    m_settings.config(baudRate, dataBits, stopBits, parity, flowControl);
}

// The port is taken at open, atomically with the routing of exchange
// tasks, and kept until the reader has ended: one port, one holder.
bool VornDirectPort::claim()
{
    // Without an elevator the registry alone decides, and a refusal can then only mean another
    // direct port.
    VornElevator* elevator = VornElevator::instance();
    const VornElevator::Claim claim = elevator ? elevator->claimForDirectPort(m_portName, this)
                                               : (VornOpenPorts::registerOpenPort(m_portName, this)
                                                      ? VornElevator::Claim::Taken
                                                      : VornElevator::Claim::HeldByDirectPort);
    if (claim == VornElevator::Claim::HeldByDirectPort)
        raise(m_portName + QStringLiteral(": ") + tr("порт уже захвачен %1").arg(QStringLiteral("Serial")));
    else if (claim == VornElevator::Claim::HeldByQueue)
        raise(m_portName + QStringLiteral(": ") + tr("порт уже захвачен элеватором портов"));
    return claim == VornElevator::Claim::Taken;
}

bool VornDirectPort::open(QString portName)
{
    if (isRunning()) {
        if (portName.isEmpty() || portName == m_portName)
            return true;
        // Opening another name closes the current port first. If the reader does not end in time,
        // open() returns false and the object keeps its old name and port.
        close();
        if (isRunning())
            return false;
    }
    if (!portName.isEmpty())
        setPortName(portName);
    if (m_portName.isEmpty()) {
        raise(tr("не указано имя порта"));
        return false;
    }
    if (!claim())
        return false;
    go_start();
    // A thread that did not start, or has already ended, must not keep the name claimed.
    if (!isRunning())
        VornOpenPorts::unregisterOpenPort(m_portName, this);
    return isRunning();
}

// The reader starts from the state set here, before the thread exists: what
// the script writes or waits for as soon as open() returns is kept.
void VornDirectPort::go_start()
{
    // A previous stop leaves the flag at 1, which would end the new reader at its first look.
    m_shared.haltFlag.fetchAndStoreOrdered(0);
    m_readyWaitFlag.fetchAndStoreOrdered(0);
    buffClear();
    counters_clear();
    start(QThread::HighPriority);
    const bool running = VornSerialWaits::waitUntilRunning(this, m_traits.startWaitMs, m_shared.haltFlag, true);
    const QString head = tr("запуск обмена") + QStringLiteral(": ");
    if (running)
        VLOG_FROM(this, m_traits.sourceFile, "go_start", head + tr("успешно"), kStartLevel);
    else
        VLOG_FROM(this, m_traits.sourceFile, "go_start", head + tr("с ошибкой"), LogFailure);
}

void VornDirectPort::close()
{
    stopReader(true);
}

// With events set, the wait handles events, as close() wants; shutDown() passes false. On return
// the thread may still be running, so callers that depend on its end check isRunning() or wait
// again.
void VornDirectPort::stopReader(bool events)
{
    if (!isRunning())
        return;
    m_shared.haltFlag.fetchAndStoreOrdered(1);
    quit();
    if (VornSerialWaits::waitUntilFinished(this, kStopWaitMs, m_shared.haltFlag, events)) {
        VLOG_FROM(this, m_traits.sourceFile, "close", tr("остановка обмена"), kStartLevel);
        return;
    }
    // Terminating it could leave a lock held or the device open: it stops
    // at its next look at the flag and lets the port go then.
    VLOG_FROM(this, m_traits.sourceFile, "close", tr("остановка обмена") + QStringLiteral(": ") + tr("принудительно"), LogError);
    counters_clear();
}

// Only asks the reader to end and does not wait, so the port may still be open when this returns.
void VornDirectPort::halt_thread()
{
    trace(QStringLiteral("halt_thread"));
    m_shared.haltFlag.fetchAndStoreOrdered(1);
}

QString VornDirectPort::errorToString(int code)
{
    return VornSerialCodes::errorText(code);
}

// The bytes are only queued here; waitForBytesWritten() tells when none are left waiting. A closed
// port takes nothing and returns 0.
int VornDirectPort::write(QScriptValue data)
{
    if (!isRunning())
        return 0;
    return m_shared.buffers.queue(data);
}

QScriptValue VornDirectPort::bytesValue(const QByteArray& bytes)
{
    return VornByteArrayClass::toScriptValue(m_engine, bytes);
}

QScriptValue VornDirectPort::read(int maxSize)
{
    return bytesValue(isRunning() ? m_shared.buffers.take(maxSize) : QByteArray());
}

QString VornDirectPort::readLine(int maxSize)
{
    return readBlock('\n', maxSize);
}

bool VornDirectPort::canReadLine()
{
    return canReadBlock('\n');
}

int VornDirectPort::cntReadLines()
{
    return cntReadBlocks('\n');
}

QScriptValue VornDirectPort::readBlockBa(char stopChar, int maxSize)
{
    return bytesValue(isRunning() ? m_shared.buffers.takeBlock(stopChar, maxSize) : QByteArray());
}

// One character per byte, 0x80 to 0xFF included.
QString VornDirectPort::readBlock(char stopChar, int maxSize)
{
    return isRunning() ? QString::fromLatin1(m_shared.buffers.takeBlock(stopChar, maxSize)) : QString();
}

// Needs no check for a running reader as the read calls have, since readerEnded() empties the
// buffers.
bool VornDirectPort::canReadBlock(char stopChar)
{
    return m_shared.buffers.holds(stopChar);
}

int VornDirectPort::cntReadBlocks(char stopChar)
{
    return m_shared.buffers.count(stopChar);
}

// Looks at the queue every 250 microseconds and blocks the calling thread without handling events.
// With msecs at 0 the loop is not entered and the result is false, even if nothing is queued.
bool VornDirectPort::waitForBytesWritten(int msecs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < msecs) {
        if (m_shared.buffers.waitingToSend() == 0)
            return true;
        QThread::usleep(kWaitStepUs);
    }
    return false;
}

bool VornDirectPort::waitForReadyRead(int msecs)
{
    // Set anew on each call and released by deliver(), so only data arriving from now on ends the
    // wait; bytes already in the buffer do not.
    m_readyWaitFlag.fetchAndStoreOrdered(1);
    return VornCompletion::waitForRelease(m_readyWaitFlag, msecs);
}

void VornDirectPort::buffClear()
{
    m_shared.buffers.clear();
}

bool VornDirectPort::crc16(QByteArray data)
{
    const int n = data.size();
    if (n <= 2)
        return false;
    const quint16 crc = VornChecksums::crc16(data, n - 2);
    // The CRC is expected low byte first: 0x0A84 must stand as 84 0a. The casts matter, as a plain
    // char may be signed and 0x84 would then compare as a negative number.
    return quint8(data.at(n - 2)) == (crc & 0xFF) && quint8(data.at(n - 1)) == (crc >> 8);
}

void VornDirectPort::trace(const QString& text) const
{
    if (m_debug)
        VORN_TRACE_PLAIN << '\t' << m_portName << text;
}

void VornDirectPort::readerStarted()
{
    calcSilence();
    trace(QStringLiteral(": thread started: intrvl %1:%2 ms").arg(m_silenceMs).arg(m_intervalMs));
}

// To be called when the device is no longer in use: once the name is unregistered, another holder
// may take the port. This is also what frees it when stopReader() gave up waiting.
void VornDirectPort::readerEnded()
{
    buffClear();
    counters_clear();
    VornOpenPorts::unregisterOpenPort(m_portName, this);
    trace(QStringLiteral(": thread stoped"));
}

void VornDirectPort::deliver(const char* data, int size)
{
    trace(QStringLiteral("go read =%1 b").arg(size));
    m_counters.addRead(quint64(size), true);
    // The bytes are stored before the flag is released, so a script woken from waitForReadyRead()
    // finds them. Such a script gets no readyRead() for this data; the signal is for those who do
    // not wait.
    m_shared.buffers.deliver(data, size, m_maxSizeRead);
    if (VornCompletion::release(m_readyWaitFlag)) {
        trace(QStringLiteral("waitForReadyRead"));
        return;
    }
    emit readyRead();
    VornSerialWaits::processEvents(m_intervalMs);
}

void VornDirectPort::countSent(int bytes)
{
    m_counters.addWritten(quint64(bytes), true);
}

// For 100 characters of 1.02 ms this is 103 ms, rounded up, plus the margin of 500: 603 ms.
int VornDirectPort::lineTimeMs(int count) const
{
    return int(std::ceil(float(count) * m_charMs)) + kDeviceMarginMs;
}

void VornDirectPort::countFailure()
{
    m_counters.addOutcome(false);
}
