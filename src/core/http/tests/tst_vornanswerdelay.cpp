#include <QtTest>

#include "vornanswerdelay.h"
#include "vornepolldispatcher.h"

#include <sys/socket.h>
#include <unistd.h>

// The shared answer delay: requests come out in the order of their due
// times, an owner gone by then is skipped, and what runs may schedule again.
class tst_VornAnswerDelay : public QObject
{
    Q_OBJECT
private slots:
    void dueInOrder_data();
    void dueInOrder();
    void notBeforeItsTime();
    void goneOwnerIsSkipped();
    void scheduledFromWhatRuns();
    void eventLoopRunsBetweenTurns();
    void undelayedTurnsNeedNoOtherEvent();
    void clientReadBetweenDelayedAnswers();
};

void tst_VornAnswerDelay::dueInOrder_data()
{
    QTest::addColumn<QVector<int>>("delays");
    QTest::addColumn<QString>("order");
    QTest::newRow("equal delays keep their order") << QVector<int>{0, 0, 0} << "abc";
    QTest::newRow("a shorter delay goes first") << QVector<int>{40, 1, 20} << "bca";
    QTest::newRow("a later one behind a short one") << QVector<int>{0, 30, 1} << "acb";
}

void tst_VornAnswerDelay::dueInOrder()
{
    QFETCH(QVector<int>, delays);
    QFETCH(QString, order);
    VornAnswerDelay& queue = VornAnswerDelay::forThisThread();
    QString ran;
    for (int i = 0; i < delays.size(); ++i) {
        const QChar name(QLatin1Char(char('a' + i)));
        queue.schedule(this, delays.at(i), [&ran, name] { ran += name; });
    }
    QTRY_COMPARE_WITH_TIMEOUT(ran.size(), delays.size(), 5000);
    QCOMPARE(ran, order);
    QCOMPARE(queue.pending(), 0);
}

// The wake-up is set to the nanosecond: it must not come early either.
void tst_VornAnswerDelay::notBeforeItsTime()
{
    VornAnswerDelay& queue = VornAnswerDelay::forThisThread();
    QElapsedTimer clock;
    clock.start();
    QVector<qint64> ranAfterNs;
    for (int ms : {3, 1, 2})
        queue.schedule(this, ms, [&ranAfterNs, &clock] { ranAfterNs << clock.nsecsElapsed(); });
    QTRY_COMPARE_WITH_TIMEOUT(ranAfterNs.size(), 3, 5000);
    QVERIFY2(ranAfterNs.at(0) >= 1000000, qPrintable(QString::number(ranAfterNs.at(0))));
    QVERIFY(ranAfterNs.at(1) >= 2000000);
    QVERIFY(ranAfterNs.at(2) >= 3000000);
}

void tst_VornAnswerDelay::goneOwnerIsSkipped()
{
    VornAnswerDelay& queue = VornAnswerDelay::forThisThread();
    int ran = 0;
    auto* owner = new QObject;
    queue.schedule(owner, 0, [&ran] { ran += 10; });
    queue.schedule(this, 1, [&ran] { ran += 1; });
    delete owner;
    QTRY_COMPARE_WITH_TIMEOUT(queue.pending(), 0, 5000);
    QCOMPARE(ran, 1);
}

// A pipelined request is scheduled while the one before it is answered.
void tst_VornAnswerDelay::scheduledFromWhatRuns()
{
    VornAnswerDelay& queue = VornAnswerDelay::forThisThread();
    int ran = 0;
    std::function<void()> next = [&] {
        if (++ran < 3)
            queue.schedule(this, 0, next);
    };
    queue.schedule(this, 0, next);
    QTRY_COMPARE_WITH_TIMEOUT(ran, 3, 5000);
    QCOMPARE(queue.pending(), 0);
}

// Many answers due at once leave the event loop turns in between, so the
// clients' next requests are read while the rest are answered.
void tst_VornAnswerDelay::eventLoopRunsBetweenTurns()
{
    VornAnswerDelay& queue = VornAnswerDelay::forThisThread();
    constexpr int kAnswers = 40;
    int answered = 0;
    int answeredWhenLoopRan = -1;
    for (int i = 0; i < kAnswers; ++i) {
        queue.schedule(this, 0, [&, i] {
            // What the first answer posts runs before the last one.
            if (i == 0)
                QTimer::singleShot(0, this, [&] { answeredWhenLoopRan = answered; });
            QElapsedTimer busy;
            busy.start();
            while (busy.nsecsElapsed() < 100000) {
            }
            ++answered;
        });
    }
    QTRY_COMPARE_WITH_TIMEOUT(answered, kAnswers, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(answeredWhenLoopRan >= 1, 5000);
    QVERIFY2(answeredWhenLoopRan < kAnswers, qPrintable(QString::number(answeredWhenLoopRan)));
}

// Answers without a delay run as the loop starts a pass; those a turn
// leaves over must still wake a loop that has nothing else to do.
void tst_VornAnswerDelay::undelayedTurnsNeedNoOtherEvent()
{
    VornAnswerDelay& queue = VornAnswerDelay::forThisThread();
    constexpr int kAnswers = 40;
    int answered = 0;
    bool stuck = false;
    QEventLoop loop;
    QTimer::singleShot(5000, &loop, [&] {
        stuck = true;
        loop.quit();
    });
    for (int i = 0; i < kAnswers; ++i) {
        queue.schedule(this, 0, [&] {
            QElapsedTimer busy;
            busy.start();
            while (busy.nsecsElapsed() < 100000) {
            }
            if (++answered == kAnswers)
                loop.quit();
        });
    }
    loop.exec();
    QVERIFY2(!stuck, qPrintable(QString::number(answered)));
}

// A client's next request that comes while delayed answers are due is read
// between two of them, so that its own delay starts soon. The service's
// loop, which serves its ready sockets on request, reads it right after the
// answer that was running when it came.
void tst_VornAnswerDelay::clientReadBetweenDelayedAnswers()
{
    int ends[2];
    QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    QSocketNotifier client(ends[1], QSocketNotifier::Read);
    constexpr int kAnswers = 20;
    int answered = 0;
    int answeredWhenRead = -1;
    connect(&client, &QSocketNotifier::activated, this, [&] {
        char byte;
        QCOMPARE(::read(ends[1], &byte, 1), ssize_t(1));
        answeredWhenRead = answered;
    });
    VornAnswerDelay& queue = VornAnswerDelay::forThisThread();
    for (int i = 0; i < kAnswers; ++i) {
        queue.schedule(this, 1, [&, i] {
            if (i == 0)
                QCOMPARE(::write(ends[0], "r", 1), ssize_t(1));
            QElapsedTimer busy;
            busy.start();
            while (busy.nsecsElapsed() < 100000) {
            }
            ++answered;
        });
    }
    QTRY_COMPARE_WITH_TIMEOUT(answered, kAnswers, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(answeredWhenRead >= 1, 5000);
    const bool readyOnly = qobject_cast<VornEpollDispatcher*>(QAbstractEventDispatcher::instance()) != nullptr;
    QVERIFY2(answeredWhenRead <= (readyOnly ? 1 : kAnswers - 1), qPrintable(QString::number(answeredWhenRead)));
    ::close(ends[0]);
    ::close(ends[1]);
}

int main(int argc, char** argv)
{
    // The service's dispatcher, installed as the service installs it.
    if (qEnvironmentVariableIsSet("VORN_EPOLL_LOOP"))
        QCoreApplication::setEventDispatcher(new VornEpollDispatcher);
    QCoreApplication app(argc, argv);
    tst_VornAnswerDelay test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_vornanswerdelay.moc"
