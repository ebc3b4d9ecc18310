#ifndef VORNEVALABORTER_H
#define VORNEVALABORTER_H

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <atomic>
#include <memory>

class QScriptContext;
class QScriptEngine;
class QScriptValue;
class VornAbortWatch;

// Ends script evaluations that hold the main thread. Posts share that
// thread, so a handler that never returns keeps every signal notifier,
// socket and timer from running: a stop asked from another thread (a
// signal, the command channel) or a stop that overran its time has to
// reach the engine from outside.
//
// The engine may only be touched in its own thread. From elsewhere the
// aborter only switches on the engines' event processing (plain stores)
// and posts an event; the engine's periodic check delivers that event in
// the main thread. There every engine is marked to abort at its next check
// (a handler called as a function does not count as evaluating, so the
// running one cannot be told apart; one waiting in a call that runs the
// event loop has the abort thrown into that call) and event processing is
// switched off again, so that nothing else runs under the script; what was
// asked to follow the abort is posted and runs once the script has unwound.
class VornEvalAborter : public QObject
{
    Q_OBJECT
public:
    // Created in the main thread on first use.
    static VornEvalAborter& instance();
    ~VornEvalAborter() override;

    // Main thread: every engine that evaluates there.
    void addEngine(QScriptEngine* engine);
    void removeEngine(QScriptEngine* engine);

    // Any thread: aborts what runs in the main thread now; persistent, also
    // everything after that until disarm(). member of receiver, when given,
    // is invoked queued after the abort.
    void request(const QString& reason, bool persistent = false, QObject* receiver = nullptr,
                 const char* member = nullptr);

    // Main thread, at the start of a stop: the marks of engines that ran
    // nothing must not reach the stop's own scripts.
    void settle();
    // Main thread: from ms on, every evaluation is aborted until disarm.
    void armDeadline(int ms, const QString& reason);
    void disarm();

    // Once fd becomes readable: request(reason, false, receiver, member).
    // Watches one descriptor; the receiver calls unwatch() before it goes.
    void watchReadable(int fd, const QString& reason, QObject* receiver, const char* member);
    void unwatch();

    bool anyEvaluating() const;
    // Why a script of the engine was stopped; empty when it was not.
    QString abortReason(const QScriptEngine* engine) const;

protected:
    bool event(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    VornEvalAborter();
    struct FollowUp
    {
        QPointer<QObject> receiver;
        QByteArray member;
    };

    void abortRunning();
    static void markForAbort(QScriptEngine* engine);
    static QScriptValue abortHere(QScriptContext* context, QScriptEngine* engine);
    void setEnginePolling(bool on);
    void postFollowUps();
    VornAbortWatch& watch();

    mutable QMutex m_mutex;
    QList<QScriptEngine*> m_engines;
    QString m_reason;
    QList<FollowUp> m_followUps;
    std::atomic<bool> m_pending{false};
    std::atomic<bool> m_expired{false};
    int m_tickTimer = 0;
    QSet<QScriptEngine*> m_marked;
    std::unique_ptr<VornAbortWatch> m_watch;
};

#endif
