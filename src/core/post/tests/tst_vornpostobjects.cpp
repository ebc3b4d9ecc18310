/*
 * Calls a running post's methods for objects, its global object and plug-ins, mostly as script
 * text, and compares what the script gets back with what C++ sees. The script text runs in the
 * post's own engine, so a variable or global set by one call is there for later calls in the same
 * test. Timers parented to the post serve as named objects to find and delete. Where a call only
 * returns null or false, the reason is checked through the text it leaves in the host's log.
 */
#include <QtTest>

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "posthost.h"
#include "vornhttpconnection.h"
#include "vornlog.h"
#include "vornplugininterface.h"

// The post methods around its objects, its global object and the plug-ins
// its scripts load, as scripts call them on the global `post`.
class tst_VornPostObjects : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void genNameIsFreeAndSixDigits();
    void insertObjectNamesAfterTheClass();
    void deleteObject_data();
    void deleteObject();
    void deleteObjectClosesParkedConnection();
    void removeObjectRefusals();
    void setGlobalObject();
    void globalObjectIsThePosts();
    void missingPluginIsNull();
    void loadAndUnloadPlugin();
    void brokenPluginIsNull_data();
    void brokenPluginIsNull();
    void loadPluginRefusesNonString();

private:
    QScriptValue run(const QString& code) { return m_post->scriptEngine()->evaluate(code); }
    QTimer* namedTimer(const QString& name);

    PostHost m_host;
    VornPost* m_post = nullptr;
};

void tst_VornPostObjects::init()
{
    setLogThreshold(2);
    QVERIFY(m_host.startServer());
    m_post = m_host.startPost(QStringLiteral("p"));
}

void tst_VornPostObjects::cleanup()
{
    m_host.stop();
}

// The timer is owned by the post, so a test must not delete it itself; giving it a name is enough
// for the post to find it.
QTimer* tst_VornPostObjects::namedTimer(const QString& name)
{
    auto* timer = new QTimer(m_post);
    timer->setObjectName(name);
    return timer;
}

void tst_VornPostObjects::genNameIsFreeAndSixDigits()
{
    const QRegularExpression form(QStringLiteral("^pre_[0-9A-F]{6}$"));
    for (int i = 0; i < 50; ++i) {
        const QString name = m_post->genName(QStringLiteral("pre"));
        QVERIFY2(form.match(name).hasMatch(), qPrintable(name));
        // The order matters: a made name has to be free first, and only the timer created next
        // makes it taken. After 50 rounds the post holds 50 such names that genName() had to
        // avoid.
        QVERIFY(!m_post->isExistObject(name));
        namedTimer(name);
        QVERIFY(m_post->isExistObject(name));
    }
}

void tst_VornPostObjects::insertObjectNamesAfterTheClass()
{
    auto* timer = new QTimer(m_post);
    m_post->insertObject(QString(), timer);
    QVERIFY2(QRegularExpression(QStringLiteral("^qtimer_[0-9A-F]{6}$")).match(timer->objectName()).hasMatch(),
             qPrintable(timer->objectName()));
    // A second insert of the same timer renames it, replacing the name made up by the first call.
    m_post->insertObject(QStringLiteral("named"), timer);
    QCOMPARE(timer->objectName(), QStringLiteral("named"));
}

void tst_VornPostObjects::deleteObject_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<int>("deleted");
    QTest::addColumn<QStringList>("left");
    QTest::newRow("one name") << "post.deleteObject('a')" << 1 << QStringList{"b", "c"};
    QTest::newRow("a list of three") << "post.deleteObject(['a', 'b', 'c'])" << 3 << QStringList();
    // Arguments that are neither names nor lists are passed over and do not stop the call: 'a' and
    // the 'c' inside the list go, 5 and {} count for nothing, so the result is 2 and only b is
    // left.
    QTest::newRow("names in several arguments") << "post.deleteObject('a', 5, {}, ['c'])" << 2 << QStringList{"b"};
    QTest::newRow("unknown name") << "post.deleteObject('zz')" << 0 << QStringList{"a", "b", "c"};
    // A timer with just this name does exist when the call runs, so a result of 0 means the name
    // is refused for its form, not because nothing was found. The same holds for the name with a
    // space.
    QTest::newRow("name with a minus") << "post.deleteObject('a-b')" << 0 << QStringList{"a", "b", "c"};
    QTest::newRow("name with a space") << "post.deleteObject('a b')" << 0 << QStringList{"a", "b", "c"};
    QTest::newRow("empty name") << "post.deleteObject('')" << 0 << QStringList{"a", "b", "c"};
}

void tst_VornPostObjects::deleteObject()
{
    QFETCH(QString, call);
    QFETCH(int, deleted);
    QFETCH(QStringList, left);
    for (const char* name : {"a", "b", "c", "a b", "a-b"})
        namedTimer(QLatin1String(name));
    // The result is the number of objects deleted. No event loop runs between this call and the
    // checks below, so the names must be gone by the time the call returns.
    QCOMPARE(run(call).toInt32(), deleted);
    QStringList present;
    // The two names with a minus and a space are not looked up here; the rows that try to delete
    // them rely on the count of 0.
    for (const char* name : {"a", "b", "c"}) {
        if (m_post->isExistObject(QLatin1String(name)))
            present << QLatin1String(name);
    }
    QCOMPARE(present, left);
}

void tst_VornPostObjects::deleteObjectClosesParkedConnection()
{
    // A real connection over the local host is needed, because the last check is that the other
    // end notices the closing.
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, listener.serverPort());
    QVERIFY(listener.waitForNewConnection(5000));
    QTcpSocket* socket = listener.nextPendingConnection();
    auto* connection = new VornHttpConnection(m_host.server, socket->socketDescriptor());
    // Without a parent the accepted socket is not deleted along with the listener, whose
    // destructor would otherwise close the descriptor that the connection was given as well.
    socket->setParent(nullptr);
    connection->setObjectName(QStringLiteral("d_http_1"));
    connection->setParent(m_post);
    // The call counts 1, yet the connection object is not destroyed: it goes back to the server as
    // its parent and its name becomes http again. The pointer can therefore still be used in the
    // next two checks.
    QCOMPARE(run(QStringLiteral("post.deleteObject('d_http_1')")).toInt32(), 1);
    QCOMPARE(connection->parent(), static_cast<QObject*>(m_host.server.data()));
    QCOMPARE(connection->objectName(), QStringLiteral("http"));
    // The client learns of the closing only while events are processed, hence the polling.
    QTRY_COMPARE(client.state(), QAbstractSocket::UnconnectedState);
}

void tst_VornPostObjects::removeObjectRefusals()
{
    // Raised from the 2 set in init() before the calls, since their messages are looked up in the
    // log.
    setLogThreshold(6);
    QVERIFY(!m_post->removeObject(nullptr));
    QVERIFY(m_host.logHas(QStringLiteral("аргументом функции может выступать только объект")));
    // The engine is refused even though it belongs to the post; scripts and hosts may not remove
    // it this way.
    QVERIFY(!m_post->removeObject(m_post->scriptEngine()));
    // It has a valid name but is no child of the post, so having a name does not make an object
    // removable.
    QObject stranger;
    stranger.setObjectName(QStringLiteral("stranger"));
    QVERIFY(!m_post->removeObject(&stranger));
    QVERIFY(m_host.logHas(QStringLiteral("попытка удаления не существующего объекта поста")));
}

void tst_VornPostObjects::setGlobalObject()
{
    // The call returns the global object itself.
    QCOMPARE(run(QStringLiteral("post.setGlobalObject('g1', 41) === globalThis")).toBool(), true);
    // The property is read-only for scripts: assigning 5 is ignored without an error, g1 stays 41
    // and the sum is 42. A writable property would give 6.
    QCOMPARE(run(QStringLiteral("g1 = 5; g1 + 1")).toInt32(), 42);
    // An index of -1 shows that the property does not turn up when the global object is
    // enumerated.
    QCOMPARE(run(QStringLiteral("Object.keys(globalThis).indexOf('g1')")).toInt32(), -1);
    // Leaving out the value removes the property, although a script's own assignment could not
    // change it.
    run(QStringLiteral("post.setGlobalObject('g1')"));
    QCOMPARE(run(QStringLiteral("typeof g1")).toString(), QStringLiteral("undefined"));
    // The global object is not accepted as a value of its own property, so the name stays
    // undefined.
    QCOMPARE(run(QStringLiteral("post.setGlobalObject('self', globalThis); typeof self")).toString(),
             QStringLiteral("undefined"));
    // The script catches the error itself and hands back its message, so no exception is left
    // pending in the engine.
    const QScriptValue error = run(QStringLiteral("var r; try { post.setGlobalObject(7, 1); } catch (e) { r = e.message } r"));
    QCOMPARE(error.toString(), QStringLiteral("ожидается строка"));
}

void tst_VornPostObjects::globalObjectIsThePosts()
{
    QVERIFY(run(QStringLiteral("post.globalObject() === globalThis")).toBool());
}

void tst_VornPostObjects::missingPluginIsNull()
{
    QVERIFY(run(QStringLiteral("post.loadPlugin('PluginNope')")).isNull());
    // The log shows the directory with the ".." resolved, and absolutePath() gives the same form.
    // The last part is the literal name of the plug-in directory, so this check has to follow any
    // change of that name.
    const QString directory = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../plugins/qt5158_Linux.x64_gcc1220")).absolutePath();
    // Scripts leave out the Vorn prefix: PluginNope is looked for as VornPluginNope.
    QVERIFY2(m_host.logHas(QStringLiteral("плагин VornPluginNope не найден в каталоге ") + directory),
             qPrintable(m_host.logSince()));
    QVERIFY(!run(QStringLiteral("post.isLoadedPlugin('PluginNope')")).toBool());
}

void tst_VornPostObjects::loadAndUnloadPlugin()
{
    QCOMPARE(run(QStringLiteral("var pl = post.loadPlugin('PluginTestGood'); String(pl)")).toString(),
             QStringLiteral("PluginTestGood"));
    QVERIFY(m_host.logHas(QStringLiteral("загружен плагин VornPluginTestGood  тип объекта Plugin_TestGood")));
    QVERIFY(run(QStringLiteral("post.isLoadedPlugin('PluginTestGood')")).toBool());
    QCOMPARE(run(QStringLiteral("typeof TestThing")).toString(), QStringLiteral("function"));
    // An object that a script makes with the plug-in's constructor takes the given name and
    // becomes an object of the post, so the post can find it.
    QCOMPARE(run(QStringLiteral("var t = new TestThing('thing1'); t.objectName")).toString(), QStringLiteral("thing1"));
    QVERIFY(m_post->isExistObject(QStringLiteral("thing1")));
    m_host.markLog();
    // Loading a plug-in that is already loaded is no error; the log then speaks of using it
    // instead of loading it.
    run(QStringLiteral("post.loadPlugin('PluginTestGood')"));
    QVERIFY(m_host.logHas(QStringLiteral("используется плагин VornPluginTestGood")));

    // One unload is enough after two loads, so loads are not counted. It takes away the
    // constructor and also the objects made with it, even though the script variable t was set to
    // one of them.
    run(QStringLiteral("post.unloadPlugin('PluginTestGood')"));
    QVERIFY(!run(QStringLiteral("post.isLoadedPlugin('PluginTestGood')")).toBool());
    QCOMPARE(run(QStringLiteral("typeof TestThing")).toString(), QStringLiteral("undefined"));
    QVERIFY(!m_post->isExistObject(QStringLiteral("thing1")));
}

void tst_VornPostObjects::brokenPluginIsNull_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    // The interface id comes from the header's macro, so the expected message changes along with
    // it.
    QTest::newRow("older interface") << "PluginTest_badiid"
                                     << "необходим плагин VornPluginTest_badiid v.'" VORN_PLUGIN_IID "'";
    QTest::newRow("no global object") << "PluginTest_nullglobal"
                                      << "плагин VornPluginTest_nullglobal не возвратил объект плагина";
}

void tst_VornPostObjects::brokenPluginIsNull()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QVERIFY(run(QStringLiteral("post.loadPlugin('%1')").arg(name)).isNull());
    QVERIFY2(m_host.logHas(text), qPrintable(m_host.logSince()));
    // Two messages are expected: the particular cause checked above, then this general one saying
    // that there is no plug-in object to add to post p. Both rows must end in it.
    QVERIFY2(m_host.logHas(QStringLiteral("Vorn%1: Нет объекта плагина для добавления его в p").arg(name)),
             qPrintable(m_host.logSince()));
    QVERIFY(!run(QStringLiteral("post.isLoadedPlugin('%1')").arg(name)).toBool());
}

void tst_VornPostObjects::loadPluginRefusesNonString()
{
    // Name and message are joined with a colon so that one comparison covers the error's type and
    // its text.
    const QScriptValue error = run(QStringLiteral("var r; try { post.loadPlugin(5); } catch (e) { r = e.name + ':' + e.message } r"));
    QCOMPARE(error.toString(), QStringLiteral("SyntaxError:ожидается строка"));
}

VORN_POST_TEST_MAIN(tst_VornPostObjects)
#include "tst_vornpostobjects.moc"
