#ifndef VORNTHREAD_H
#define VORNTHREAD_H

#include <QHash>
#include <QPointer>
#include <QScriptValue>
#include <QScriptable>
#include <QString>
#include <QVariant>

#include <memory>

#include "jscallfunc.h"

class QScriptEngine;
class VornPost;
class VornThreadCore;
class VornThreadRunner;

// The script `Thread`: one script file evaluated in a worker thread with an
// engine of its own, serving calls that the creating script queues by
// function name. The object lives in the creating engine's thread and is a
// child of that engine; the worker (VornThreadRunner) shares only the core
// with it. An engine is only ever used by its own thread: arguments are
// copied out of the creating engine when a call is queued and into the
// worker's engine when it runs, results the other way, and the outcome of
// a call comes back to the creating thread by queued invocation.
class VornThread : public QObject, protected QScriptable
{
    Q_OBJECT
    Q_PROPERTY(bool isFinished READ isFinished)
    Q_PROPERTY(bool isRunning READ isRunning)
    Q_PROPERTY(QVariant isEvaluate READ isEvaluate)
    Q_PROPERTY(QString threadId READ threadId)
    Q_PROPERTY(bool debug READ debug WRITE setDebug)

public:
    // Reads the script's arguments from the creator's current call: the
    // script file, then in any order a bool (debug) and an entry function.
    VornThread(QObject* server, QObject* post, QScriptEngine* creator);
    ~VornThread() override;

    bool isFinished() const;
    bool isRunning() const;
    QVariant isEvaluate() const;
    QString threadId() const;
    bool debug() const;
    void setDebug(bool on);

    VornThreadCore& core() { return *m_core; }
    VornPost* post() const;

signals:
    void jsQueue_idle(QObject*);
    void destroy(QObject*);
    void isEval(QObject*);
    void halt(QObject*);
    void abortEval();
    void _exception(QString);

public slots:
    bool setScriptValueThis(QScriptValue scriptValue);
    void deleteLater();
    void start();
    void stop();
    void go_stop();
    int tasksSize();
    QScriptValue eval();
    QVariant all_counters();
    void abortEvaluation();

private:
    friend class VornThreadCore;

    struct Callback
    {
        QScriptValue ctxObj;
        QScriptValue callBackFn;
    };

    // In this object's thread: one call's outcome reaches its callback.
    void setPerformed(JSCallFunc* record);
    bool appendTask(JSCallFunc* record);
    void removeAllTasks();
    static QString errorText(const JSCallFunc* record);
    void logCallSite(const JSCallFunc* record, const QString& verb, const QString& step) const;
    void capturePlugins();
    QString fileName() const;
    bool takesCalls() const;

    std::shared_ptr<VornThreadCore> m_core;
    VornThreadRunner* m_runner;
    QScriptValue m_scriptValueThis;
    QPointer<QScriptEngine> m_creator;
    QString m_entryFunction;
    // A failed construction never starts the worker; calls made before the
    // first start wait in the queue for the worker's engine.
    enum class Start { Refused, Pending, Done };
    Start m_start = Start::Refused;

    // The creating thread's side of the queued calls.
    QHash<quint64, Callback> m_callbacks;
    quint64 m_nextCallbackId = 0;
};

#endif
