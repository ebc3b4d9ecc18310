#include <QtTest>
#include <QScriptEngine>

#include "hoststandins.h"
#include "plugin_base.h"

class tst_PluginBase : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    // The GUI answer is cached class-wide: these two must run first.
    void guiQuestionWithoutServerAsksAgain();
    void guiQuestionThroughServer();
    void traceSwitchReportsOnlyChanges();
    void traceSwitchFromScript();
    void scriptValueThis();
    void throwScriptWithoutEngine();
    void throwScriptInEngine();
    void connectMsgPrefersPost();
    void connectMsgTwiceWritesTraceLines();
    void connectMsgFallsBackToServer();
    void loadLibByName();
};

void tst_PluginBase::cleanup()
{
    // findChildren() returns a list of its own, so deleting the servers while walking it is fine.
    // A server left behind would answer in the next test, which may rely on there being none.
    qDeleteAll(QCoreApplication::instance()->findChildren<VornServerStandIn*>(QString(), Qt::FindDirectChildrenOnly));
}

void tst_PluginBase::traceSwitchReportsOnlyChanges()
{
    Plugin_base obj(nullptr, nullptr);
    QSignalSpy spy(&obj, &Plugin_base::s_msg);
    obj.setTraceLog(true);
    obj.setTraceLog(true);
    // Two calls give one signal, because the second finds the switch already on.
    QCOMPARE(spy.count(), 1);
    // s_msg carries its text as the fourth argument and a number as the fifth, hence at(3) and
    // at(4).
    QCOMPARE(spy.at(0).at(3).toString(), QStringLiteral("трассировка включена"));
    QCOMPARE(spy.at(0).at(4).toInt(), 1);
    obj.setTraceLog(false);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(3).toString(), QStringLiteral("трассировка выключена"));
}

void tst_PluginBase::traceSwitchFromScript()
{
    QScriptEngine engine;
    Plugin_base obj(nullptr, nullptr);
    // By default newQObject() leaves ownership with Qt, so the engine does not try to delete this
    // stack object.
    engine.globalObject().setProperty(QStringLiteral("o"), engine.newQObject(&obj));
    // Without an argument the call switches tracing on; passing false, as below, switches it off.
    engine.evaluate(QStringLiteral("o.enableTraceLog()"));
    QVERIFY(obj.traceLog());
    engine.evaluate(QStringLiteral("o.enableTraceLog(false)"));
    QVERIFY(!obj.traceLog());
    engine.evaluate(QStringLiteral("o.traceLog = true"));
    QVERIFY(obj.traceLog());
    engine.evaluate(QStringLiteral("o.disableTraceLog()"));
    QVERIFY(!obj.traceLog());
}

void tst_PluginBase::scriptValueThis()
{
    QScriptEngine engine;
    Plugin_base obj(nullptr, nullptr);
    Plugin_base other(nullptr, nullptr);
    QVERIFY(!obj.getScriptValueThis(nullptr).isValid());
    // A wrapper around a different object and a plain number are both refused, so the stored value
    // can stand for obj alone.
    QVERIFY(!obj.setScriptValueThis(engine.newQObject(&other)));
    QVERIFY(!obj.setScriptValueThis(QScriptValue(5)));
    const QScriptValue made = obj.getScriptValueThis(&engine);
    QCOMPARE(made.toQObject(), &obj);
    // The value made on the first request is kept: strict equality would fail for a second,
    // separate wrapper.
    QVERIFY(obj.getScriptValueThis(&engine).strictlyEquals(made));
    const QScriptValue own = engine.newQObject(&obj);
    QVERIFY(obj.setScriptValueThis(own));
    // Once a value is stored no engine is needed to read it, unlike the first call above, which
    // had nothing to return.
    QVERIFY(obj.getScriptValueThis(nullptr).strictlyEquals(own));
}

void tst_PluginBase::throwScriptWithoutEngine()
{
    Plugin_base obj(nullptr, nullptr);
    const QScriptValue result = obj.throwScript(QStringLiteral("boom"));
    // The type is checked as well, since toBool() would also give false for undefined.
    QVERIFY(result.isBool());
    QVERIFY(!result.toBool());
}

void tst_PluginBase::throwScriptInEngine()
{
    QScriptEngine engine;
    Plugin_base obj(nullptr, &engine);
    const QScriptValue error = obj.throwScript(QStringLiteral("boom"), QScriptContext::RangeError);
    QVERIFY(error.isError());
    QVERIFY(engine.hasUncaughtException());
    QCOMPARE(error.property(QStringLiteral("message")).toString(), QStringLiteral("boom"));
}

void tst_PluginBase::connectMsgPrefersPost()
{
    // The chain is server, post, child, obj, so connect_msg() has to pick the post two levels up
    // over the server at the top. Everything is on the heap because cleanup() deletes the server
    // and the rest goes with it.
    auto* server = new VornServerStandIn(QCoreApplication::instance());
    server->setObjectName(QStringLiteral("server"));
    auto* post = new VornPostStandIn(server);
    auto* child = new QObject(post);
    auto* obj = new Plugin_base(child, nullptr);
    Plugin_base::connect_msg(obj);
    obj->setTraceLog(true);
    QCOMPARE(post->messages, QStringList{QStringLiteral("setTraceLog|трассировка включена|1")});
    QVERIFY(server->messages.isEmpty());
}

void tst_PluginBase::connectMsgTwiceWritesTraceLines()
{
    VornPostStandIn post;
    // Declared after its parent so that it is destroyed first; the other order would have the post
    // delete a stack object.
    Plugin_base obj(&post, nullptr);
    Plugin_base::connect_msg(&obj, &post);
    // Capturing starts after the first connection, so the two lines counted below come from the
    // repeated call.
    TraceCapture capture;
    Plugin_base::connect_msg(&obj, &post);
    QCOMPARE(TraceCapture::lines.size(), 2);
    QVERIFY(TraceCapture::lines.at(0).contains(QStringLiteral("~~~~ connect_msg \t err conn sender")));
    QVERIFY(TraceCapture::lines.at(1).contains(QStringLiteral("\t post")));
    obj.setTraceLog(true);
    // The repeated call added no second connection: one switch still arrives once.
    QCOMPARE(post.messages.size(), 1);
}

void tst_PluginBase::connectMsgFallsBackToServer()
{
    auto* server = new VornServerStandIn(QCoreApplication::instance());
    server->setObjectName(QStringLiteral("server"));
    Plugin_base obj(nullptr, nullptr);
    Plugin_base::connect_msg(&obj);
    obj.setTraceLog(true);
    QCOMPARE(server->messages.size(), 1);

    // Renaming hides the server from the lookup by name. With no receiver at all, connect_msg()
    // stays silent instead of writing a trace line.
    server->setObjectName(QStringLiteral("elsewhere"));
    Plugin_base orphan(nullptr, nullptr);
    TraceCapture capture;
    Plugin_base::connect_msg(&orphan);
    QVERIFY(TraceCapture::lines.isEmpty());
}

void tst_PluginBase::guiQuestionWithoutServerAsksAgain()
{
    Plugin_base early(nullptr, nullptr);
    // This false must not be cached, or the server created next would never be asked.
    QVERIFY(!early.isGuiApp());
    auto* server = new VornServerStandIn(QCoreApplication::instance());
    server->setObjectName(QStringLiteral("server"));
    server->guiAnswer = 1;
    QVERIFY(early.isGuiApp());
    server->guiAnswer = 0;
    QVERIFY2(early.isGuiApp(), "the first answer stays cached");
}

void tst_PluginBase::guiQuestionThroughServer()
{
    QScriptEngine engine;
    Plugin_base withEngine(nullptr, &engine);
    // No server exists here, as cleanup() deleted the one from the previous test. The expected
    // true rests on the answer cached there, so this test depends on running second.
    QVERIFY(withEngine.isGuiApp());
}

void tst_PluginBase::loadLibByName()
{
    Plugin_base obj(nullptr, nullptr);
    VornServerStandIn server;
    QVERIFY(!obj.loadLib(nullptr, QStringLiteral("good")));
    QVERIFY(obj.loadLib(&server, QStringLiteral("good")));
    QVERIFY(!obj.loadLib(&server, QStringLiteral("bad")));
    // A plain QObject is a valid pointer but offers no way to load a library, so the result is
    // false rather than a crash.
    QObject plain;
    QVERIFY(!obj.loadLib(&plain, QStringLiteral("good")));
}

QTEST_GUILESS_MAIN(tst_PluginBase)
#include "tst_pluginbase.moc"
