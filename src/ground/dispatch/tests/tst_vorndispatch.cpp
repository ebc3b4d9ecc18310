/*
 * Tests the three parts of the dispatch that work without a thread: the ordered task list, the
 * table of named queues and the event rate. Time limits are chosen so that no test has to sleep.
 */
#include <QtTest>

#include <memory>

#include "vorneventrate.h"
#include "vornqueuetable.h"
#include "vorntasklist.h"

namespace {

struct Task
{
    int id;
};

QList<int> ids(const QList<Task*>& tasks)
{
    QList<int> out;
    for (const Task* task : tasks)
        out << task->id;
    return out;
}

} // namespace

class tst_VornDispatch : public QObject
{
    Q_OBJECT
private slots:
    void tasksGoByPriorityThenArrival();
    void fullListPushesOutTheLastServed();
    void ownerTakesItsTasksAndThoseOfGoneOwners();
    void tableFindsLiveQueuesOnly();
    void rateNeedsThreeEventsAndStartsAnewWhenFull();
    void unboundedRateCountsPastAFullWindow();
    void rateStartsAnewAfterAnIdleSpell();
};

void tst_VornDispatch::tasksGoByPriorityThenArrival()
{
    Task tasks[] = {{1}, {2}, {3}, {4}, {5}};
    const int priorities[] = {0, 5, 0, 5, 9};
    VornTaskList<Task> list;
    for (int i = 0; i < 5; ++i)
        list.insert(&tasks[i], priorities[i], nullptr);
    QVERIFY(list.contains(&tasks[2]));
    // Highest priority first, and arrival order among equals: 9 is task 5, then 2 and 4 with 5,
    // then 1 and 3 with 0.
    QCOMPARE(ids(list.takeAll()), (QList<int> {5, 2, 4, 1, 3}));
    QVERIFY(list.isEmpty());
    Task copy {0};
    QCOMPARE(list.takeFirst(copy), nullptr);
}

// makeRoom() gives back nothing while there is room, and the one task served last when the list is
// full, which leaves a place for the next insert.
void tst_VornDispatch::fullListPushesOutTheLastServed()
{
    std::vector<Task> tasks(VornTaskList<Task>::kLimit + 1);
    VornTaskList<Task> list;
    QVERIFY(list.makeRoom().isEmpty());
    for (int i = 0; i < VornTaskList<Task>::kLimit; ++i) {
        tasks[size_t(i)].id = i;
        // The first task to arrive gets the lowest priority, so the test shows that the place in
        // the serving order decides, not age.
        list.insert(&tasks[size_t(i)], i == 0 ? 0 : 1, nullptr);
    }
    const QList<Task*> dropped = list.makeRoom();
    QCOMPARE(ids(dropped), QList<int> {0});
    QCOMPARE(list.size(), VornTaskList<Task>::kLimit - 1);
}

void tst_VornDispatch::ownerTakesItsTasksAndThoseOfGoneOwners()
{
    QObject kept;
    QObject leaving;
    auto gone = std::make_unique<QObject>();
    Task tasks[] = {{1}, {2}, {3}, {4}};
    VornTaskList<Task> list;
    list.insert(&tasks[0], 0, &kept);
    list.insert(&tasks[1], 0, &leaving);
    list.insert(&tasks[2], 0, gone.get());
    list.insert(&tasks[3], 0, &leaving);
    // The owner dies while its task is still listed. Such a task has nobody left to ask for it, so
    // the next takeOwnedBy() for any owner hands it out too.
    gone.reset();
    QCOMPARE(ids(list.takeOwnedBy(&leaving)), (QList<int> {2, 3, 4}));
    QCOMPARE(ids(list.takeAll()), QList<int> {1});
}

void tst_VornDispatch::tableFindsLiveQueuesOnly()
{
    VornQueueTable<QObject> table;
    QObject first;
    auto second = std::make_unique<QObject>();
    QObject outside;
    table.add(QStringLiteral("a"), &first);
    table.add(QStringLiteral("b"), second.get());
    QCOMPARE(table.find(QStringLiteral("b")), second.get());
    QVERIFY(table.holds(&first));
    QVERIFY(!table.holds(&outside));
    second.reset();
    QCOMPARE(table.find(QStringLiteral("b")), nullptr);
    QCOMPARE(table.keys(), QStringList {QStringLiteral("a")});
    QVERIFY(table.remove(&first));
    QVERIFY(!table.holds(&first));
    QCOMPARE(table.find(QStringLiteral("a")), nullptr);
    // The entry of the destroyed queue can no longer be found or listed but still counts in
    // size(). takeAll() clears it without returning it.
    QCOMPARE(table.size(), 1);
    QVERIFY(table.takeAll().isEmpty());
    QVERIFY(table.isEmpty());
}

void tst_VornDispatch::rateNeedsThreeEventsAndStartsAnewWhenFull()
{
    VornEventRate rate;
    QVERIFY(!rate.mark());
    QVERIFY(!rate.mark());
    QCOMPARE(rate.per(VornEventRate::kNsPerSecond), 0.0);
    QVERIFY(!rate.mark());
    const double perSecond = rate.per(VornEventRate::kNsPerSecond);
    QVERIFY(perSecond > 0.0);
    QCOMPARE(rate.per(VornEventRate::kNsPerMinute), perSecond * 60.0);
    for (quint64 i = 3; i < VornEventRate::kWindowEvents; ++i)
        QVERIFY(!rate.mark());
    // With the three marks above, the loop brings the count to kWindowEvents. The mark after that
    // returns true and opens a new window, whose rate is 0 again.
    QVERIFY(rate.mark());
    QCOMPARE(rate.per(VornEventRate::kNsPerSecond), 0.0);
}

// A window bounded by its age only, as a script thread's period is.
void tst_VornDispatch::unboundedRateCountsPastAFullWindow()
{
    VornEventRate rate(VornEventRate::kUnbounded);
    // One mark more than a bounded window takes, hence the <=.
    for (quint64 i = 0; i <= VornEventRate::kWindowEvents; ++i)
        QVERIFY(!rate.mark());
    QVERIFY(rate.per(VornEventRate::kNsPerSecond) > 0.0);
    QVERIFY(rate.windowAgeMs() < 3600 * 1000);
}

void tst_VornDispatch::rateStartsAnewAfterAnIdleSpell()
{
    VornEventRate rate;
    for (int i = 0; i < 3; ++i)
        rate.mark();
    // A limit of an hour has not run out, so the window and its rate stay.
    QVERIFY(!rate.expireAfter(3600 * 1000));
    QVERIFY(rate.per(VornEventRate::kNsPerSecond) > 0.0);
    // No wait: an idle limit below zero has always run out.
    QVERIFY(rate.expireAfter(-1));
    QCOMPARE(rate.per(VornEventRate::kNsPerSecond), 0.0);
}

QTEST_GUILESS_MAIN(tst_VornDispatch)
#include "tst_vorndispatch.moc"
