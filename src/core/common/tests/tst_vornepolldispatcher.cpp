/*
 * Runs Qt's event loop on VornEpollDispatcher and checks that socket notifiers, timers and posted
 * events behave as Qt code expects. Most tests use a local socket pair: a byte written to end 1
 * makes end 0 readable, and a notifier on end 0 must then fire. The bytes are not read back, so a
 * socket stays ready and its notifier would fire again in every pass; slots that count activations
 * therefore disable their notifier. Waits end after five seconds, so a lost wake-up fails a test
 * instead of hanging it.
 */
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>

#include <memory>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "vornepolldispatcher.h"

namespace {

// Both ends of a local stream socket, closed with the fixture.
struct SocketPair
{
    // A value of -1 marks an end that is not open; the destructor skips it.
    int fds[2] = {-1, -1};
    SocketPair() { ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds); }
    ~SocketPair()
    {
        for (int fd : fds) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    // A failed comparison records the failure but returns only from this helper, so the calling
    // test goes on.
    void send(char byte = 'x') const { QCOMPARE(::write(fds[1], &byte, 1), ssize_t(1)); }
    void closePeer()
    {
        ::close(fds[1]);
        // Keeps the destructor from closing the number a second time, when it may already belong
        // to another descriptor.
        fds[1] = -1;
    }
};

// Passes of the loop until nothing more is ready; a level-triggered notifier
// that should fire has fired by then.
void settle()
{
    // These passes do not wait for events, so settle() also returns quickly when nothing is ready.
    // That makes it usable to show that something does not happen.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace

class TstVornEpollDispatcher : public QObject
{
    Q_OBJECT

private slots:
    void theThreadRunsOnIt();
    void readyDescriptorsWakeTheirNotifiers_data();
    void readyDescriptorsWakeTheirNotifiers();
    void disabledNotifierStaysQuietUntilEnabled();
    void notifierDeletedByAnotherNeverFires();
    void nestedLoopInASlotServesOtherSockets();
    void moreReadySocketsThanOnePassTakes();
    void reusedDescriptorNumberIsWatched();
    void regularFileIsPolled();
    void timersPostedEventsAndPassSignalsStillRun();
    void readySocketsServedOnRequest_data();
    void readySocketsServedOnRequest();
};

void TstVornEpollDispatcher::theThreadRunsOnIt()
{
    QVERIFY(qobject_cast<VornEpollDispatcher*>(QAbstractEventDispatcher::instance()));
}

void TstVornEpollDispatcher::readyDescriptorsWakeTheirNotifiers_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("sendByte");
    QTest::addColumn<bool>("closePeer");
    QTest::newRow("bytes to read") << int(QSocketNotifier::Read) << true << false;
    // The end of the stream counts as readable, so a Read notifier has to report a closed peer
    // too.
    QTest::newRow("peer gone") << int(QSocketNotifier::Read) << false << true;
    // Nothing needs to be sent: a new socket has an empty send buffer and is writable at once.
    QTest::newRow("room to write") << int(QSocketNotifier::Write) << false << false;
}

void TstVornEpollDispatcher::readyDescriptorsWakeTheirNotifiers()
{
    QFETCH(int, type);
    QFETCH(bool, sendByte);
    QFETCH(bool, closePeer);
    SocketPair pair;
    QSocketNotifier notifier(pair.fds[0], QSocketNotifier::Type(type));
    QSignalSpy fired(&notifier, &QSocketNotifier::activated);
    if (sendByte)
        pair.send();
    if (closePeer)
        pair.closePeer();
    QVERIFY(fired.wait(5000));
}

void TstVornEpollDispatcher::disabledNotifierStaysQuietUntilEnabled()
{
    SocketPair pair;
    QSocketNotifier notifier(pair.fds[0], QSocketNotifier::Read);
    QSignalSpy fired(&notifier, &QSocketNotifier::activated);
    notifier.setEnabled(false);
    pair.send();
    settle();
    QCOMPARE(fired.count(), 0);
    // The byte arrived while the notifier was off and is still unread, so switching it on has to
    // report it without new data.
    notifier.setEnabled(true);
    QVERIFY(fired.wait(5000));
}

void TstVornEpollDispatcher::notifierDeletedByAnotherNeverFires()
{
    SocketPair first, second;
    first.send();
    second.send();
    auto* a = new QSocketNotifier(first.fds[0], QSocketNotifier::Read);
    auto* b = new QSocketNotifier(second.fds[0], QSocketNotifier::Read);
    // Both are ready in one pass: whichever fires first deletes the other.
    int fired = 0;
    connect(a, &QSocketNotifier::activated, this, [&] {
        ++fired;
        // Deletes a notifier whose readiness may already have been collected in the same pass; the
        // dispatcher must not touch it afterwards. The pointer is cleared so that the delete at
        // the end does nothing for it.
        delete b;
        b = nullptr;
        a->setEnabled(false);
    });
    connect(b, &QSocketNotifier::activated, this, [&] {
        ++fired;
        delete a;
        a = nullptr;
        b->setEnabled(false);
    });
    settle();
    // A count of 2 would mean that the deleted notifier's turn still came.
    QCOMPARE(fired, 1);
    delete a;
    delete b;
}

void TstVornEpollDispatcher::nestedLoopInASlotServesOtherSockets()
{
    SocketPair outer, inner;
    QSocketNotifier outerNotifier(outer.fds[0], QSocketNotifier::Read);
    QSocketNotifier innerNotifier(inner.fds[0], QSocketNotifier::Read);
    bool innerFired = false;
    connect(&innerNotifier, &QSocketNotifier::activated, this, [&] {
        innerFired = true;
        innerNotifier.setEnabled(false);
    });
    bool served = false;
    connect(&outerNotifier, &QSocketNotifier::activated, this, [&] {
        // Has to come before the nested loop: the outer byte stays unread, and the loop would
        // otherwise enter this slot again.
        outerNotifier.setEnabled(false);
        QEventLoop loop;
        // Slots run in the order of connection, so innerFired is set before this one ends the
        // loop.
        connect(&innerNotifier, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        inner.send();
        loop.exec();
        served = innerFired;
    });
    outer.send();
    QTRY_VERIFY_WITH_TIMEOUT(served, 5000);
}

void TstVornEpollDispatcher::moreReadySocketsThanOnePassTakes()
{
    // The 300 pairs hold 600 descriptors open at once, so the process limit has to be above that.
    const int count = 300;
    std::vector<std::unique_ptr<SocketPair>> pairs;
    std::vector<std::unique_ptr<QSocketNotifier>> notifiers;
    int fired = 0;
    for (int i = 0; i < count; ++i) {
        pairs.push_back(std::make_unique<SocketPair>());
        auto notifier = std::make_unique<QSocketNotifier>(pairs.back()->fds[0], QSocketNotifier::Read);
        QSocketNotifier* raw = notifier.get();
        connect(raw, &QSocketNotifier::activated, this, [&fired, raw] {
            ++fired;
            // Each notifier counts once, so reaching exactly 300 means that every socket got its
            // turn and none was starved by those served earlier.
            raw->setEnabled(false);
        });
        notifiers.push_back(std::move(notifier));
        pairs.back()->send();
    }
    QTRY_COMPARE_WITH_TIMEOUT(fired, count, 5000);
}

// A descriptor closed under its notifier leaves the epoll set; the number,
// given to a new socket, must be watched again.
void TstVornEpollDispatcher::reusedDescriptorNumberIsWatched()
{
    SocketPair old, fresh;
    auto stale = std::make_unique<QSocketNotifier>(old.fds[0], QSocketNotifier::Read);
    const int number = old.fds[0];
    // dup2 closes the old socket behind the number and puts the fresh one there, while the stale
    // notifier still exists and knows nothing of it.
    QVERIFY(::dup2(fresh.fds[0], number) == number);
    QSocketNotifier writable(number, QSocketNotifier::Write);
    QSignalSpy fired(&writable, &QSocketNotifier::activated);
    QVERIFY(fired.wait(5000));
    // The stale notifier goes only now, so it was still registered for the number while the new
    // one was being served.
    stale.reset();
}

// Epoll refuses regular files, yet a notifier on one must work as it does with poll, which reports
// such a file as ready.
void TstVornEpollDispatcher::regularFileIsPolled()
{
    QTemporaryFile file;
    QVERIFY(file.open());
    file.write("bytes");
    file.flush();
    QSocketNotifier notifier(file.handle(), QSocketNotifier::Read);
    QSignalSpy fired(&notifier, &QSocketNotifier::activated);
    QVERIFY(fired.wait(5000));
    notifier.setEnabled(false);
    settle();
    // The count is taken after one round of passes, and only growth beyond it would show that the
    // file is still being polled.
    const int afterDisable = fired.count();
    settle();
    QCOMPARE(fired.count(), afterDisable);
}

void TstVornEpollDispatcher::timersPostedEventsAndPassSignalsStillRun()
{
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    QSignalSpy awake(dispatcher, &QAbstractEventDispatcher::awake);
    QSignalSpy aboutToBlock(dispatcher, &QAbstractEventDispatcher::aboutToBlock);
    bool queuedRan = false;
    QMetaObject::invokeMethod(this, [&] { queuedRan = true; }, Qt::QueuedConnection);
    // A loop that waits: the timer ends it.
    QEventLoop loop;
    QTimer::singleShot(1, &loop, &QEventLoop::quit);
    // Exit code 1 tells this emergency end from the normal quit, which gives 0.
    QTimer::singleShot(5000, &loop, [&loop] { loop.exit(1); });
    QCOMPARE(loop.exec(), 0);
    QVERIFY(queuedRan);
    QVERIFY(awake.count() > 0);
    QVERIFY(aboutToBlock.count() > 0);

    QTimer repeating;
    repeating.start(1);
    // An unknown timer would give -1; an overdue one gives 0, which is why 0 is accepted.
    QVERIFY(dispatcher->remainingTime(repeating.timerId()) >= 0);
    QCOMPARE(dispatcher->registeredTimers(&repeating).size(), 1);
    repeating.stop();
    QCOMPARE(dispatcher->registeredTimers(&repeating).size(), 0);
}

void TstVornEpollDispatcher::readySocketsServedOnRequest_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("served");
    QTest::newRow("within a pass") << int(QEventLoop::AllEvents) << true;
    QTest::newRow("within a pass without sockets") << int(QEventLoop::ExcludeSocketNotifiers) << false;
}

// Work that runs long within a pass may serve the sockets that became
// ready meanwhile, but never inside a pass that leaves them for later.
void TstVornEpollDispatcher::readySocketsServedOnRequest()
{
    QFETCH(int, flags);
    auto* dispatcher = qobject_cast<VornEpollDispatcher*>(QAbstractEventDispatcher::instance());
    QVERIFY(dispatcher);
    SocketPair pair;
    QSocketNotifier notifier(pair.fds[0], QSocketNotifier::Read);
    int fired = 0;
    connect(&notifier, &QSocketNotifier::activated, this, [&] {
        ++fired;
        notifier.setEnabled(false);
    });
    settle();
    bool asked = false;
    bool accepted = false;
    // Neither 0 nor 1, so the comparison below cannot pass by chance if the timer's code did not
    // run.
    int firedWithin = -1;
    QTimer::singleShot(0, this, [&] {
        pair.send();
        // The call happens inside a pass started with the row's flags. It has to serve the new
        // byte before returning, or refuse when that pass excludes sockets.
        accepted = dispatcher->serveReadySockets();
        firedWithin = fired;
        asked = true;
    });
    QElapsedTimer clock;
    clock.start();
    while (!asked && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::ProcessEventsFlags(flags) | QEventLoop::WaitForMoreEvents);
    QVERIFY(asked);
    QTEST(accepted, "served");
    QCOMPARE(firedWithin, accepted ? 1 : 0);
    // A refused socket is not forgotten: the ordinary passes of this wait deliver it, and still
    // just once.
    QTRY_COMPARE_WITH_TIMEOUT(fired, 1, 5000);
}

int main(int argc, char** argv)
{
    // Must come before the application object, which would otherwise create a dispatcher of its
    // own; Qt takes ownership of this one. That order is the reason for a handwritten main.
    QCoreApplication::setEventDispatcher(new VornEpollDispatcher);
    QCoreApplication app(argc, argv);
    TstVornEpollDispatcher test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_vornepolldispatcher.moc"
