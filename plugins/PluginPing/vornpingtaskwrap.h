/*
 * Declares the ping task as scripts see it: properties over one request record, slots that start,
 * delay, cancel or await a run, and signals that report its course. Scripts use the public part,
 * while the protected slots take the queue's reports. Request fields are written under the
 * record's mutex and read directly by the getters; status and error are atomics, read with acquire
 * loads.
 */
#ifndef VORNPINGTASKWRAP_H
#define VORNPINGTASKWRAP_H

#include <QElapsedTimer>
#include <QVariant>

#include "pingask.h"
#include "plugin_base.h"

class QTimer;
class VornArgumentRefusal;
class VornPingElevator;

// The scripts' `PingTaskWrap`: one ICMP echo task. The script sets the
// target and the request, then perform()s it and waits for performed(), or
// blocks in waitForReadyRead(). The target's queue performs a copy of the
// task and hands the outcome back into this object's record, telling it
// through the protected slots, queued into this object's thread.
class VornPingTaskWrap : public Plugin_base
{
    Q_OBJECT
    Q_PROPERTY(QString ipAddress READ ipAddress WRITE setIpAddress)
    Q_PROPERTY(int priority READ priority WRITE setPriority)
    Q_PROPERTY(int dataSize READ dataSize WRITE setDataSize)
    Q_PROPERTY(int timeout READ timeout WRITE setTimeoutRead)
    Q_PROPERTY(bool debug READ debug WRITE setDebug)
    Q_PROPERTY(bool prewriteLock READ prewriteLock WRITE setPrewriteLock)
    Q_PROPERTY(int status READ status)
    Q_PROPERTY(QString statusString READ statusString)
    Q_PROPERTY(int error READ error)
    Q_PROPERTY(bool isTimeout READ isTimeout)
    Q_PROPERTY(bool isFatal READ isFatal)
    Q_PROPERTY(qlonglong isFroze READ isFroze)
    Q_PROPERTY(bool isPerforming READ isPerforming)
    Q_PROPERTY(QString errorString READ getErrorString)
    Q_PROPERTY(double pollingPerMinute READ pollingPerMinute WRITE pollingPerMinute)
    Q_PROPERTY(qlonglong lastPerform READ lastPerform)
    Q_PROPERTY(qlonglong lastPerformed READ lastPerformed)

public:
    VornPingTaskWrap(QObject* parent, QScriptEngine* engine);
    ~VornPingTaskWrap() override;

    QString ipAddress() const { return m_task.ipAddress; }
    void setIpAddress(const QString& address);
    int priority() const { return m_task.priority; }
    void setPriority(int priority);
    int dataSize() const { return m_task.dataSize; }
    void setDataSize(int size);
    int timeout() const { return m_task.timeout; }
    void setTimeoutRead(int ms);
    bool debug() const { return m_task.debug; }
    void setDebug(bool on);
    bool prewriteLock() const { return m_task.prewriteLock; }
    void setPrewriteLock(bool on);
    // Pairs with the storeRelease() in setPerformed(): whoever sees the new status also sees what
    // was written before it.
    int status() const { return m_task.status.loadAcquire(); }
    QString statusString() const;
    int error() const { return m_task.error.loadAcquire(); }
    // Codes -4 and -1 have no entry in the error table, so errorString gives the unknown text for
    // them; this property and the next tell them apart.
    bool isTimeout() const { return error() == -4; }
    bool isFatal() const { return error() == -1; }
    qlonglong isFroze();
    // The positive codes are the stages under way, 1 and 2. A task still waiting at -1 does not
    // count as performing.
    bool isPerforming() const { return status() > 0; }
    QString getErrorString() const { return errorToString(error()); }
    double pollingPerMinute();
    void pollingPerMinute(double ignored);
    qlonglong lastPerform() const { return m_lastPerform.elapsed(); }
    qlonglong lastPerformed() const { return m_lastPerformed.elapsed(); }

    Q_INVOKABLE void copy(const QVariant& vtask);

signals:
    // Emitted from inside the destructor, so a receiver must not keep or use the object
    // afterwards.
    void destroy();
    void que_started();
    void que_finished();
    void preQueue(qlonglong ms);
    void inQueue(qlonglong ms);
    void prewrited(qlonglong ms);
    void performed();
    void frozen(qlonglong ms);

public slots:
    bool waitForReadyRead(int msecs);
    bool waitForReadyRead() { return waitForReadyRead(kDefaultWaitMs); }
    QString errorToString(int code) const;
    bool perform();
    void perform(int ms);
    void perform_cancel();
    void perform_stop();
    void froze(qlonglong ms);
    int tasksSize();
    QVariant all_counters();
    QVariant clear_counters();

protected slots:
    void setPerformed();
    void setPrewrited();
    void setFroze(qlonglong ms);

private:
    // The wait in milliseconds when a script calls waitForReadyRead() without an argument.
    static constexpr int kDefaultWaitMs = 500;

    VornArgumentRefusal refusal() const;
    // False after the refusal of an out-of-range value has been thrown.
    bool inRange(qint64 value, qint64 low, qint64 high, const char* what, const char* range);

    // Not owned, and null when there is no elevator, so check it before use.
    VornPingElevator* m_elevator = nullptr;
    // A child of this object, which deletes it; shared by perform(ms) and setFroze().
    QTimer* m_performTimer = nullptr;
    // Time since the last start that the elevator accepted.
    QElapsedTimer m_lastPerform;
    // Time since the last run that ended through setPerformed().
    QElapsedTimer m_lastPerformed;
    // The elevator is given this record's address, so it must stay in place while queued; the
    // destructor has it removed first.
    PINGASK m_task;
};

#endif
