#ifndef VORNANSWERDELAY_H
#define VORNANSWERDELAY_H

#include <QPointer>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>

class QAbstractEventDispatcher;
class QSocketNotifier;
class VornEpollDispatcher;

// Requests waiting out the answer delay, in one queue per thread behind one
// timer. A timer per connection is inserted into the event loop's sorted
// timer list on every request, past the idle timers of every other
// connection: at a thousand connections that walk cost more than the
// request itself. The wake-up is a timerfd set to the front's due time to
// the nanosecond: a millisecond timer rounds up, and under load every
// request would wait up to a millisecond more with the thread idle.
// Requests without a delay run between two passes of the event loop, after
// every socket of the pass was read, without a wake-up of their own.
class VornAnswerDelay
{
public:
    static VornAnswerDelay& forThisThread();
    ~VornAnswerDelay();

    // Runs `due` in `ms` unless `owner` is gone by then. Equal delays run
    // in the order they were scheduled.
    void schedule(QObject* owner, int ms, std::function<void()> due);

    int pending() const { return int(m_entries.size()); }

private:
    struct Entry
    {
        qint64 dueNs;
        QPointer<QObject> owner;
        std::function<void()> due;
        bool delayed;
    };

    VornAnswerDelay();
    void fire();
    qint64 runTurn(qint64 now, qint64 turnNs);
    qint64 runTurnsServingSockets(qint64 now);
    void wakeFor(qint64 dueNs, qint64 nowNs);
    void armFor(qint64 dueNs, qint64 nowNs);
    void runDueAtPass();
    void timerCame();

    std::deque<Entry> m_entries;
    int m_timerFd = -1;
    std::unique_ptr<QSocketNotifier> m_wake;
    // Without a timerfd (descriptors exhausted at first use).
    QTimer m_timer;
    bool m_armed = false;
    qint64 m_armedNs = 0;
    // The thread's event loop, whose passes run the answers due.
    QPointer<QAbstractEventDispatcher> m_loop;
    // The same, when it can serve its ready sockets between two turns.
    QPointer<VornEpollDispatcher> m_readyOnlyLoop;
    bool m_servingSockets = false;
    QMetaObject::Connection m_afterPass;
    QMetaObject::Connection m_beforeWait;
};

#endif
