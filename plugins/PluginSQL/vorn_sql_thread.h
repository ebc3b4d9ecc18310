#ifndef VORN_SQL_THREAD_H
#define VORN_SQL_THREAD_H

#include <QAtomicInt>
#include <QDeadlineTimer>
#include <QMutex>
#include <QPointer>
#include <QSemaphore>
#include <QScriptEngine>
#include <QScriptValue>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QThread>
#include <QVariantMap>

#include <array>
#include <atomic>

#include "structthrsql.h"
#include "vornsqlconnectionparams.h"
#include "vornsqlconnectionstate.h"
#include "vornsqlcounters.h"
#include "vornsqlevents.h"
#include "vornsqlstopclock.h"
#include "vornsqltaskqueue.h"

class QTextCodec;
class VORN_SQL;

// Everything of one script SQL connection: its parameters, the connection
// the script thread uses, the queue and the thread that run asynchronous
// tasks on a second connection of their own, the last statement and error,
// the counters and the subscribed notifications. The object lives in the
// script thread; only run() executes in the worker thread.
class VORN_sqlThr : public QThread
{
    Q_OBJECT

public:
    VORN_sqlThr(VORN_SQL* owner, QScriptEngine* engine);
    ~VORN_sqlThr() override;
    using QThread::event;

    VornSqlConnectionParams& params() { return m_state.params; }
    void setConnectionName(const QString& name);
    QString connectionName() const { return m_state.params.text(&VornSqlParamValues::connectionName); }
    void setParamToDb(QSqlDatabase& db) { m_state.params.applyTo(db); }

    bool open();
    bool close(bool stopThread);
    // The script's close(): the accepted tasks are worked through first,
    // those their callbacks queue meanwhile included, until the stop
    // clock's deadline; then the connection closes. False when it was not
    // open, and from a callback while a close or the end is under way.
    bool finishAndClose();
    bool start_thread();
    bool waitStart();
    void stop_thread(int ms);
    void requestCancelQuery();
    // The bounded end of a connection object: as finishAndClose(), but a
    // callback cannot queue more work; the callbacks run while the engine
    // lives. False when the thread still runs a statement.
    bool shutDown();
    // Forgets the owner that is going away before the thread ends.
    void releaseOwner() { m_state.sql = nullptr; }

    void setLast(structThrSql* task);
    void clearSqlResult();
    void setCodec(const QString& name);

    bool isValid() const { return m_state.db.isValid(); }
    bool isOpen() const { return m_state.db.isValid() && m_state.db.isOpen(); }
    bool isOpenError() const { return m_state.db.isOpenError(); }
    bool isSupportEvent() const
    {
        return m_state.db.isValid() && m_state.db.driver() && m_state.db.driver()->hasFeature(QSqlDriver::EventNotifications);
    }
    QString lastError() const;
    QString lastQuery() const
    {
        QMutexLocker lock(&m_state.mutexLast);
        return m_state.lastQuery;
    }
    int affectedRows() const
    {
        QMutexLocker lock(&m_state.mutexLast);
        return m_state.affectedRows;
    }
    void setTrace(bool on) { m_state.trace = on; }
    int timeNotUse() const { return m_timeNotUse.loadRelaxed(); }
    void setTimeNotUse(int ms) { m_timeNotUse.storeRelaxed(qMax(ms, kMinTimeNotUseMs)); }
    bool enableNull() const { return m_state.enableNull; }
    void setEnableNull(bool on) { m_state.enableNull = on; }
    int taskSize() { return m_state.queue.size(); }
    int taskLimit() const { return m_state.queue.limit(); }
    void setTaskLimit(int tasks) { m_state.queue.setLimit(tasks); }

    QStringList events() const;
    bool add_event(const QString& name);
    bool rem_event(const QString& name);
    bool tables(int type);
    QVariant hasFeature() const;
    QVariantMap lastErrors() const;

    QScriptValue query(const QString& sql);
    QScriptValue exec(const QString& proc, const QScriptValue& asql);
    QString procedureSql(const QString& name, int count) const;
    bool detachSqlResult(structThrSql* task);

    bool appendSqlTask(structThrSql* task);
    bool appendSqlTaskType(taskSqlType type);
    bool transaction();
    bool commit();
    bool rollback();

    QScriptValue counters(QScriptEngine* engine);

    // For the collaborators, which share m_state with the connection.
    // False, with the message while tracing, when the script connection
    // is not open.
    bool connectionOpen(const char* function);
    // A task done in the worker thread, on its way to the script thread.
    void handBack(structThrSql* sqlTask);
    // Hands every waiting task back unexecuted, with `reason` as its error
    // text; the count is logged once the stop is over.
    void dropQueued(const QString& reason);
    // The reason of a task dropped at a stop.
    static QString stoppedText();
    void setLastError(const QSqlError& error);
    void setThreadDriver(QSqlDriver* driver, int backend);

    static int s_typeFloat;
    static constexpr int kMinTimeNotUseMs = 60000;

signals:
    void opened();
    void closed();
    void cancelQuery();
    void query_finish(const QScriptValue& a1, const QScriptValue& a2, const QScriptValue& a3, const QScriptValue& a4);
    void event(const QString& name, QSqlDriver::NotificationSource source, const QVariant& payload);
    void s_msg(const char* file, int line, const char* function, const QString& text, int level);

public slots:
    bool setScriptValueThis(const QScriptValue& scriptValue);

protected:
    void run() override;

private:
    Q_INVOKABLE void completeAsyncTask(structThrSql* sqlTask);

    void reportOpenFailure();
    void bindNotifications();
    void unbindNotifications();
    // Commit and rollback of the script connection, and the same step queued
    // for the worker's connection.
    bool transactionStep(bool (QSqlDatabase::*step)(), taskSqlType type);
    void reportDropped();
    // In the script thread once the thread has ended: a task queued while
    // it was on its way out gets a thread of its own.
    void threadEnded();
    // Refuses a task with an error the script reads in lastError.
    bool refuseTask(structThrSql* task, const QString& text);
    // What finishAndClose() and shutDown() share: false when the thread
    // still runs a statement.
    bool finishTasks(const QDeadlineTimer& end);
    // Waits until the thread hands a task back or ends, at most `ms`, then
    // runs the completions it handed back meanwhile.
    void deliverFor(qint64 ms);
    void deliverCompletions();
    // What the callbacks of the waiting tasks will take, twice over.
    qint64 dropCostMs() const;

    VornSqlConnectionState m_state;
    VornSqlEvents m_events;
    QAtomicInt m_timeNotUse;
    QMutex m_mutexCancel;
    QSqlDriver* m_thrDriver = nullptr;
    int m_thrBackend = 0;
    int m_conNumber = 0;
    // Whether the connection is going: a close works through the queue and
    // takes what its callbacks queue (Finishing); the end of the object, and
    // a close past its time, take nothing more (Ending).
    enum class Life { Serving, Finishing, Ending };
    std::atomic<Life> m_life {Life::Serving};
    // Tasks accepted whose completion has not run yet; script thread only.
    int m_unfinished = 0;
    // Counts hand-backs and the thread's end while the connection goes, so
    // that the wait for them ends at once.
    QSemaphore m_handedBack;
    // A full queue is logged once until a task is queued again.
    bool m_fullReported = false;
    QAtomicInt m_dropped;
    // What the last completions of tasks handed back undone took in the
    // script.
    using CompletionCosts = std::array<qint64, 8>;
    CompletionCosts m_undoneNs {};
    size_t m_nextUndone = 0;
    VornSqlStopClock m_stopClock;

    static QAtomicInt s_conCounter;
};

#endif
