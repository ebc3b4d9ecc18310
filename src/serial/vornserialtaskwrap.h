/*
 * Declares the script-facing task object, whose properties are thin views of one PORTRASK record.
 * Line settings pass through m_settings, which works directly on the record's line, while the
 * task's other rules are stored by the class itself. Values that come out of an exchange are
 * fetched through resultOf(), so they go a different way from the plain request fields. The object
 * keeps two clocks, one for the last accepted offer and one for the last finished exchange, and a
 * timer for delayed or frozen starts.
 */
#ifndef VORNSERIALTASKWRAP_H
#define VORNSERIALTASKWRAP_H

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QScriptValue>
#include <QVariant>

#include "portrask.h"
#include "vornlinesettings.h"
#include "vorntaskchecksums.h"

class QScriptEngine;
class QTimer;
class VornArgumentRefusal;
class VornElevator;
class VornSerialQueue;

// The scripts' `SerialTaskWrap`: one serial exchange task. The script sets
// the port's line and the task's rules, puts the bytes to send and calls
// perform(); the port's queue runs the exchange and reports back through
// the protected slots; performed() or waitForReadyRead() tell the script,
// which reads the reply and the outcome codes.
class VornSerialTaskWrap : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString portName READ portName WRITE setPortName)
    Q_PROPERTY(int baudRate READ baudRate WRITE writeBaudRate)
    Q_PROPERTY(QString parity READ parity WRITE writeParity)
    Q_PROPERTY(QString flowControl READ flowControl WRITE writeFlowControl)
    Q_PROPERTY(int stopBits READ stopBits WRITE writeStopBits)
    Q_PROPERTY(int dataBits READ dataBits WRITE writeDataBits)
    Q_PROPERTY(ushort rtsDelay READ rtsDelay WRITE setRtsDelay)
    Q_PROPERTY(ushort dtrDelay READ dtrDelay WRITE setDtrDelay)
    Q_PROPERTY(int priority READ priority WRITE setPriority)
    Q_PROPERTY(int silence READ silence WRITE setSilence)
    Q_PROPERTY(int silence_ms READ silence_ms)
    Q_PROPERTY(int intrvl_ms READ intrvl_ms)
    Q_PROPERTY(int cntBytesToRead READ cntBytesToRead WRITE setCntBytesToRead)
    Q_PROPERTY(int stopChar READ stopChar WRITE setStopChar)
    Q_PROPERTY(int timePacket READ timePacket WRITE setTimePacket)
    Q_PROPERTY(int timeoutRead READ timeoutRead WRITE setTimeoutRead)
    Q_PROPERTY(QString modbus READ modbus WRITE setModbus)
    Q_PROPERTY(bool echo READ echo WRITE setEcho)
    Q_PROPERTY(bool debug READ debug WRITE setDebug)
    Q_PROPERTY(bool prewriteLock READ prewriteLock WRITE setPrewriteLock)
    Q_PROPERTY(QScriptValue writeByteArray READ writeByteArray WRITE setWriteByteArray)
    Q_PROPERTY(QScriptValue writeArray READ writeByteArray WRITE setWriteByteArray)
    Q_PROPERTY(QString writeString READ writeString WRITE setWriteString)
    Q_PROPERTY(QScriptValue readByteArray READ readByteArray WRITE setReadByteArray)
    Q_PROPERTY(QScriptValue readArray READ readByteArray WRITE setReadByteArray)
    Q_PROPERTY(QString readString READ readString WRITE setReadString)
    Q_PROPERTY(int status READ status)
    Q_PROPERTY(QString statusString READ statusString)
    Q_PROPERTY(int error READ error)
    Q_PROPERTY(QString errorString READ errorString)
    Q_PROPERTY(bool isTimeout READ isTimeout)
    Q_PROPERTY(bool isFatal READ isFatal)
    Q_PROPERTY(qlonglong isFroze READ isFroze)
    Q_PROPERTY(bool isPerforming READ isPerforming)
    Q_PROPERTY(double pollingPerMinute READ pollingPerMinute WRITE resetPollingPerMinute)
    Q_PROPERTY(uint cmd_packet READ cmd_packet)
    Q_PROPERTY(uint num_packet READ num_packet)
    Q_PROPERTY(qlonglong lastPerform READ lastPerform)
    Q_PROPERTY(qlonglong lastPerformed READ lastPerformed)

public:
    // The object becomes a child of post and is deleted with it; server is accepted but not used.
    VornSerialTaskWrap(QObject* server, QObject* post, QScriptEngine* engine);
    ~VornSerialTaskWrap() override;

    // Gives a reference into this object, valid only as long as it lives. Outcome fields are
    // better read through resultOf(), as the getters here do.
    const PORTRASK& record() const { return m_task; }

    QString portName() const { return m_task.portName; }
    void setPortName(const QString& name);
    int baudRate() const { return m_task.line.baudRate; }
    QString parity() const;
    QString flowControl() const;
    int stopBits() const { return m_task.line.stopBits; }
    int dataBits() const { return m_task.line.dataBits; }
    ushort rtsDelay() const { return m_task.line.rtsDelay; }
    void setRtsDelay(ushort ms) { m_settings.setRtsDelay(ms); }
    ushort dtrDelay() const { return m_task.line.dtrDelay; }
    void setDtrDelay(ushort ms) { m_settings.setDtrDelay(ms); }
    int priority() const { return m_task.priority; }
    void setPriority(int priority);
    int silence() const { return m_task.line.silence; }
    void setSilence(int chars) { m_settings.setSilence(chars); }
    // Derived from the line and therefore without a setter; it changes when the record's timing is
    // updated.
    int silence_ms() const { return m_task.silence_ms; }
    int intrvl_ms() const { return m_task.intrvl_ms; }
    // Set by the script, yet kept among the outcome fields, so both directions use resultOf() and
    // writeResult().
    int cntBytesToRead() const { return m_task.resultOf(&PORTRASK::cntBytesToRead); }
    void setCntBytesToRead(int count);
    int stopChar() const { return m_task.stopChar; }
    void setStopChar(int code);
    int timePacket() const { return m_task.timePacket; }
    void setTimePacket(int ms);
    int timeoutRead() const { return m_task.timeoutRead; }
    void setTimeoutRead(int ms);
    QString modbus() const;
    void setModbus(const QString& name);
    bool echo() const { return m_task.echo; }
    void setEcho(bool on) { m_task.echo = on; }
    bool debug() const { return m_task.debug; }
    void setDebug(bool on) { m_task.debug = on; }
    bool prewriteLock() const { return m_task.prewriteLock; }
    void setPrewriteLock(bool on) { m_task.prewriteLock = on; }
    QScriptValue writeByteArray() const;
    void setWriteByteArray(const QScriptValue& value);
    QString writeString() const;
    void setWriteString(const QString& text);
    QScriptValue readByteArray() const;
    void setReadByteArray(const QScriptValue& value);
    QString readString() const;
    void setReadString(const QString& text);
    int status() const { return m_task.resultOf(&PORTRASK::status); }
    QString statusString() const;
    int error() const { return m_task.resultOf(&PORTRASK::error); }
    QString errorString() const;
    bool isTimeout() const;
    bool isFatal() const;
    qlonglong isFroze();
    // Takes a positive status as running, so the sign chosen for a status code decides what
    // scripts see here.
    bool isPerforming() const { return status() > 0; }
    double pollingPerMinute() { return m_task.pollingPerMinute(); }
    // The value is ignored and the write itself is the command: assigning 0 or 100 resets the
    // count alike.
    void resetPollingPerMinute(double) { m_task.resetPolling(); }
    uint cmd_packet() const { return m_task.resultOf(&PORTRASK::cmd_packet); }
    uint num_packet() const { return m_task.resultOf(&PORTRASK::num_packet); }
    // Milliseconds since the last accepted perform(), or since construction when there was none.
    qlonglong lastPerform() const { return m_lastPerform.elapsed(); }
    qlonglong lastPerformed() const { return m_lastPerformed.elapsed(); }

signals:
    // Emitted from the destructor body after the task has left its queue. The members still exist
    // then, but a receiver must not keep the pointer.
    void destroy();
    // Sent for an offer even if it is then refused; inQueue follows only when it was accepted.
    void preQueue(qlonglong ms);
    void inQueue(qlonglong ms);
    void prewrited(qlonglong ms);
    void performed();
    void frozen(qlonglong ms);

public slots:
    // Holds up the calling thread, so the object's timer and queued signals on that thread do not
    // run meanwhile.
    bool waitForReadyRead(int msecs = 500);
    QString errorToString(int code);
    // The defaults exist only in this overload, so config(9600, 8, 1) comes here with "n" for
    // both; numeric codes need all five arguments.
    void config(int baudRate, int dataBits, int stopBits, QString parity = QStringLiteral("n"),
                QString flowControl = QStringLiteral("n"));
    void config(int baudRate, int dataBits, int stopBits, int parity, int flowControl);
    bool perform();
    // A delayed start cannot report whether the queue took the task; the overload without
    // arguments returns that.
    void perform(int ms);
    void perform_cancel();
    void perform_stop();
    void froze(qlonglong ms);
    int tasksSize();
    bool crc16();
    bool crc16_ccitt(ushort skipFirstBytes = 0);
    // Skips one leading byte unless told otherwise, while crc16_ccitt() starts at the first: for a
    // reply of 10 bytes the defaults leave out 1 and 0.
    bool crcLRC(ushort skipFirstBytes = 1);
    bool csAscii(bool numb = false);
    bool csElemer();
    bool csPolimaster();

protected slots:
    void setPerformed();
    void setPrewrited();
    void setFroze(qint64 ms);

public:
    // Accepts a VornDirectPort or another VornSerialTaskWrap. The variant lets one method take
    // both and refuse the rest itself.
    Q_INVOKABLE void copy(QVariant vtask);

private:
    // The property writers can be private because the code moc generates belongs to the class. C++
    // callers set the line through config() or copy().
    void writeBaudRate(int rate) { m_settings.setBaudRate(rate, true); }
    void writeParity(const QString& name) { m_settings.setParityS(name, true); }
    void writeFlowControl(const QString& name) { m_settings.setFlowControlS(name, true); }
    void writeStopBits(int code) { m_settings.setStopBits(code, true); }
    void writeDataBits(int bits) { m_settings.setDataBits(bits, true); }
    VornArgumentRefusal refusal() const;
    void refuseRange(const char* name, const char* range);
    VornSerialQueue* liveQueue() const;
    // Returned by value, so a caller works on bytes that stay the same even if a new reply is
    // stored meanwhile.
    QByteArray reply() const { return m_task.resultOf(&PORTRASK::readData); }
    void setReply(const QByteArray& bytes);
    void leaveQueue();
    bool checked(VornTaskChecksums::Verdict verdict, const char* function);
    void trace(const QString& text) const;

    // A plain pointer that is not owned: the engine must live as long as scripts use the task.
    QScriptEngine* m_engine;
    // Turns null when the elevator is deleted, which perform(), froze() and isFroze() test before
    // using it.
    QPointer<VornElevator> m_elevator;
    QTimer* m_performTimer;
    QElapsedTimer m_lastPerform;
    QElapsedTimer m_lastPerformed;
    // The elevator is given this member's address, so the record must stay in place while queued.
    // It is declared before m_settings, whose constructor takes a reference to its line; members
    // are built in this order.
    PORTRASK m_task;
    VornLineSettings m_settings;
};

#endif
