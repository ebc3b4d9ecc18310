#ifndef VORNPINGQUEUE_H
#define VORNPINGQUEUE_H

#include <QVariant>

#include "pingask.h"
#include "vornpingcounters.h"
#include "vornworkerqueue.h"

class QTimer;
class VornPingElevator;

// One echo exchange: address, data size, time-out in ms, sequence number
// and trace flag; the round trip in ns or a negative failure code.
using VornPingExchange = qint64 (*)(const char*, quint16, quint32, quint16, bool);

// The worker of one ping target: its echo exchanges, one at a time, its
// counters and the removal of the queue once it has been idle. The
// exchange in progress is never cut short: its own time-out bounds it.
class VornPingQueue : public VornWorkerQueue<PINGASK>
{
    Q_OBJECT

public:
    VornPingQueue(const QString& name, VornPingElevator* elevator, bool trace);
    ~VornPingQueue() override;

    bool appendTask(PINGASK* task);
    // Takes the owner's tasks out; the result of the one being performed,
    // when it is the owner's, is dropped.
    void removeTasks(QObject* owner);
    void clear_counters();
    QVariant all_counters();
    // Whether nothing was added or taken for longer than the idle limit.
    bool isIdle();

    // Asks the thread to end and waits until it has, 3 s at most.
    void stop();

    // The exchange every queue performs; null restores the ICMP one.
    static void setExchange(VornPingExchange exchange);

protected slots:
    void test_idle();
    void go_start();

private:
    QObject* ownerOf(const PINGASK& task) const override { return task.owner.data(); }
    int priorityOf(const PINGASK& task) const override { return task.priority; }
    void admit(PINGASK& task) override;
    void take(PINGASK& task) override;
    void release(PINGASK& task, Release why) override;
    qint64 waitSliceNs() const override;
    void waitExpired(qint64 idleMs) override;
    void threadBegins() override;
    bool perform(PINGASK& work) override;
    void threadEnds() override;
    void noteFrozen(const PINGASK& work, qint64 ms) override;

    void exchange(PINGASK& work, const PingRequest& request);
    // The outcome in work goes to the task; dropped counts it as given up.
    void finishTask(const PINGASK& work, bool dropped);
    void notify(PINGASK& task);

    VornPingElevator* const m_elevator;
    const QString m_name;
    // Trace flag of the task that made the queue, for the queue's life.
    const bool m_trace;
    QTimer* m_idleTimer = nullptr;
    VornPingCounters m_counters;
};

#endif
