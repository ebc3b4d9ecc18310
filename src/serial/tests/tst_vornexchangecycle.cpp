/*
 * Steps an exchange through by hand, with the test in the queue's place and a recording port
 * instead of a device. The cycle returns a step whenever its queue has something to do, and walk()
 * answers with the matching resume call until a finishing step comes. Along the way it notes the
 * steps and statuses, which are compared with the expected ones together with the error and the
 * bytes written.
 */
#include <QtTest>

#include "portrask.h"
#include "recordingport.h"
#include "vornexchangecycle.h"
#include "vornopenports.h"
#include "vornqueuestate.h"
#include "vornserialcodes.h"

// Lets lists of steps travel through the test data table. The macro has to stand outside any
// namespace and before the first use of the type there.
Q_DECLARE_METATYPE(VornExchangeCycle::Step)

namespace {

using Step = VornExchangeCycle::Step;

// What the queue saw of one task: each step with the status the task had
// when the cycle returned it.
struct Walk
{
    // The two lists grow together, so entry i of one belongs to entry i of the other.
    QList<Step> steps;
    QList<int> statuses;
};

// The pre-write handlers of the walk: whether they ran, and the bytes they
// leave to send (none: the request stays).
struct Handlers
{
    // False plays a task that vanished before its handlers could run.
    bool handled = true;
    QByteArray replacement;
};

// Plays the queue's part: publishes nothing, runs the handlers when asked.
Walk walk(VornExchangeCycle& cycle, PORTRASK& work, const Handlers& handlers)
{
    // Each pause has its own way on: a published step continues with resume(), a pre-write step
    // with resumeAfterPrewrite(). Both finishing steps end the loop, and the last entry in the
    // list tells which one it was.
    Walk seen;
    Step step = cycle.perform(work);
    for (;;) {
        seen.steps << step;
        // Noted before the cycle goes on, because the next call may already change it.
        seen.statuses << work.status;
        switch (step) {
        case Step::Publish:
            step = cycle.resume(work);
            break;
        case Step::Prewrite:
            if (!handlers.replacement.isEmpty())
                work.writeData = handlers.replacement;
            step = cycle.resumeAfterPrewrite(work, handlers.handled);
            break;
        case Step::Finish:
        case Step::FinishAndStop:
            return seen;
        }
    }
}

PORTRASK task(const QString& port, const QByteArray& request, int replySize)
{
    PORTRASK work;
    work.portName = port;
    work.writeData = request;
    work.cntBytesToRead = replySize;
    work.timeoutRead = 300;
    // The state in which a queue hands a task over. The row with nothing to send still finds it
    // there, as that exchange ends before any other status is set.
    work.status = VornSerialCodes::Taken;
    return work;
}

} // namespace

// The exchange of one task as the steps it returns to its queue, with no
// queue and no thread: the order of statuses a script sees, the request the
// pre-write handlers leave, and the ends that come before a write.
class tst_VornExchangeCycle : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void steps_data();
    void steps();
    void portHeldByADirectPortEndsTheThread();
};

void tst_VornExchangeCycle::initTestCase()
{
    RecordingPort::install();
}

void tst_VornExchangeCycle::steps_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<bool>("handled");
    QTest::addColumn<QByteArray>("replacement");
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<QList<int>>("statuses");
    QTest::addColumn<int>("error");
    QTest::addColumn<QByteArray>("written");

    // Reads in pairs with the statuses below: publish Writing, run the handlers while still
    // Writing, publish Written, publish Reading, then finish. The last step leaves the status at
    // Reading, so setting the final one is not the cycle's part.
    const QList<Step> exchange {Step::Publish, Step::Prewrite, Step::Publish, Step::Publish, Step::Finish};
    const QList<int> statuses {VornSerialCodes::Writing, VornSerialCodes::Writing, VornSerialCodes::Written,
                               VornSerialCodes::Reading, VornSerialCodes::Reading};
    QTest::newRow("exchange") << QByteArray("ping") << true << QByteArray() << exchange << statuses
                              << int(VornSerialCodes::Ok) << QByteArray("ping");
    QTest::newRow("handlers change the request") << QByteArray("ping") << true << QByteArray("pong") << exchange
                                                 << statuses << int(VornSerialCodes::Ok) << QByteArray("pong");
    // Without handlers the exchange stops at the pre-write step: the error is Aborted and not a
    // byte reaches the port.
    QTest::newRow("task gone before its handlers")
        << QByteArray("ping") << false << QByteArray() << QList<Step> {Step::Publish, Step::Prewrite, Step::Finish}
        << QList<int> {VornSerialCodes::Writing, VornSerialCodes::Writing, VornSerialCodes::Writing}
        << int(VornSerialCodes::Aborted) << QByteArray();
    // An empty request ends in one step, with nothing published and no handlers asked.
    QTest::newRow("nothing to send") << QByteArray() << true << QByteArray() << QList<Step> {Step::Finish}
                                     << QList<int> {VornSerialCodes::Taken} << int(VornSerialCodes::NothingToWrite)
                                     << QByteArray();
}

void tst_VornExchangeCycle::steps()
{
    QFETCH(QByteArray, request);
    QFETCH(bool, handled);
    QFETCH(QByteArray, replacement);
    QFETCH(QList<Step>, steps);
    QFETCH(QList<int>, statuses);
    QFETCH(int, error);
    QFETCH(QByteArray, written);

    VornStopRequest stop;
    VornQueueState state(QStringLiteral("/dev/cycle-steps"), false, stop);
    // Taken right after the state is built, as building it is what makes the port this test must
    // watch.
    RecordingPort* port = RecordingPort::last();
    QVERIFY(port);
    // Two bytes, the same as the reply size passed to task() below, so the read ends by count.
    port->setReplies({QByteArray("ok")});
    QObject logSource;
    VornExchangeCycle cycle(state, &logSource);
    cycle.begin();
    PORTRASK work = task(state.portName, request, 2);

    const Walk seen = walk(cycle, work, Handlers {handled, replacement});
    QCOMPARE(seen.steps, steps);
    QCOMPARE(seen.statuses, statuses);
    QCOMPARE(work.error, error);
    QCOMPARE(port->written(), written);
    // Reply bytes are expected only after a full exchange; the rows that end early must leave
    // readData empty.
    QCOMPARE(work.readData, error == VornSerialCodes::Ok ? QByteArray("ok") : QByteArray());
}

void tst_VornExchangeCycle::portHeldByADirectPortEndsTheThread()
{
    const QString name = QStringLiteral("/dev/cycle-held");
    QObject directPort;
    // Registered before the cycle starts, so its attempt to open finds the port taken.
    QVERIFY(VornOpenPorts::registerOpenPort(name, &directPort));
    VornStopRequest stop;
    VornQueueState state(name, false, stop);
    QObject logSource;
    VornExchangeCycle cycle(state, &logSource);
    cycle.begin();
    PORTRASK work = task(name, QByteArray("ping"), 2);

    const Walk seen = walk(cycle, work, Handlers {});
    // The ending differs from a plain Finish: the task fails with OpenFailed and the queue is told
    // to stop as well. Nothing is published first.
    QCOMPARE(seen.steps, QList<Step> {Step::FinishAndStop});
    QCOMPARE(work.error, int(VornSerialCodes::OpenFailed));
    // The registry outlives this test and the holder is a local object, so the entry is removed
    // while the holder still exists.
    VornOpenPorts::unregisterOpenPort(name, &directPort);
}

QTEST_GUILESS_MAIN(tst_VornExchangeCycle)
#include "tst_vornexchangecycle.moc"
