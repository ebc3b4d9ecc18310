#include <QtTest>

#include "hoststandins.h"
#include "vornthreadengine.h"

// A post engine as the post runtime sets it up: engine under post under
// server, globals "post" and "server", the timer functions on "server".
class tst_VornThreadEngine : public QObject
{
    Q_OBJECT
private slots:
    // QtTest runs this before every test function and every data row, and cleanup() after it, so
    // ids, globals and pending timers do not carry over.
    void init();
    void cleanup();
    void refusedCalls_data();
    void refusedCalls();
    void argumentOrder_data();
    void argumentOrder();
    void timerFiresWithThisAndArguments();
    void callerThisWithoutContext();
    void callFromScriptFiresNow();
    void killAndExist();
    void ownIdIsGoneInsideCall();
    void longTimerRefusedWhileStopping();
    void destructionCallsNothing();
    void threadEngineRefusesIdFunctions();
    void abortStopsRunningLoop();

private:
    QScriptValue eval(const QString& code) { return m_engine->evaluate(code); }
    void waitFired(int count);

    VornServerStandIn* m_server = nullptr;
    VornPostStandIn* m_post = nullptr;
    VornThreadEngine* m_engine = nullptr;
};

void tst_VornThreadEngine::init()
{
    m_server = new VornServerStandIn;
    m_post = new VornPostStandIn(m_server);
    m_engine = new VornThreadEngine(m_post);
    QScriptValue server = m_engine->newQObject(m_server);
    VornThreadEngine::installSingleShotFunctions(m_engine, server);
    m_engine->globalObject().setProperty(QStringLiteral("server"), server);
    m_engine->globalObject().setProperty(QStringLiteral("post"), m_engine->newQObject(m_post));
    // An entry reads "tag|arguments": with this.tag "obj" and arguments 1 and 2 it is "obj|1,2". A
    // missing tag joins as empty text.
    eval(QStringLiteral("var fired = []; function f() { fired.push([this.tag, Array.prototype.slice.call(arguments)].join('|')); }"));
}

void tst_VornThreadEngine::cleanup()
{
    // Post and engine go with the server as its descendants. An engine deleted earlier by a test
    // has already left its parent, so it is not deleted twice.
    delete m_server;
}

void tst_VornThreadEngine::waitFired(int count)
{
    // The script is evaluated again and again while events are processed, so timers can fire in
    // between; after 5 seconds the test fails.
    QTRY_COMPARE_WITH_TIMEOUT(eval(QStringLiteral("fired.length")).toInt32(), count, 5000);
}

void tst_VornThreadEngine::refusedCalls_data()
{
    QTest::addColumn<QString>("code");
    QTest::newRow("one argument") << "server.singleShot(100)";
    // One below the smallest delay accepted: the row "delay 2" of argumentOrder_data() passes.
    QTest::newRow("delay below 2") << "server.singleShot(1, f)";
    QTest::newRow("plain object without function") << "server.singleShot(100, {})";
}

void tst_VornThreadEngine::refusedCalls()
{
    QFETCH(QString, code);
    const QScriptValue result = eval(code);
    QVERIFY(m_engine->hasUncaughtException());
    QVERIFY(result.isError());
    // Just the start of the message is compared, so the usage text after the bracket may change
    // freely.
    QVERIFY(result.property(QStringLiteral("message")).toString().startsWith(QStringLiteral("использовать как singleShot(")));
}

void tst_VornThreadEngine::argumentOrder_data()
{
    QTest::addColumn<QString>("code");
    QTest::newRow("delay 2") << "server.singleShot(2, f)";
    QTest::newRow("function first") << "server.singleShot(f, 100)";
    QTest::newRow("small delay replaced") << "server.singleShot(3, 20, f)";
    QTest::newRow("numeric string") << "server.singleShot('25', f)";
    QTest::newRow("non-numeric string then number") << "server.singleShot('x', f, 30)";
    QTest::newRow("no function") << "server.singleShot(10, 200)";
}

void tst_VornThreadEngine::argumentOrder()
{
    QFETCH(QString, code);
    const QScriptValue id = eval(code);
    QVERIFY2(!m_engine->hasUncaughtException(), qPrintable(id.toString()));
    QVERIFY(id.isNumber());
    // A pending timer answers with its own id and a fired one with 0, so the same query shows
    // first that the timer was started and then that it ran out.
    QCOMPARE(m_engine->singleShotExist(id.toInt32()), id.toInt32());
    QTRY_COMPARE_WITH_TIMEOUT(m_engine->singleShotExist(id.toInt32()), 0, 5000);
}

void tst_VornThreadEngine::timerFiresWithThisAndArguments()
{
    eval(QStringLiteral("server.singleShot(20, {tag: 'obj'}, f, [1, 2]);"));
    waitFired(1);
    QCOMPARE(eval(QStringLiteral("fired[0]")).toString(), QStringLiteral("obj|1,2"));
}

void tst_VornThreadEngine::callerThisWithoutContext()
{
    // No object is given for "this", so the callback gets the "this" of the function that called
    // singleShot, here holder. It has no arguments either, so nothing follows the bar.
    eval(QStringLiteral("var holder = {tag: 'caller', go: function() { return server.singleShot(20, f); }}; holder.go();"));
    waitFired(1);
    QCOMPARE(eval(QStringLiteral("fired[0]")).toString(), QStringLiteral("caller|"));
}

void tst_VornThreadEngine::callFromScriptFiresNow()
{
    // With a delay of a minute the timer cannot fire by itself during the test, so the one entry
    // in "fired" comes from singleShotCall.
    const int id = eval(QStringLiteral("var id = server.singleShot(60000, f); id")).toInt32();
    QCOMPARE(eval(QStringLiteral("server.singleShotCall(id)")).toBool(), true);
    QCOMPARE(eval(QStringLiteral("fired.length")).toInt32(), 1);
    QCOMPARE(m_engine->singleShotExist(id), 0);
    // The call used the id up, so a second one finds nothing to run and answers false.
    QCOMPARE(eval(QStringLiteral("server.singleShotCall(id)")).toBool(), false);
}

void tst_VornThreadEngine::killAndExist()
{
    eval(QStringLiteral("var id = server.singleShot(60000, f);"));
    // The strict comparison shows that the answer is the id itself, not true.
    QCOMPARE(eval(QStringLiteral("server.singleShotExist(id) === id")).toBool(), true);
    QCOMPARE(eval(QStringLiteral("server.singleShotKillExist(id)")).toBool(), true);
    QCOMPARE(eval(QStringLiteral("server.singleShotExist(id)")).toInt32(), 0);
    // For an id that is gone the two kill functions differ: singleShotKillExist gives undefined,
    // singleShotKill gives false.
    QVERIFY(eval(QStringLiteral("server.singleShotKillExist(id)")).isUndefined());
    QCOMPARE(eval(QStringLiteral("server.singleShotKill(id)")).toBool(), false);
    QVERIFY(eval(QStringLiteral("server.singleShotExist(true)")).isUndefined());
    QVERIFY(eval(QStringLiteral("server.singleShotExist()")).isUndefined());
}

void tst_VornThreadEngine::ownIdIsGoneInsideCall()
{
    // The start value -1 tells a callback that never ran from one that saw 0. The push is what
    // waitFired() waits for.
    eval(QStringLiteral("var seen = -1; var myId = server.singleShot(10, function() { seen = server.singleShotExist(myId); fired.push(1); });"));
    waitFired(1);
    QCOMPARE(eval(QStringLiteral("seen")).toInt32(), 0);
}

void tst_VornThreadEngine::longTimerRefusedWhileStopping()
{
    // With status 3 a delay of 5000 exceeds the limit of 1000 and gives undefined without an
    // exception, while 500 is accepted. With status 2 the same 5000 is accepted again.
    m_server->timeout_end = 1000;
    m_server->status = 3;
    QVERIFY(eval(QStringLiteral("server.singleShot(5000, f)")).isUndefined());
    QVERIFY(!m_engine->hasUncaughtException());
    QVERIFY(eval(QStringLiteral("server.singleShot(500, f)")).isNumber());
    m_server->status = 2;
    QVERIFY(eval(QStringLiteral("server.singleShot(5000, f)")).isNumber());
}

void tst_VornThreadEngine::destructionCallsNothing()
{
    bool called = false;
    // The native function has to be a plain function pointer and can capture nothing, so it finds
    // the flag through a property of the engine. The flag is a local declared before the engine is
    // deleted and outlives it.
    m_engine->globalObject().setProperty(QStringLiteral("mark"), m_engine->newFunction(
        [](QScriptContext*, QScriptEngine* e) -> QScriptValue {
            *static_cast<bool*>(e->property("calledFlag").value<void*>()) = true;
            return QScriptValue();
        }));
    m_engine->setProperty("calledFlag", QVariant::fromValue(static_cast<void*>(&called)));
    eval(QStringLiteral("server.singleShot(5, mark); server.singleShot(6, mark);"));
    // Events are processed after the engine is gone, so a timer event still queued would show here
    // by setting the flag.
    delete m_engine;
    QCoreApplication::processEvents();
    QVERIFY(!called);
}

void tst_VornThreadEngine::threadEngineRefusesIdFunctions()
{
    // This engine has no parent, so no post or server is found from it, although the script object
    // "server" is there and carries the functions.
    VornThreadEngine threadEngine;
    QScriptValue server = threadEngine.newQObject(m_server);
    VornThreadEngine::installSingleShotFunctions(&threadEngine, server);
    threadEngine.globalObject().setProperty(QStringLiteral("server"), server);
    const QScriptValue result = threadEngine.evaluate(QStringLiteral("server.singleShotExist(1)"));
    QVERIFY(result.isError());
    QCOMPARE(result.property(QStringLiteral("message")).toString(), QStringLiteral("!pst || !srv"));
}

void tst_VornThreadEngine::abortStopsRunningLoop()
{
    QTimer::singleShot(50, m_engine, &VornThreadEngine::abortEvaluation);
    // Without this the loop would never return to the event loop and the 50 ms timer could not be
    // delivered; now the engine processes events every 5 ms while it evaluates.
    m_engine->setProcessEventsInterval(5);
    const QScriptValue result = eval(QStringLiteral("while (true) {}"));
    // An aborted evaluation returns an invalid value, which differs from undefined and from an
    // error object.
    QVERIFY(!result.isValid());
    QVERIFY(!m_engine->isEvaluating());
}

QTEST_GUILESS_MAIN(tst_VornThreadEngine)
#include "tst_vornthreadengine.moc"
