#include <QtTest>

#include <memory>
#include <vector>

#include "vornworkerqueue.h"

namespace {

constexpr qint64 kHourNs = 3600LL * 1000000000LL;
constexpr int kWaitMs = 10000;

struct Job
{
    QPointer<QObject> owner;
    int id = 0;
    int priority = 0;
    bool prewriteLock = false;
    // Set by the owner's pre-write handler, read by the worker after it.
    int payload = 0;
    // Written back by the worker.
    int outcome = 0;
    // What the worker is to send, which the owner may change meanwhile.
    QByteArray request;
};

// Holds the worker inside a task, as a slow device does, until opened.
struct Gate
{
    QMutex mutex;
    QWaitCondition changed;
    bool open = true;
    QList<int> entered;
    // The requests of the jobs that passed, as the worker saw them.
    QByteArrayList sent;

    void setOpen(bool on)
    {
        QMutexLocker lock(&mutex);
        open = on;
        changed.wakeAll();
    }
    void pass(const Job& work)
    {
        QMutexLocker lock(&mutex);
        entered << work.id;
        sent << work.request;
        changed.wakeAll();
        while (!open)
            changed.wait(&mutex);
    }
    QByteArrayList sentRequests()
    {
        QMutexLocker lock(&mutex);
        return sent;
    }
    bool waitEntered(int count)
    {
        QMutexLocker lock(&mutex);
        QDeadlineTimer deadline(kWaitMs);
        while (entered.size() < count && !deadline.hasExpired())
            changed.wait(&mutex, deadline);
        return entered.size() >= count;
    }
};

} // namespace

// A queue over the shared worker: performs a job by passing the gate and
// writing back its id (or its payload after a pre-write) times ten.
class JobQueue : public VornWorkerQueue<Job>
{
public:
    explicit JobQueue(qint64 sliceNs = kHourNs)
        : VornWorkerQueue(nullptr)
        , m_sliceNs(sliceNs)
    {
        startThread();
    }
    ~JobQueue() override
    {
        gate.setOpen(true);
        stopWithin(kWaitMs);
        wait();
    }

    using VornWorkerQueue::offer;
    using VornWorkerQueue::startThread;
    using VornWorkerQueue::stopWithin;

    Gate gate;
    QList<QPair<int, Release>> released;

private:
    QObject* ownerOf(const Job& job) const override { return job.owner.data(); }
    int priorityOf(const Job& job) const override { return job.priority; }
    void admit(Job& job) override { job.outcome = 0; }
    void take(Job&) override {}
    void release(Job& job, Release why) override
    {
        released << qMakePair(job.id, why);
        if (job.owner)
            QMetaObject::invokeMethod(job.owner.data(), "setPerformed", Qt::QueuedConnection);
    }
    qint64 waitSliceNs() const override { return m_sliceNs; }
    bool perform(Job& work) override
    {
        gate.pass(work);
        int outcome = work.id * 10;
        if (work.prewriteLock)
            outcome = prewrite(true, [&work](const Job& job) { work.payload = job.payload; }) ? work.payload * 10 : -1;
        handBack([outcome](Job& job) {
            job.outcome = outcome;
            QMetaObject::invokeMethod(job.owner.data(), "setPerformed", Qt::QueuedConnection);
        });
        return true;
    }

    const qint64 m_sliceNs;
};

// The owner of jobs: counts what comes back and, in its pre-write handler,
// leaves a payload in its job and tells the queue.
class JobOwner : public QObject
{
    Q_OBJECT
public:
    int performed = 0;
    int prewrited = 0;
    QList<qlonglong> frozen;
    JobQueue* queue = nullptr;
    Job* job = nullptr;

protected slots:
    void setPerformed() { ++performed; }
    void setPrewrited()
    {
        ++prewrited;
        if (!job)
            return;
        job->payload = 7;
        queue->prewriteHandled(job);
        // The script goes on with its task once its handlers ran.
        job->payload = 9;
    }
    void setFroze(qint64 ms) { frozen << ms; }
};

class tst_VornWorkerQueue : public QObject
{
    Q_OBJECT
private slots:
    void newTaskWakesTheWorkerAtOnce();
    void offerRefusesTheCurrentAndAQueuedTask();
    void fullListReleasesTheLastServed();
    void stopEndsTheWaitAtOnce();
    void stopHandsBackTheCurrentAndReleasesTheWaiting();
    void endedThreadAsksForARestart();
    void retiredQueueStartsNoMoreAndGoes();
    void idleQueueRetiresAtOneWithTheOffers();
    void frozenQueueHandsTasksBack();
    void cancelledTaskIsNeverWrittenAgain();
    void queuedTaskIsPerformedAsOffered();
    void ownerChangesItsQueuedTasksMeanwhile();
    void prewriteTakesWhatTheOwnerLeft();
    void cancelEndsThePrewriteWait();

private:
    Job* newJob(JobOwner* owner, int id, int priority = 0)
    {
        m_jobs.push_back(std::make_unique<Job>());
        Job* job = m_jobs.back().get();
        job->owner = owner;
        job->id = id;
        job->priority = priority;
        return job;
    }

    // A job the worker is inside, held at the gate.
    Job* holdInGate(JobQueue& queue, JobOwner* owner, int id)
    {
        queue.gate.setOpen(false);
        Job* job = newJob(owner, id);
        queue.offer(job);
        return queue.gate.waitEntered(1) ? job : nullptr;
    }

    std::vector<std::unique_ptr<Job>> m_jobs;
};

// The slice is an hour: only the wake-up of the new task can end the wait.
void tst_VornWorkerQueue::newTaskWakesTheWorkerAtOnce()
{
    JobQueue queue;
    JobOwner owner;
    for (int id = 1; id <= 3; ++id) {
        Job* job = newJob(&owner, id);
        QCOMPARE(queue.offer(job).outcome, JobQueue::Offer::Queued);
        QTRY_COMPARE_WITH_TIMEOUT(owner.performed, id, kWaitMs);
        QCOMPARE(job->outcome, id * 10);
    }
}

void tst_VornWorkerQueue::offerRefusesTheCurrentAndAQueuedTask()
{
    JobQueue queue;
    JobOwner owner;
    Job* current = holdInGate(queue, &owner, 1);
    QVERIFY(current);
    Job* waiting = newJob(&owner, 2);
    queue.offer(waiting);
    QCOMPARE(queue.offer(current).outcome, JobQueue::Offer::Performing);
    const JobQueue::Offered again = queue.offer(waiting);
    QCOMPARE(again.outcome, JobQueue::Offer::AlreadyQueued);
    QCOMPARE(again.waiting, 1);
    QCOMPARE(queue.tasksSize(), 1);
}

void tst_VornWorkerQueue::fullListReleasesTheLastServed()
{
    JobQueue queue;
    JobOwner owner;
    QVERIFY(holdInGate(queue, &owner, 0));
    for (int id = 1; id <= VornTaskList<Job>::kLimit; ++id)
        queue.offer(newJob(&owner, id, id == 1 ? 5 : 0));
    QVERIFY(queue.released.isEmpty());
    queue.offer(newJob(&owner, 1000, 9));
    QCOMPARE(queue.released.size(), 1);
    QCOMPARE(queue.released.first().first, VornTaskList<Job>::kLimit);
    QCOMPARE(queue.released.first().second, JobQueue::Release::Overflow);
}

void tst_VornWorkerQueue::stopEndsTheWaitAtOnce()
{
    JobQueue queue;
    QVERIFY(queue.isRunning());
    QElapsedTimer clock;
    clock.start();
    QVERIFY(queue.stopWithin(kWaitMs));
    QVERIFY(clock.elapsed() < kWaitMs);
}

void tst_VornWorkerQueue::stopHandsBackTheCurrentAndReleasesTheWaiting()
{
    JobQueue queue;
    JobOwner owner;
    Job* current = holdInGate(queue, &owner, 1);
    QVERIFY(current);
    queue.offer(newJob(&owner, 2));
    queue.go_stop();
    queue.gate.setOpen(true);
    QVERIFY(queue.wait(kWaitMs));
    QCOMPARE(current->outcome, 10);
    QCOMPARE(queue.released, (QList<QPair<int, JobQueue::Release>> {{2, JobQueue::Release::Aborted}}));
    QTRY_COMPARE(owner.performed, 2);
}

void tst_VornWorkerQueue::endedThreadAsksForARestart()
{
    JobQueue queue;
    JobOwner owner;
    QVERIFY(queue.stopWithin(kWaitMs));
    const JobQueue::Offered offered = queue.offer(newJob(&owner, 1));
    QCOMPARE(offered.outcome, JobQueue::Offer::Queued);
    QVERIFY(offered.restart);
    queue.startThread();
    QTRY_COMPARE_WITH_TIMEOUT(owner.performed, 1, kWaitMs);
}

void tst_VornWorkerQueue::retiredQueueStartsNoMoreAndGoes()
{
    JobOwner owner;
    QPointer<JobQueue> queue = new JobQueue;
    QVERIFY(queue->stopWithin(kWaitMs));
    queue->retire();
    const JobQueue::Offered offered = queue->offer(newJob(&owner, 1));
    QCOMPARE(offered.outcome, JobQueue::Offer::Retired);
    QVERIFY(!offered.restart);
    QVERIFY(!queue->froze(1000));
    QCOMPARE(queue->isFroze(), 0);
    queue->startThread();
    QVERIFY(!queue->isRunning());
    QTRY_VERIFY(queue.isNull());
}

void tst_VornWorkerQueue::idleQueueRetiresAtOneWithTheOffers()
{
    JobQueue queue;
    JobOwner owner;
    QVERIFY(!queue.retireIfIdleFor(3600 * 1000));
    QCOMPARE(queue.offer(newJob(&owner, 1)).outcome, JobQueue::Offer::Queued);
    // No wait: an idle limit below zero has always run out.
    QVERIFY(queue.retireIfIdleFor(-1));
    QCOMPARE(queue.offer(newJob(&owner, 2)).outcome, JobQueue::Offer::Retired);
    QVERIFY(!queue.retireIfIdleFor(-1));
}

void tst_VornWorkerQueue::frozenQueueHandsTasksBack()
{
    JobQueue queue;
    JobOwner owner;
    Job* job = newJob(&owner, 1);
    queue.froze(5000);
    queue.offer(job);
    QTRY_COMPARE_WITH_TIMEOUT(owner.frozen.size(), 1, kWaitMs);
    QVERIFY(owner.frozen.first() > 0 && owner.frozen.first() <= 5000);
    QCOMPARE(owner.performed, 0);
    QVERIFY(queue.gate.entered.isEmpty());
    queue.froze(0);
    queue.offer(job);
    QTRY_COMPARE_WITH_TIMEOUT(owner.performed, 1, kWaitMs);
    QCOMPARE(job->outcome, 10);
}

// The owner may go at once: nothing waits for the worker to let go.
void tst_VornWorkerQueue::cancelledTaskIsNeverWrittenAgain()
{
    JobQueue queue;
    JobOwner cancelled;
    JobOwner other;
    Job* current = holdInGate(queue, &cancelled, 1);
    QVERIFY(current);
    queue.offer(newJob(&cancelled, 2));
    Job* later = newJob(&other, 3);
    queue.offer(later);
    QVERIFY(queue.removeTasksOf(&cancelled));
    QCOMPARE(queue.tasksSize(), 1);
    queue.gate.setOpen(true);
    QTRY_COMPARE_WITH_TIMEOUT(other.performed, 1, kWaitMs);
    QCOMPARE(later->outcome, 30);
    QCOMPARE(current->outcome, 0);
    QCOMPARE(cancelled.performed, 0);
    QVERIFY(!queue.removeTasksOf(&cancelled));
}

// The owner's thread may change a task it has offered at any time: the
// worker performs the task as it was offered and never reads the owner's.
void tst_VornWorkerQueue::queuedTaskIsPerformedAsOffered()
{
    JobQueue queue;
    JobOwner owner;
    QVERIFY(holdInGate(queue, &owner, 1));
    Job* waiting = newJob(&owner, 2);
    waiting->request = "offered";
    queue.offer(waiting);
    waiting->request = "changed";
    queue.gate.setOpen(true);
    QTRY_COMPARE_WITH_TIMEOUT(owner.performed, 2, kWaitMs);
    QCOMPARE(queue.gate.sentRequests().last(), QByteArray("offered"));
    QCOMPARE(waiting->outcome, 20);
}

// The same while the worker takes the tasks: what the owner writes after
// each offer, a negative number, is never sent.
void tst_VornWorkerQueue::ownerChangesItsQueuedTasksMeanwhile()
{
    JobQueue queue;
    JobOwner owner;
    constexpr int kRounds = 2000;
    Job* job = newJob(&owner, 1);
    for (int round = 0; round < kRounds; ++round) {
        job->request = QByteArray::number(round);
        queue.offer(job);
        job->request = QByteArray::number(-round);
    }
    QTRY_VERIFY_WITH_TIMEOUT(queue.tasksSize() == 0 && owner.performed == queue.gate.sentRequests().size(), kWaitMs);
    for (const QByteArray& sent : queue.gate.sentRequests())
        QVERIFY2(sent.toInt() >= 0, sent.constData());
}

void tst_VornWorkerQueue::prewriteTakesWhatTheOwnerLeft()
{
    JobQueue queue;
    JobOwner owner;
    Job* job = newJob(&owner, 1);
    job->prewriteLock = true;
    owner.queue = &queue;
    owner.job = job;
    queue.offer(job);
    QTRY_COMPARE_WITH_TIMEOUT(owner.performed, 1, kWaitMs);
    QCOMPARE(owner.prewrited, 1);
    QCOMPARE(job->outcome, 70);
}

// No events run here, so the pre-write handler cannot: only the cancel
// ends the worker's wait for it.
void tst_VornWorkerQueue::cancelEndsThePrewriteWait()
{
    JobQueue queue;
    JobOwner cancelled;
    JobOwner other;
    Job* waiting = newJob(&cancelled, 1);
    waiting->prewriteLock = true;
    queue.offer(waiting);
    QVERIFY(queue.gate.waitEntered(1));
    Job* later = newJob(&other, 2);
    queue.offer(later);
    QVERIFY(queue.removeTasksOf(&cancelled));
    QVERIFY(queue.gate.waitEntered(2));
    QTRY_COMPARE_WITH_TIMEOUT(other.performed, 1, kWaitMs);
    QCOMPARE(later->outcome, 20);
    QCOMPARE(waiting->outcome, 0);
}

QTEST_GUILESS_MAIN(tst_VornWorkerQueue)
#include "tst_vornworkerqueue.moc"
