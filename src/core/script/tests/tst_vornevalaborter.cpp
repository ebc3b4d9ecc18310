#include <QtTest>

#include <atomic>
#include <thread>

#include "vornevalaborter.h"
#include "vornthreadengine.h"

// Scripts that hold the main thread are stopped from another thread, and
// only they: engines that ran nothing meanwhile work on afterwards.
class tst_VornEvalAborter : public QObject
{
    Q_OBJECT
private slots:
    void abortFromAnotherThread_data();
    void abortFromAnotherThread();
    void settleFreesIdleEngines();
    void abortReachesScriptWaitingInEvents_data();
    void abortReachesScriptWaitingInEvents();
    void deadlineAbortsUntilDisarmed();

public slots:
    void followUp() { ++m_followUps; }

private:
    int m_followUps = 0;
};

namespace {

const QString kLoop = QStringLiteral("function loop() { started(); var i = 0; while (true) { try { ++i; } catch (e) {} } }");
// Runs long enough to meet several of the engine's checks.
const QString kLong = QStringLiteral("function long() { var s = 0; for (var i = 0; i < 20000000; ++i) s += i; return s; }");

std::atomic<bool> g_started{false};
int g_pumps = 0;

// Far more turns than an abort needs to be seen, far fewer than the engine
// runs between two of its own checks.
constexpr int kPumpTurns = 100;
constexpr int kPumpStepMs = 5;

QScriptValue markStarted(QScriptContext*, QScriptEngine*)
{
    g_started = true;
    return QScriptValue();
}

// Asks for the abort once the script runs, from a thread of its own.
std::thread requestWhenStarted(QObject* receiver)
{
    g_started = false;
    return std::thread([receiver] {
        while (!g_started)
            std::this_thread::yield();
        VornEvalAborter::instance().request(QStringLiteral("test"), false, receiver, "followUp");
    });
}

// As a post's processEvents(20, true): the event loop runs under the
// script, which sleeps rather than computes. False once the turns are spent.
QScriptValue pumpEvents(QScriptContext*, QScriptEngine*)
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, kPumpStepMs);
    QThread::msleep(kPumpStepMs);
    return QScriptValue(++g_pumps < kPumpTurns);
}

void prepare(VornThreadEngine& engine)
{
    engine.globalObject().setProperty(QStringLiteral("started"), engine.newFunction(markStarted));
    engine.globalObject().setProperty(QStringLiteral("pump"), engine.newFunction(pumpEvents));
    engine.evaluate(kLoop);
    engine.evaluate(kLong);
}

} // namespace

void tst_VornEvalAborter::abortFromAnotherThread_data()
{
    QTest::addColumn<bool>("called");

    QTest::newRow("evaluated script") << false;
    QTest::newRow("function called into the engine") << true;
}

void tst_VornEvalAborter::abortFromAnotherThread()
{
    QFETCH(bool, called);

    VornThreadEngine engine;
    prepare(engine);
    m_followUps = 0;
    std::thread requester = requestWhenStarted(this);
    if (called)
        engine.globalObject().property(QStringLiteral("loop")).call();
    else
        engine.evaluate(QStringLiteral("loop()"));
    requester.join();
    QVERIFY(!engine.isEvaluating());
    // What follows the abort waits until the script has unwound.
    QCOMPARE(m_followUps, 0);
    QTRY_COMPARE(m_followUps, 1);
    QCOMPARE(VornEvalAborter::instance().abortReason(&engine), QStringLiteral("test"));
    VornEvalAborter::instance().settle();
    QVERIFY(VornEvalAborter::instance().abortReason(&engine).isEmpty());
    QCOMPARE(engine.evaluate(QStringLiteral("1 + 2")).toInt32(), 3);
}

void tst_VornEvalAborter::settleFreesIdleEngines()
{
    VornThreadEngine running;
    VornThreadEngine idle;
    prepare(running);
    prepare(idle);
    std::thread requester = requestWhenStarted(nullptr);
    running.globalObject().property(QStringLiteral("loop")).call();
    requester.join();
    VornEvalAborter::instance().settle();
    const QScriptValue sum = idle.globalObject().property(QStringLiteral("long")).call();
    QVERIFY2(!idle.hasUncaughtException(), qPrintable(idle.uncaughtException().toString()));
    QCOMPARE(sum.toNumber(), 199999990000000.0);
}

// The script would see the abort only at the engine's next check, which a
// loop that waits in the event loop reaches after many seconds.
void tst_VornEvalAborter::abortReachesScriptWaitingInEvents_data()
{
    QTest::addColumn<QString>("loop");

    QTest::newRow("plain") << QStringLiteral("while (pump()) {}");
    QTest::newRow("catching errors") << QStringLiteral("while (true) { try { if (!pump()) break; } catch (e) {} }");
}

void tst_VornEvalAborter::abortReachesScriptWaitingInEvents()
{
    QFETCH(QString, loop);

    VornThreadEngine engine;
    prepare(engine);
    engine.evaluate(QStringLiteral("function waiting() { started(); %1 return 'gave up'; }").arg(loop));
    g_pumps = 0;
    m_followUps = 0;
    std::thread requester = requestWhenStarted(this);
    const QScriptValue result = engine.globalObject().property(QStringLiteral("waiting")).call();
    requester.join();
    QVERIFY2(g_pumps < kPumpTurns, qPrintable(result.toString()));
    QVERIFY(!engine.isEvaluating());
    QTRY_COMPARE(m_followUps, 1);
    QCOMPARE(VornEvalAborter::instance().abortReason(&engine), QStringLiteral("test"));
    VornEvalAborter::instance().settle();
    engine.clearExceptions();
    QCOMPARE(engine.evaluate(QStringLiteral("1 + 2")).toInt32(), 3);
}

void tst_VornEvalAborter::deadlineAbortsUntilDisarmed()
{
    VornThreadEngine engine;
    prepare(engine);
    VornEvalAborter& aborter = VornEvalAborter::instance();
    aborter.armDeadline(1, QStringLiteral("deadline"));
    engine.evaluate(QStringLiteral("loop()"));
    QVERIFY(!engine.isEvaluating());
    // Past the deadline a later script is cut short too.
    engine.globalObject().property(QStringLiteral("loop")).call();
    QVERIFY(engine.hasUncaughtException());
    engine.clearExceptions();
    aborter.disarm();
    QCOMPARE(engine.globalObject().property(QStringLiteral("long")).call().toNumber(), 199999990000000.0);
}

QTEST_GUILESS_MAIN(tst_VornEvalAborter)
#include "tst_vornevalaborter.moc"
