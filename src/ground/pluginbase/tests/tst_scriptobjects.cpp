#include <QtTest>
#include <QPluginLoader>
#include <QScriptEngine>

#include "hoststandins.h"
#include "vornplugininterface.h"

// A plug-in loaded for real and driven from scripts, as a post does.
class tst_ScriptObjects : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void constructorNames_data();
    void constructorNames();
    void constructorGlobalIsFixed();
    void installRefusesNonEngine_data();
    void installRefusesNonEngine();
    void portsFollowListenAndClose();
    void withoutPostStillLinksPorts();

private:
    void installPlugin();
    // An uncaught script error also comes back as text, so a failed comparison shows its message.
    QString eval(const QString& code) { return m_engine->evaluate(code).toString(); }

    QPluginLoader m_loader;
    QObject* m_global = nullptr;
    VornServerStandIn* m_server = nullptr;
    VornPostStandIn* m_post = nullptr;
    QScriptEngine* m_engine = nullptr;
};

void tst_ScriptObjects::initTestCase()
{
    m_server = new VornServerStandIn(QCoreApplication::instance());
    // The server needs its name before instance() loads the library, because the global object is
    // created during loading as a child of "server".
    m_server->setObjectName(QStringLiteral("server"));
    m_loader.setFileName(QStringLiteral(VORN_TEST_PLUGIN_DIR "/libVornPluginTestGood.so"));
    auto* iface = qobject_cast<VornPluginInterface*>(m_loader.instance());
    QVERIFY2(iface, qPrintable(m_loader.errorString()));
    m_global = iface->globalObject();
    QVERIFY(m_global);
    // Only a QObject pointer is known here, so the connection is made by signature text. A
    // mismatch shows up at run time, hence the check on the result.
    QVERIFY(QObject::connect(m_global, SIGNAL(s_msg(const char*,int,const char*,QString,int)),
                             m_server, SLOT(plugin_msg(const char*,int,const char*,QString,int))));
}

void tst_ScriptObjects::init()
{
    m_post = new VornPostStandIn(m_server);
    // The engine belongs to the post, so deleting the post in cleanup() removes both.
    m_engine = new QScriptEngine(m_post);
    QScriptValue global = m_engine->globalObject();
    global.setProperty(QStringLiteral("post"), m_engine->newQObject(m_post));
    global.setProperty(QStringLiteral("server"), m_engine->newQObject(m_server));
    global.setProperty(QStringLiteral("scriptEngine"), m_engine->newQObject(m_engine));
    global.setProperty(QStringLiteral("plugin"), m_engine->newQObject(m_global));
    // The server outlives the test, and installRefusesNonEngine() compares its whole message list.
    m_server->messages.clear();
}

void tst_ScriptObjects::cleanup()
{
    delete m_post;
}

void tst_ScriptObjects::installPlugin()
{
    // install() returns the very object it was called on; another wrapper of the same plug-in
    // would fail the strict comparison. A failure here leaves this helper but not the calling
    // test.
    QCOMPARE(eval(QStringLiteral("plugin.install(scriptEngine) === plugin")), QStringLiteral("true"));
}

void tst_ScriptObjects::constructorNames_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::newRow("new, no argument") << "new TestThing()" << "testthing";
    QTest::newRow("plain call") << "TestThing()" << "testthing";
    QTest::newRow("given name") << "new TestThing('cli1')" << "cli1";
    // Empty text and a number both count as no name, so the default, the class name in lower case,
    // is used.
    QTest::newRow("empty text") << "new TestThing('')" << "testthing";
    QTest::newRow("number") << "new TestThing(5)" << "testthing";
}

void tst_ScriptObjects::constructorNames()
{
    QFETCH(QString, code);
    QFETCH(QString, name);
    installPlugin();
    QCOMPARE(eval(code + QStringLiteral(".objectName")), name);
    // One construction must report exactly one name to the post, with or without "new".
    QCOMPARE(m_post->inserted, QStringList{name});
}

void tst_ScriptObjects::constructorGlobalIsFixed()
{
    installPlugin();
    // The engine keeps no attributes on its global object, so only the
    // function's own properties can be held fixed.
    QCOMPARE(eval(QStringLiteral("TestThing.name + ' ' + TestThing.length")), QStringLiteral("TestThing 1"));
    // The assignment and the delete are both ignored without an error, so the name and the length
    // 1 still join to "TestThing1".
    QCOMPARE(eval(QStringLiteral("TestThing.name = 'x'; delete TestThing.length; TestThing.name + TestThing.length")),
             QStringLiteral("TestThing1"));
}

void tst_ScriptObjects::installRefusesNonEngine_data()
{
    QTest::addColumn<QString>("argument");
    QTest::newRow("number") << "5";
    // The post is a QObject but not an engine, so being an object is not enough.
    QTest::newRow("post") << "post";
}

void tst_ScriptObjects::installRefusesNonEngine()
{
    QFETCH(QString, argument);
    QCOMPARE(eval(QStringLiteral("plugin.install(%1)").arg(argument)), QStringLiteral("false"));
    // A refused call must leave no constructor behind in the engine.
    QCOMPARE(eval(QStringLiteral("typeof TestThing")), QStringLiteral("undefined"));
    QCOMPARE(m_server->messages,
             QStringList{QStringLiteral("install|вызвать можно только как install(scriptEngine)  - отмена|-1")});
}

void tst_ScriptObjects::portsFollowListenAndClose()
{
    installPlugin();
    eval(QStringLiteral("var s = new TestThing('srv'); s.listen(8081);"));
    // The port reaches the server although the script names it only to its own object:
    // listen(8081) adds 8081 and close(8081) takes it out again.
    QCOMPARE(m_server->tcpPorts, QSet<int>{8081});
    eval(QStringLiteral("s.close(8081);"));
    QVERIFY(m_server->tcpPorts.isEmpty());
}

void tst_ScriptObjects::withoutPostStillLinksPorts()
{
    // Setting an invalid value removes the property. The post itself still exists, so its empty
    // list below shows that it is looked up by its script name.
    m_engine->globalObject().setProperty(QStringLiteral("post"), QScriptValue());
    installPlugin();
    eval(QStringLiteral("var s = new TestThing(); s.listen(9000);"));
    QVERIFY(m_post->inserted.isEmpty());
    QCOMPARE(m_server->tcpPorts, QSet<int>{9000});
    // Without this the shared server would keep 9000 into any later test that compares the whole
    // set.
    eval(QStringLiteral("s.close(9000);"));
}

QTEST_GUILESS_MAIN(tst_ScriptObjects)
#include "tst_scriptobjects.moc"
