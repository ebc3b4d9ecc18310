/*
 * Joins, leaves, detaches and destroys places on a real idle list and compares the order it hands
 * the owners back in, with no sockets involved. Owners makes numbered objects with one place per
 * object and attaches the places to the list. drained() reads the list through first() and empties
 * it on the way, so a case that needs the size asks for it before draining. The list is created
 * ahead of the Owners in each case and so outlives the places attached to it.
 */
#include <QObject>
#include <QtTest>

#include <memory>
#include <vector>

#include "vornhttpidlelist.h"

// The order a full table reclaims idle connections in, and the turns that
// pause and resume its listeners.
class tst_VornHttpIdleList : public QObject
{
    Q_OBJECT
private slots:
    void longestWaitingComesFirst_data();
    void longestWaitingComesFirst();
    void watchSeesOnlyTheTurns();
    void detachedPlaceStaysOff();
    void endedPlaceLeaves();
};

namespace {

// Owners 0..n-1 and their places on one list.
struct Owners
{
    explicit Owners(int count, VornHttpIdleList& list)
    {
        for (int i = 0; i < count; ++i) {
            objects.push_back(std::make_unique<QObject>());
            objects.back()->setObjectName(QString::number(i));
            places.push_back(std::make_unique<VornHttpIdleList::Place>(objects.back().get()));
            places.back()->attach(&list);
        }
    }
    VornHttpIdleList::Place& operator[](int i) { return *places.at(size_t(i)); }

    // Declared ahead of places, so it is destroyed after them: a place is built on a bare pointer
    // to its object.
    std::vector<std::unique_ptr<QObject>> objects;
    std::vector<std::unique_ptr<VornHttpIdleList::Place>> places;
};

// The owners' names from the first on, each taken off as it is read.
QString drained(VornHttpIdleList& list, Owners& owners)
{
    QString order;
    // Ends because leave() takes off the owner just read, which brings up the next. The object
    // name doubles as the index into the places.
    while (QObject* first = list.first()) {
        order += first->objectName();
        owners[first->objectName().toInt()].leave();
    }
    return order;
}

} // namespace

// Steps: "j3" joins place 3, "l3" takes it off.
void tst_VornHttpIdleList::longestWaitingComesFirst_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("order");

    QTest::newRow("in the order they joined") << QStringList{"j0", "j1", "j2"} << "012";
    QTest::newRow("joining again goes to the back") << QStringList{"j0", "j1", "j2", "j0"} << "120";
    QTest::newRow("the last joining again stays") << QStringList{"j0", "j1", "j1"} << "01";
    QTest::newRow("a busy one leaves from the middle") << QStringList{"j0", "j1", "j2", "l1"} << "02";
    QTest::newRow("the first and last leave") << QStringList{"j0", "j1", "j2", "l0", "l2"} << "1";
    QTest::newRow("leaving when not on is nothing") << QStringList{"l0", "j1", "l0"} << "1";
    QTest::newRow("back after leaving") << QStringList{"j0", "j1", "l0", "j0"} << "10";
}

void tst_VornHttpIdleList::longestWaitingComesFirst()
{
    QFETCH(QStringList, steps);
    VornHttpIdleList list;
    Owners owners(3, list);
    for (const QString& step : qAsConst(steps)) {
        VornHttpIdleList::Place& place = owners[step.mid(1).toInt()];
        if (step.startsWith(QLatin1Char('j')))
            place.join();
        else
            place.leave();
    }
    QFETCH(QString, order);
    // Names are one digit long, so the length of the order is also the number of owners expected.
    QCOMPARE(list.size(), order.size());
    QCOMPARE(drained(list, owners), order);
    QVERIFY(list.isEmpty());
}

void tst_VornHttpIdleList::watchSeesOnlyTheTurns()
{
    VornHttpIdleList list;
    QList<bool> turns;
    list.setWatch([&turns](bool anyWaiting) { turns << anyWaiting; });
    Owners owners(2, list);
    // Joined before the watch is switched on, so this turn is not recorded.
    owners[0].join();
    list.setWatching(true);
    owners[1].join();
    owners[0].leave();
    // With 0 already gone this empties the list and records false; the join after it records true.
    // The two joins that follow find the list occupied and add nothing.
    owners[1].leave();
    owners[0].join();
    owners[1].join();
    owners[0].join();
    // Switched off before the list empties again, or a second false would follow.
    list.setWatching(false);
    owners[0].leave();
    owners[1].leave();
    QCOMPARE(turns, (QList<bool>{false, true}));
}

void tst_VornHttpIdleList::detachedPlaceStaysOff()
{
    VornHttpIdleList list;
    Owners owners(2, list);
    owners[0].join();
    owners[1].join();
    // Detaching takes a waiting place off at once, and the join() after it has no list to go to.
    owners[0].attach(nullptr);
    owners[0].join();
    QCOMPARE(drained(list, owners), QStringLiteral("1"));
    QVERIFY(!owners[0].isWaiting());
}

void tst_VornHttpIdleList::endedPlaceLeaves()
{
    VornHttpIdleList list;
    Owners owners(3, list);
    for (int i = 0; i < 3; ++i)
        owners[i].join();
    owners.places.at(1).reset();
    QCOMPARE(list.size(), 2);
    QCOMPARE(drained(list, owners), QStringLiteral("02"));
}

QTEST_GUILESS_MAIN(tst_VornHttpIdleList)
#include "tst_vornhttpidlelist.moc"
