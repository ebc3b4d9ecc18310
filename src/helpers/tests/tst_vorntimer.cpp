/*
 * Drives the script timer from scripts run in a PostHost and reads the outcome back as text. Each
 * test function, and each data row, gets a fresh script post from init() with a timer `t` and a
 * counter `count` fed by its timeout, and cleanup() stops that post. Tests that wait use the QTRY
 * macros or a signal spy, since timeouts arrive only while the event loop runs.
 */
#include <QtTest>

#include "posthost.h"
#include "vornlog.h"
#include "vorntimer.h"

// Timer as the scripts of a post use it.
class tst_VornTimer : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void createdStopped();
    void intervals_data();
    void intervals();
    void singleShotFiresOnce();
    void singleShotStaysUntilWrittenFalse();
    void repeats();
    void timeLeft();
    void expiresWithoutHandledTimeouts();

private:
    QString text(const QString& code) { return m_ext.attempt(code); }

    PostHost m_ext;
};

void tst_VornTimer::init()
{
    setLogThreshold(2);
    QVERIFY(m_ext.startScriptPost(QStringLiteral("main")));
    m_ext.run(QStringLiteral("var count = 0; var t = new Timer('tick'); t.timeout.connect(function () { ++count; });"));
}

void tst_VornTimer::cleanup()
{
    m_ext.stop();
}

void tst_VornTimer::createdStopped()
{
    QCOMPARE(text(QStringLiteral("[t.active, t.interval, t.singleShot, t.elapsed, t.hasExpired, t.objectName].join()")),
             QStringLiteral("false,1000,false,0,false,tick"));
    auto* timer = qobject_cast<VornTimer*>(m_ext.run(QStringLiteral("t")).toQObject());
    QVERIFY(timer);
    QCOMPARE(timer->parent(), m_ext.scriptPost());
    // Called without new and without a name, Timer still gives an object, and its name starts with
    // Timer_.
    QVERIFY(text(QStringLiteral("Timer().objectName")).startsWith(QStringLiteral("Timer_")));
}

void tst_VornTimer::intervals_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("interval");
    QTest::newRow("start at least 5 ms") << "t.start(2); t.stop()" << "5";
    QTest::newRow("start keeps it without one") << "t.start(300); t.start(); t.stop()" << "300";
    QTest::newRow("written 0 is ignored") << "t.interval = 0" << "1000";
    QTest::newRow("written negative is ignored") << "t.interval = -1" << "1000";
    QTest::newRow("written at least 5") << "t.interval = 1" << "5";
}

void tst_VornTimer::intervals()
{
    QFETCH(QString, code);
    QFETCH(QString, interval);
    m_ext.run(code);
    QCOMPARE(text(QStringLiteral("t.interval")), interval);
}

void tst_VornTimer::singleShotFiresOnce()
{
    m_ext.run(QStringLiteral("t.single(20)"));
    QCOMPARE(text(QStringLiteral("[t.active, t.singleShot].join()")), QStringLiteral("true,true"));
    QTRY_COMPARE(text(QStringLiteral("count")), QStringLiteral("1"));
    QCOMPARE(text(QStringLiteral("t.active")), QStringLiteral("false"));
    // The spy needs the C++ object behind t. wait(100) turns the event loop for five times the 20
    // ms interval and must come back false.
    QSignalSpy spy(qobject_cast<VornTimer*>(m_ext.run(QStringLiteral("t")).toQObject()), &VornTimer::timeout);
    QVERIFY(!spy.wait(100));
    QCOMPARE(text(QStringLiteral("count")), QStringLiteral("1"));
}

void tst_VornTimer::singleShotStaysUntilWrittenFalse()
{
    // start(10) shortens the interval but leaves the single-shot mode set by single(), so count
    // stops at 1.
    m_ext.run(QStringLiteral("t.single(1000); t.start(10)"));
    QTRY_COMPARE(text(QStringLiteral("count")), QStringLiteral("1"));
    QCOMPARE(text(QStringLiteral("t.active")), QStringLiteral("false"));
    m_ext.run(QStringLiteral("t.singleShot = false; t.start()"));
    // The count goes on from 1, so reaching 3 needs two more timeouts, which a single shot could
    // not give.
    QTRY_VERIFY(text(QStringLiteral("count")).toInt() >= 3);
    QCOMPARE(text(QStringLiteral("t.active")), QStringLiteral("true"));
}

void tst_VornTimer::repeats()
{
    m_ext.run(QStringLiteral("t.start(5)"));
    QTRY_VERIFY(text(QStringLiteral("count")).toInt() >= 3);
    m_ext.run(QStringLiteral("t.stop()"));
    QCOMPARE(text(QStringLiteral("[t.active, t.elapsed].join()")), QStringLiteral("false,0"));
}

void tst_VornTimer::timeLeft()
{
    m_ext.run(QStringLiteral("t.start(100000)"));
    // elapsed is read as the time left, so just after the start it lies above 0 and is at most
    // 100000.
    const qlonglong left = text(QStringLiteral("t.elapsed")).toLongLong();
    QVERIFY2(left > 0 && left <= 100000, qPrintable(QString::number(left)));
    QCOMPARE(text(QStringLiteral("t.hasExpired")), QStringLiteral("false"));
}

// A stopped timer's clock runs on: once the interval has passed, it has
// expired.
void tst_VornTimer::expiresWithoutHandledTimeouts()
{
    // Both calls run in one script with no event loop turn between them, so no timeout is handled
    // and count stays 0.
    m_ext.run(QStringLiteral("t.start(5); t.stop()"));
    QTRY_COMPARE(text(QStringLiteral("t.hasExpired")), QStringLiteral("true"));
    QCOMPARE(text(QStringLiteral("count")), QStringLiteral("0"));
}

VORN_POST_TEST_MAIN(tst_VornTimer)
#include "tst_vorntimer.moc"
