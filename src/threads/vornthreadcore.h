#ifndef VORNTHREADCORE_H
#define VORNTHREADCORE_H

#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QPointer>
#include <QScriptProgram>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

#include "vornthreadcounters.h"
#include "vornthreadqueue.h"

class QObject;
class QScriptEngine;
class VornPost;
class VornThread;
struct JSCallFunc;

// What a script thread's worker shares with the Thread object: the queue,
// the counts, the script and what its engine is set up with. Held by both,
// so a worker that outlives its object (one stuck in a native call when the
// object had to go) still finds everything it uses. Whatever the worker
// has to tell the object travels to the object's thread through post(),
// and reaches the object only while it exists.
class VornThreadCore : public std::enable_shared_from_this<VornThreadCore>
{
public:
    using PluginObjects = QList<QPair<QString, QPointer<QObject>>>;

    explicit VornThreadCore(VornThread* owner);

    // Runs `what` in the application's thread, where the owner lives, with
    // the owner, unless the owner has gone by then. The application object
    // is the one receiver that outlives every worker.
    void post(std::function<void(VornThread*)> what);
    // The worker's news for the owner's signals: evaluating, idle, a
    // handler's exception, halted.
    void reportEvaluating();
    void reportIdle();
    void reportException(const QString& text);
    void reportHalted();
    // The outcome of a call on its way to the owner; freed on the way when
    // the owner has gone.
    void deliver(JSCallFunc* record);
    // Answers calls that never ran, with code -3 or -4.
    void answerRemoved(const QList<JSCallFunc*>& records, int code);
    // Called by the owner as it goes.
    void forgetOwner();

    // The worker's engine, known while it exists, so that an abort can be
    // queued to it from any thread.
    void setWorkerEngine(QScriptEngine* engine);
    void abortWorker();
    // The worker's: whether the evaluation that just returned was aborted.
    bool takeCallAborted();

    QString name() const { return guarded(m_name); }
    void setName(const QString& name) { setGuarded(m_name, name); }
    QString threadId() const { return guarded(m_threadId); }
    void setThreadId(const QString& id) { setGuarded(m_threadId, id); }
    QString evalName() const { return guarded(m_evalName); }
    void setEvalName(const QString& name) { setGuarded(m_evalName, name); }
    // A log line with the thread's name as its source.
    void log(const char* file, int line, const char* function, const QString& text, int level) const;

    VornThreadQueue queue;
    VornThreadCounters counters;
    // Calls taken by the worker whose outcome is not delivered yet.
    std::atomic<int> undelivered{0};
    std::atomic<bool> debug{false};

    // Set by the owner before the worker starts; read by the worker.
    QScriptProgram program;
    QStringList nativeCtorNames;
    PluginObjects plugins;
    QPointer<QObject> server;
    QPointer<QObject> postObject;
    // The object the worker's script sees as thisThread.
    QObject* const scriptObject;
    VornPost* owningPost() const;

    // The worker's own: the throttle of _exception.
    QElapsedTimer exceptionTimer;

private:
    QString guarded(const QString& field) const;
    void setGuarded(QString& field, const QString& value);

    QMutex m_engineMutex;
    QScriptEngine* m_workerEngine = nullptr;
    std::atomic<bool> m_callAborted{false};
    // Touched in the owner's thread only.
    QPointer<VornThread> m_owner;
    mutable QMutex m_nameMutex;
    QString m_name;
    QString m_threadId;
    QString m_evalName;
};

#endif
