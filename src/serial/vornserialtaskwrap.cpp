/*
 * Implements a script's serial task around one record, m_task, whose address is handed to the
 * elevator when the task is performed. Setters check a value and store it in the record, or refuse
 * it with a script error. Outcome fields such as the reply, status and error are read through
 * resultOf() and written through writeResult(), while the request fields are touched directly.
 * perform() offers the record, at once or from a single-shot timer, and the slots setPrewrited(),
 * setFroze() and setPerformed() bring the course of the exchange back as signals. Before the
 * object goes away or changes port, the record is taken out of its queue.
 */
#include "vornserialtaskwrap.h"

#include <QScriptEngine>
#include <QTimer>

#include "vornargumentrefusal.h"
#include "vornblobcopy.h"
#include "vornbytearrayclass.h"
#include "vorndirectport.h"
#include "vornelevator.h"
#include "vornlog.h"
#include "vornserialcodes.h"
#include "vornserialqueue.h"
#include "vorntrace.h"

namespace {

constexpr uint kMaxPriority = 255;
constexpr uint kMaxStopChar = 255;
constexpr uint kMaxTimePacketMs = 200;
constexpr uint kMinTimeoutReadMs = 50;
constexpr uint kMaxTimeoutReadMs = 15000;
constexpr uint kMaxPerformDelayMs = 90000;
// Held as unsigned 64-bit to match the cast in froze(): -1 turns into a huge number and is
// refused.
constexpr qulonglong kMaxFreezeMs = 30000;

// Reads the bytes as a C string, so the text ends at the first zero byte: 41 42 00 43 gives "AB".
// Binary replies have to be read as byte arrays.
QString textUpToZero(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes.constData());
}

} // namespace

VornSerialTaskWrap::VornSerialTaskWrap(QObject* server, QObject* post, QScriptEngine* engine)
    : QObject(post)
    , m_engine(engine)
    , m_elevator(VornElevator::instance())
    , m_performTimer(new QTimer(this))
    , m_settings(VornLineSettings::Kind::Task, m_task.line, this, "src/serial/vornserialtaskwrap",
                 {[this](const QString& text) { refusal().outOfRange(text); },
                  [this](bool retime) {
                      // The timing is recomputed only when the changed setting asks for it.
                      if (retime)
                          m_task.updateTiming();
                  },
                  [] { return false; }})
{
    Q_UNUSED(server)
    m_task.taskObject = this;
    // Both clocks start here so that elapsed() has a defined value before the first exchange.
    m_lastPerform.start();
    m_lastPerformed.start();
    m_performTimer->setSingleShot(true);
    connect(m_performTimer, &QTimer::timeout, this, qOverload<>(&VornSerialTaskWrap::perform));
}

VornSerialTaskWrap::~VornSerialTaskWrap()
{
    m_performTimer->stop();
    VornElevator* elevator = VornElevator::instance();
    if (!elevator)
        return;
    // The task's own queue is asked directly; without one the elevator does the removal. Either
    // way the record must be out before its memory goes.
    if (VornSerialQueue* queue = liveQueue())
        queue->removeTasks(this);
    else
        elevator->removeTasks(this);
    // Cleared only after the removal, because the queue tells the owner of a record by this
    // pointer.
    m_task.taskObject.clear();
    emit destroy();
}

// Every refusal of the serial objects is a SyntaxError, whatever its reason:
// the scripts of the field catch them by that kind.
VornArgumentRefusal VornSerialTaskWrap::refusal() const
{
    return VornArgumentRefusal(m_engine).keepingKind(QScriptContext::SyntaxError);
}

void VornSerialTaskWrap::refuseRange(const char* name, const char* range)
{
    refusal().outOfRange(tr("%1 может иметь значения %2").arg(QLatin1String(name), QLatin1String(range)));
}

void VornSerialTaskWrap::trace(const QString& text) const
{
    if (m_task.debug)
        VORN_TRACE_PLAIN << '\t' << objectName() << text;
}

VornSerialQueue* VornSerialTaskWrap::liveQueue() const
{
    // The cast is unchecked, so nothing but a VornSerialQueue may be put into the record's queue
    // field. Null means the task has no queue, and callers test for it.
    return static_cast<VornSerialQueue*>(m_task.queue.data());
}

// A task is held by one queue at most: moving it to another port takes it
// out of the queue of the old one.
void VornSerialTaskWrap::leaveQueue()
{
    // The removal comes first, since clearing the pointer loses the way to the queue.
    if (VornSerialQueue* queue = liveQueue())
        queue->removeTasks(this);
    m_task.queue.clear();
}

void VornSerialTaskWrap::setPortName(const QString& name)
{
    if (name != m_task.portName)
        leaveQueue();
    m_task.portName = name;
    m_task.queue.clear();
}

QString VornSerialTaskWrap::parity() const
{
    return VornSerialCodes::parityName(m_task.line.parity);
}

QString VornSerialTaskWrap::flowControl() const
{
    return VornSerialCodes::flowControlName(m_task.line.flowControl);
}

// The limits are compared unsigned, so negative numbers fail too.
void VornSerialTaskWrap::setPriority(int priority)
{
    // As unsigned, -1 becomes 4294967295 and fails the same test as 256. A refused value leaves
    // the old priority in place.
    if (uint(priority) > kMaxPriority) {
        refuseRange("priority", "0-255");
        return;
    }
    m_task.priority = priority;
}

void VornSerialTaskWrap::setStopChar(int code)
{
    if (uint(code) > kMaxStopChar) {
        refuseRange("stopChar", "0-255");
        return;
    }
    // Under Rtu an accepted code is stored as 0, whatever the script gave.
    m_task.stopChar = m_task.modbus == VornSerialCodes::Rtu ? 0 : quint8(code);
}

void VornSerialTaskWrap::setTimePacket(int ms)
{
    if (uint(ms) > kMaxTimePacketMs) {
        refuseRange("timePacket", "0-200 ms");
        return;
    }
    m_task.timePacket = ms;
}

void VornSerialTaskWrap::setTimeoutRead(int ms)
{
    // Both ends are allowed: 50 and 15000 pass, 49 and 15001 are refused.
    if (uint(ms) < kMinTimeoutReadMs || uint(ms) > kMaxTimeoutReadMs) {
        refuseRange("timeoutRead", "50-15000 ms");
        return;
    }
    m_task.timeoutRead = ms;
}

QString VornSerialTaskWrap::modbus() const
{
    return VornSerialCodes::protocolName(m_task.modbus);
}

// Only the first letter counts, and for the KKM names the fifth and ninth.
void VornSerialTaskWrap::setModbus(const QString& name)
{
    const QByteArray text = name.toLower().toLocal8Bit();
    int code = -1;
    // An empty name has no first letter; the 0 leads to the default branch and so to the refusal.
    switch (text.isEmpty() ? 0 : text.at(0)) {
    case 'a':
        code = VornSerialCodes::Ascii;
        break;
    case 'i':
        code = VornSerialCodes::Int;
        break;
    case 'n':
        code = VornSerialCodes::None;
        break;
    case 'p':
        code = VornSerialCodes::Polimaster;
        break;
    case 'r':
        code = VornSerialCodes::Rtu;
        break;
    case 'k':
        // In "kkm_shtr1" index 4 is 's' and index 8 is '1'. The size test comes first, so a short
        // name such as "kkm" is refused without reading past its end.
        if (text.size() >= 9 && text.at(4) == 's' && (text.at(8) == '1' || text.at(8) == '2'))
            code = text.at(8) == '1' ? VornSerialCodes::KkmShtr1 : VornSerialCodes::KkmShtr2;
        break;
    default:
        break;
    }
    // Unlike the numeric setters, an unknown name does not keep the old protocol: None is stored
    // and then the refusal is raised.
    m_task.modbus = code < 0 ? VornSerialCodes::None : code;
    if (code < 0)
        refuseRange("modbus", "'none' 'ascii' 'rtu' 'polimaster' 'kkm_shtr1' 'kkm_shtr2'");
}

QScriptValue VornSerialTaskWrap::writeByteArray() const
{
    return VornByteArrayClass::toScriptValue(m_engine, m_task.writeData);
}

void VornSerialTaskWrap::setWriteByteArray(const QScriptValue& value)
{
    VornBlobCopy(&m_task.writeData).copyFrom(value, true, false);
}

QString VornSerialTaskWrap::writeString() const
{
    return textUpToZero(m_task.writeData);
}

void VornSerialTaskWrap::setWriteString(const QString& text)
{
    m_task.writeData = text.toLocal8Bit();
}

void VornSerialTaskWrap::setReply(const QByteArray& bytes)
{
    // The lambda holds bytes by reference, so it has to run before writeResult() returns.
    m_task.writeResult([&bytes](PORTRASK& result) { result.readData = bytes; });
}

QScriptValue VornSerialTaskWrap::readByteArray() const
{
    return VornByteArrayClass::toScriptValue(m_engine, reply());
}

void VornSerialTaskWrap::setReadByteArray(const QScriptValue& value)
{
    // Converted into a local array first, so that the script value is read outside writeResult().
    QByteArray bytes;
    VornBlobCopy(&bytes).copyFrom(value, true, false);
    setReply(bytes);
}

QString VornSerialTaskWrap::readString() const
{
    return textUpToZero(reply());
}

void VornSerialTaskWrap::setReadString(const QString& text)
{
    setReply(text.toLocal8Bit());
}

void VornSerialTaskWrap::setCntBytesToRead(int count)
{
    m_task.writeResult([count](PORTRASK& result) { result.cntBytesToRead = count; });
}

QString VornSerialTaskWrap::statusString() const
{
    return VornSerialCodes::statusText(status());
}

QString VornSerialTaskWrap::errorString() const
{
    return VornSerialCodes::errorText(error());
}

bool VornSerialTaskWrap::isTimeout() const
{
    return error() == VornSerialCodes::ReadTimeout;
}

bool VornSerialTaskWrap::isFatal() const
{
    const int code = error();
    // Relies on the order of the codes, with ReadFailed as the lower end and OpenFailed as the
    // upper. A new code placed between them becomes fatal too.
    return code <= VornSerialCodes::OpenFailed && code >= VornSerialCodes::ReadFailed;
}

qlonglong VornSerialTaskWrap::isFroze()
{
    return m_elevator ? m_elevator->isFroze(&m_task) : 0;
}

QString VornSerialTaskWrap::errorToString(int code)
{
    return VornSerialCodes::errorText(code);
}

void VornSerialTaskWrap::config(int baudRate, int dataBits, int stopBits, QString parity, QString flowControl)
{
    m_settings.config(baudRate, dataBits, stopBits, parity, flowControl);
}

void VornSerialTaskWrap::config(int baudRate, int dataBits, int stopBits, int parity, int flowControl)
{
    m_settings.config(baudRate, dataBits, stopBits, parity, flowControl);
}

// Blocks the calling thread; the worker lets it go through the wait flag.
bool VornSerialTaskWrap::waitForReadyRead(int msecs)
{
    trace(QStringLiteral("waitForReadyRead %1").arg(m_task.completion.state()));
    const bool result = m_task.completion.await(msecs);
    trace(result ? QStringLiteral("true") : QStringLiteral("false"));
    return result;
}

bool VornSerialTaskWrap::perform()
{
    if (!m_elevator)
        return false;
    // Drops a delayed start still pending, which would otherwise offer the task a second time.
    m_performTimer->stop();
    // Taken once, before the signals, so preQueue and inQueue carry the same number however long a
    // handler takes.
    const qlonglong t = m_lastPerform.elapsed() + m_lastPerformed.elapsed();
    // Sent before the offer, so a directly connected handler can still change the record that is
    // about to be queued.
    emit preQueue(t);
    if (!m_elevator->appendTask(&m_task)) {
        trace(QStringLiteral("perform false"));
        return false;
    }
    // Restarted only for an accepted offer; after a refusal lastPerform goes on counting from the
    // earlier one.
    m_lastPerform.start();
    emit inQueue(t);
    return true;
}

void VornSerialTaskWrap::perform(int ms)
{
    if (uint(ms) > kMaxPerformDelayMs) {
        refuseRange("perform(ms)", "0-90000 ms");
        return;
    }
    // Zero offers the task within this call instead of waiting for the event loop. The result is
    // not passed on, so a refusal shows only in the missing inQueue signal and the trace.
    if (ms == 0) {
        perform();
        return;
    }
    // Starting a running timer replaces its deadline: perform(5000) followed a second later by
    // perform(1000) fires once, 2 s after the first call.
    m_performTimer->start(ms);
    trace(QStringLiteral("perform %1 ms").arg(ms));
}

void VornSerialTaskWrap::perform_cancel()
{
    m_performTimer->stop();
    if (VornSerialQueue* queue = liveQueue())
        queue->removeTasks(this);
}

// Cancels just the delayed start. A task already queued stays there, unlike after
// perform_cancel().
void VornSerialTaskWrap::perform_stop()
{
    m_performTimer->stop();
}

void VornSerialTaskWrap::froze(qlonglong ms)
{
    if (qulonglong(ms) > kMaxFreezeMs) {
        refuseRange("froze(ms)", "0-30000 ms");
        return;
    }
    if (m_elevator)
        m_elevator->froze(&m_task, ms);
}

int VornSerialTaskWrap::tasksSize()
{
    VornSerialQueue* queue = liveQueue();
    return queue ? queue->tasksSize() : 0;
}

// Closes an exchange on the object's side. The order matters to handlers of performed(): by then
// the status is final, the polling is counted and the clock has restarted.
void VornSerialTaskWrap::setPerformed()
{
    m_task.completion.delivered();
    // The outcome follows from the error code alone: 0 gives Done, another value gives Failed.
    m_task.writeResult([](PORTRASK& result) {
        result.status = result.error != 0 ? VornSerialCodes::Failed : VornSerialCodes::Done;
    });
    m_task.countPolling();
    // Stopped before performed() is emitted, so that a perform(ms) called in the handler keeps its
    // timer.
    m_performTimer->stop();
    trace(QStringLiteral("performed"));
    m_lastPerformed.start();
    emit performed();
}

void VornSerialTaskWrap::setPrewrited()
{
    trace(QStringLiteral("prewrited"));
    // The signal goes out before the queue is told, so a directly connected handler has finished
    // its work by the time prewriteHandled() is called.
    emit prewrited(m_lastPerformed.elapsed());
    if (VornSerialQueue* queue = liveQueue())
        queue->prewriteHandled(&m_task);
}

// The worker has let go of the task: it is offered again once the freeze
// is over.
void VornSerialTaskWrap::setFroze(qint64 ms)
{
    trace(QStringLiteral("frozen: wait %1").arg(ms));
    emit frozen(ms);
    // Started after the signal, so a delay set by a frozen handler through perform(ms) is replaced
    // by the freeze time.
    m_performTimer->start(int(ms));
}

bool VornSerialTaskWrap::checked(VornTaskChecksums::Verdict verdict, const char* function)
{
    if (verdict == VornTaskChecksums::Verdict::TooShort)
        VLOG_FROM(this, "src/serial/vornserialtaskwrap", function, tr("не достаточно данных для расчета"), LogError);
    // Too short and wrong both come back as false; the log entry is what tells them apart.
    return verdict == VornTaskChecksums::Verdict::Right;
}

bool VornSerialTaskWrap::crc16()
{
    return checked(VornTaskChecksums::crc16(reply()), "crc16");
}

bool VornSerialTaskWrap::crc16_ccitt(ushort skipFirstBytes)
{
    return checked(VornTaskChecksums::crc16Ccitt(reply(), skipFirstBytes), "crc16_ccitt");
}

bool VornSerialTaskWrap::crcLRC(ushort skipFirstBytes)
{
    return checked(VornTaskChecksums::lrc(reply(), skipFirstBytes), "crcLRC");
}

bool VornSerialTaskWrap::csAscii(bool numb)
{
    return checked(VornTaskChecksums::asciiSum(reply(), numb), "csAscii");
}

bool VornSerialTaskWrap::csElemer()
{
    return checked(VornTaskChecksums::elemer(reply()), "csElemer");
}

bool VornSerialTaskWrap::csPolimaster()
{
    return checked(VornTaskChecksums::polimaster(reply()), "csPolimaster");
}

// Stored as they are, without the setters' checks.
void VornSerialTaskWrap::copy(QVariant vtask)
{
    QObject* source = vtask.value<QObject*>();
    const auto* port = qobject_cast<VornDirectPort*>(source);
    const auto* task = qobject_cast<VornSerialTaskWrap*>(source);
    // A variant without an object gives a null source, both casts then give null, and the call
    // ends in this refusal. The task is still in its queue at that point.
    if (!port && !task) {
        refusal().wrongType(VornLineSettings::notCopyableText(QStringLiteral("copy(task);")));
        return;
    }
    leaveQueue();
    if (port) {
        // The port's line replaces the whole structure, so the task's own silence is saved and put
        // back: with 5 here and 3 in the port, 5 stays.
        const int silence = m_task.line.silence;
        m_task.portName = port->portName();
        m_task.line = port->lineForCopy();
        m_task.line.silence = silence;
        m_task.debug = port->debug();
        m_task.priority = int(port->priority());
    } else {
        // Copied field by field because the record also holds its owner, its queue, the bytes to
        // send and the outcome, which must stay this task's own.
        const PORTRASK& from = task->m_task;
        m_task.portName = from.portName;
        m_task.line = from.line;
        m_task.priority = from.priority;
        m_task.timeoutRead = from.timeoutRead;
        m_task.modbus = from.modbus;
        m_task.echo = from.echo;
        m_task.debug = from.debug;
        m_task.stopChar = from.stopChar;
        setCntBytesToRead(from.resultOf(&PORTRASK::cntBytesToRead));
        m_task.timePacket = from.timePacket;
        m_task.prewriteLock = from.prewriteLock;
    }
    // The line was stored without the setters that report a timing change, so the timing has to be
    // refreshed here.
    m_task.updateTiming();
}
