/*
 * Loads real shared libraries through the server and checks the returned objects, the log text and
 * the QPluginLoader or QLibrary children left under the server. initTestCase() copies one good and
 * three defective plug-ins into the folder the server searches, and each test then makes its own
 * ServerFixture. Where earlier messages could confuse a check, markLog() is called just before the
 * step under test. Parents are compared as well as pointers, because ownership decides whether a
 * plug-in object survives an unload.
 */
#include <QtTest>

#include <QLibrary>
#include <QPluginLoader>
#include <QScriptEngine>

#include "serverfixture.h"
#include "vornlog.h"
#include "vornplugininterface.h"
#include "vornserver.h"
#include "vornversion.h"

namespace {

// Names as callers pass them to loadPlugin(), without the "libVorn" prefix and the suffix that
// fileOf() adds.
const char kGood[] = "PluginTestGood";
const char kBadIid[] = "PluginTest_badiid";
const char kNullGlobal[] = "PluginTest_nullglobal";
const char kForeign[] = "PluginTest_foreign";

QString pluginFolder()
{
    return ServerTree::path(QStringLiteral(VORN_PLUGIN_SUBDIR));
}

QString fileOf(const QString& name)
{
    return pluginFolder() + QStringLiteral("/libVorn") + name + QStringLiteral(".so");
}

} // namespace

// The server's plug-in loader over the test plug-ins, copied into the
// plug-in folder of the test's own tree.
class tst_VornPluginLoader : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void missingPluginNamed_data();
    void missingPluginNamed();
    void existingPluginFound();
    void goodPluginLoadsOnce();
    void brokenPluginsRefused_data();
    void brokenPluginsRefused();
    void pluginMessagesReachTheLog();
    void unloadForgetsThePlugin();
    void unloadOfUnknownPlugin();
    void scriptsSeeTheLoader();
    void libraryLoadedOncePerText();
    void missingLibraryRefused();
};

void tst_VornPluginLoader::initTestCase()
{
    ServerTree::prepare();
    QDir().mkpath(pluginFolder());
    for (const char* name : {kGood, kBadIid, kNullGlobal, kForeign}) {
        const QString target = fileOf(QLatin1String(name));
        // QFile::copy() does not overwrite and fails when the target exists, so a copy from an
        // earlier run has to go first.
        QFile::remove(target);
        QVERIFY(QFile::copy(QStringLiteral(VORN_TEST_PLUGIN_DIR "/libVorn") + QLatin1String(name) + ".so", target));
    }
}

void tst_VornPluginLoader::init()
{
    ServerTree::resetProcess();
}

void tst_VornPluginLoader::missingPluginNamed_data()
{
    // The log threshold decides how the missing file is named: by file name at 5, by full path at
    // 6.
    QTest::addColumn<int>("threshold");
    QTest::addColumn<QString>("named");
    QTest::newRow("file name at 5") << 5 << "libVornPluginNope.so";
    QTest::newRow("path at 6") << 6 << fileOf("PluginNope");
}

void tst_VornPluginLoader::missingPluginNamed()
{
    QFETCH(int, threshold);
    QFETCH(QString, named);
    ServerFixture server;
    setLogThreshold(threshold);
    server.markLog();
    // Starts as true so that the check below proves loadPlugin() wrote false.
    bool loaded = true;
    QCOMPARE(server->loadPlugin("PluginNope", &loaded), static_cast<QObject*>(nullptr));
    QVERIFY(!loaded);
    // The name must follow the message text directly and end the line, so a full path logged at
    // threshold 5 would fail the first row.
    QVERIFY2(server.newLog().contains("не найден плагин " + named + "\n"), qPrintable(server.newLog()));
    QVERIFY(server->loadedPlugins().isEmpty());
}

void tst_VornPluginLoader::existingPluginFound()
{
    ServerFixture server;
    // At this threshold the messages carry the full path, which is what fileOf() returns.
    setLogThreshold(6);
    server.markLog();
    QVERIFY(server->pluginExist(kGood));
    QVERIFY(server.newLog().contains("найден плагин " + fileOf(kGood)));
    QVERIFY(!server->pluginExist("PluginNope"));
    QVERIFY(server.newLog().contains("не найден плагин " + fileOf("PluginNope")));
}

void tst_VornPluginLoader::goodPluginLoadsOnce()
{
    ServerFixture server;
    bool loaded = false;
    QObject* first = server->loadPlugin(kGood, &loaded);
    QVERIFY(first);
    QVERIFY(loaded);
    QCOMPARE(first->objectName(), QStringLiteral("plugin_TestGood"));
    // The ownership chain is server, then loader, then plug-in object; deleting the server or the
    // loader would take the object along.
    QCOMPARE(first->parent()->objectName(), QStringLiteral("loaderPluginTestGood"));
    QCOMPARE(first->parent()->parent(), server.server);
    QVERIFY(server.newLog().contains("загружен плагин VornPluginTestGood с объектом plugin_TestGood"));
    // Cleared so that the repeated call has to report success itself, although nothing is loaded
    // anew.
    loaded = false;
    QCOMPARE(server->loadPlugin(kGood, &loaded), first);
    QVERIFY(loaded);
    QCOMPARE(server->loadedPlugins(), QStringList{kGood});
    QVERIFY(server->isLoadedPlugin(kGood));
    QCOMPARE(server->pluginObject(kGood), first);
    // The same plug-in seen through its typed interface; the text it reports must equal the
    // identifier this test was built with.
    VornPluginInterface* contract = server->pluginInterface(kGood);
    QVERIFY(contract);
    QCOMPARE(QByteArray(contract->vorn_plugin_interface()), QByteArray(VORN_PLUGIN_IID));
    QCOMPARE(server->findChildren<QPluginLoader*>().size(), 1);
}

void tst_VornPluginLoader::brokenPluginsRefused_data()
{
    // The rows fail for different reasons: a wrong interface identifier, no object at all, and an
    // object that does not come from the plug-in's own file.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::newRow("older interface") << kBadIid
                                     << "необходим плагин VornPluginTest_badiid v.'" VORN_PLUGIN_IID "'";
    QTest::newRow("no global object") << kNullGlobal << "плагин VornPluginTest_nullglobal не возвратил объект плагина";
    // The object named here is the application itself, which exists before any plug-in is loaded.
    // The expected text stops at the first slash of the other file's path, since the rest depends
    // on the machine.
    QTest::newRow("another file's object")
        << kForeign
        << "плагин VornPluginTest_foreign возвратил объект " + QCoreApplication::instance()->objectName()
               + " из другого файла /";
}

void tst_VornPluginLoader::brokenPluginsRefused()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    ServerFixture server;
    bool loaded = true;
    QCOMPARE(server->loadPlugin(name, &loaded), static_cast<QObject*>(nullptr));
    QVERIFY(!loaded);
    QVERIFY2(server.newLog().contains(text), qPrintable(server.newLog()));
    QVERIFY(!server->isLoadedPlugin(name));
    // Checked without waiting: the refused loader must be gone by the time loadPlugin() returns.
    QVERIFY(server->findChildren<QPluginLoader*>().isEmpty());
    // A refusal leaves no record: the next attempt tries the file again.
    QVERIFY(!server->loadPlugin(name));
    QVERIFY(!server->isLoadedPlugin(name));
}

void tst_VornPluginLoader::pluginMessagesReachTheLog()
{
    ServerFixture server;
    QObject* plugin = server->loadPlugin(kGood);
    QVERIFY(plugin);
    server.markLog();
    // The plug-in's class is not known to this test, so the slot is called by name. The number is
    // the message's level: 0 passes the threshold and 3 is held back.
    QVERIFY(QMetaObject::invokeMethod(plugin, "say", Q_ARG(QString, "from the plug-in"), Q_ARG(int, 0)));
    QVERIFY(QMetaObject::invokeMethod(plugin, "say", Q_ARG(QString, "too detailed"), Q_ARG(int, 3)));
    const QString log = server.newLog();
    // The source line is matched as any number, so edits to the plug-in's source do not break the
    // test.
    QVERIFY2(log.contains(QRegularExpression(" \\+0 plugin_testgood\\.cpp:\\d+ say\\(\\) plugin_TestGood: from the plug-in")),
             qPrintable(log));
    QVERIFY(!log.contains("too detailed"));
}

// The library stays mapped: its global object is let go, not deleted, so
// that loading the plug-in again gives it back.
void tst_VornPluginLoader::unloadForgetsThePlugin()
{
    ServerFixture server;
    // A QPointer turns null if the object is deleted, which is how the test can tell letting go
    // from deleting.
    QPointer<QObject> plugin = server->loadPlugin(kGood);
    QVERIFY(plugin);
    QVERIFY(server->unloadPlugin(kGood));
    QVERIFY(server->loadedPlugins().isEmpty());
    QVERIFY(!server->pluginObject(kGood));
    QVERIFY(plugin);
    // Without a parent the object is not deleted together with its loader.
    QCOMPARE(plugin->parent(), static_cast<QObject*>(nullptr));
    // The loader goes away later, through the event loop, so the test has to keep events running
    // until it is gone.
    QTRY_VERIFY(server->findChildren<QPluginLoader*>().isEmpty());
    // Loading again returns the very same object, hung under a new loader of the same server.
    QCOMPARE(server->loadPlugin(kGood), plugin.data());
    QCOMPARE(plugin->parent()->parent(), server.server);
}

void tst_VornPluginLoader::unloadOfUnknownPlugin()
{
    ServerFixture server;
    QVERIFY(!server->unloadPlugin("PluginNope"));
    QVERIFY(server.newLog().contains("плагин PluginNope не найден"));
}

void tst_VornPluginLoader::scriptsSeeTheLoader()
{
    ServerFixture server;
    QScriptEngine engine;
    // By default newQObject() leaves ownership with C++, so the engine does not delete the server
    // the fixture holds.
    engine.globalObject().setProperty("server", engine.newQObject(server.server));
    // Asking whether a plug-in exists does not load it, hence "true" followed by a count of 0.
    QCOMPARE(engine.evaluate("server.pluginExist('PluginTestGood') + ' ' + server.loadedPlugins().length").toString(),
             QStringLiteral("true 0"));
    QVERIFY(server->loadPlugin(kGood));
    // Names are compared with case: "plugintestgood" is not reported as loaded.
    QCOMPARE(engine.evaluate("server.loadedPlugins().join() + ' ' + server.isLoadedPlugin('PluginTestGood')"
                             " + ' ' + server.isLoadedPlugin('plugintestgood')")
                 .toString(),
             QStringLiteral("PluginTestGood true false"));
}

void tst_VornPluginLoader::libraryLoadedOncePerText()
{
    ServerFixture server;
    const QString file = fileOf(kGood);
    QVERIFY(server->loadLib(file));
    // The same text again succeeds without a second QLibrary.
    QVERIFY(server->loadLib(file));
    QCOMPARE(server->findChildren<QLibrary*>().size(), 1);
    // The object name is "qLibrary_" and the file name in lower case, without the folder.
    QCOMPARE(server->findChildren<QLibrary*>().first()->objectName(), QStringLiteral("qLibrary_libvornplugintestgood.so"));
    // Libraries are told apart by the text of the path, not by the file: "/./" leads to the same
    // file but adds a second QLibrary.
    QVERIFY(server->loadLib(pluginFolder() + "/./libVornPluginTestGood.so"));
    QCOMPARE(server->findChildren<QLibrary*>().size(), 2);
    bool viaScript = false;
    // Goes through the meta-object, as a script call does, and so fails if loadLib() is no longer
    // invokable. The outer result says the call was made; viaScript holds what loadLib() returned.
    QVERIFY(QMetaObject::invokeMethod(server.server, "loadLib", Q_RETURN_ARG(bool, viaScript), Q_ARG(QString, file)));
    QVERIFY(viaScript);
}

void tst_VornPluginLoader::missingLibraryRefused()
{
    ServerFixture server;
    QVERIFY(!server->loadLib("libVornNoSuchLibrary.so"));
    // The reason that follows the colon is left open, and a failed load must leave no QLibrary
    // under the server.
    QVERIFY(server.newLog().contains("библиотека libVornNoSuchLibrary.so не загружена: "));
    QVERIFY(server->findChildren<QLibrary*>().isEmpty());
}

QTEST_GUILESS_MAIN(tst_VornPluginLoader)
#include "tst_vornpluginloader.moc"
