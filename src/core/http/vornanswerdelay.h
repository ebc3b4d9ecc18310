#ifndef VORNANSWERDELAY_H
#define VORNANSWERDELAY_H

#include <QPointer>
#include <QTimer>

#include <deque>
#include <functional>

// Requests waiting out the answer delay, in one queue per thread behind one
// timer. A timer per connection is inserted into the event loop's sorted
// timer list on every request, past the idle timers of every other
// connection: at a thousand connections that walk cost more than the
// request itself.
class VornAnswerDelay
{
public:
    static VornAnswerDelay& forThisThread();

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
    };

    VornAnswerDelay();
    void fire();
    void armFor(qint64 dueNs, qint64 nowNs);

    std::deque<Entry> m_entries;
    QTimer m_timer;
};

#endif
