/*
 * Runs short scripts as the init script of a single post and compares what they log with the
 * expected lines. Each data row is one script with its texts; scriptLines builds a new service
 * tree for it, puts the plug-ins in place, starts the service and waits for a closing log line.
 * The plug-in files have to be copied before the start, since the script runs while the post comes
 * up. Results are read only from the service's output, so every value under test is turned into
 * text by the script itself.
 */
#include <QtTest>

#include "servicetree.h"
#include "vornversion.h"

// What a post's script sees of the server and its helpers in the running
// service: the console's call-site functions, the plug-in loader's script
// side over the test plug-ins, a staged plug-in loaded by a script, and the
// members kept from scripts.
class tst_ServerScripts : public QObject
{
    Q_OBJECT
private slots:
    void scriptLines_data();
    void scriptLines();

private:
    static QString pluginFolder(ServiceTree& tree);
};

QString tst_ServerScripts::pluginFolder(ServiceTree& tree)
{
    // The same subfolder that the library row reaches from its script through getAbsPath, so both
    // sides have to agree on it.
    return tree.install().path(QStringLiteral(VORN_PLUGIN_SUBDIR));
}

void tst_ServerScripts::scriptLines_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("console call site")
        << QStringLiteral("function where() { return console.line() + ' ' + console.file() + ' ' + console.file_line(); }\n"
                          "post.log('i', 'site ' + where());\n"
                          "post.log('i', 'position ' + console.position());\n"
                          "post.log('i', 'stack ' + (console.stack() instanceof Array) + ' ' + typeof console.stack(0)"
                          " + ' [' + console.stack(-1) + ']');\n"
                          "post.log('i', 'hidden ' + Object.keys(console).indexOf('file_line'));\n")
        << QStringList{QStringLiteral("site 1 init.js init.js:1"), QStringLiteral("position init.js:3 () p1:"),
                       QStringLiteral("stack true string []"), QStringLiteral("hidden -1")};
    // Asking whether a plug-in exists must not load it: PluginTestGood is found, yet the count of
    // loaded plug-ins stays 0 and the table is empty. The unknown name gives false and also a line
    // in the log.
    QTest::newRow("plug-in files")
        << QStringLiteral("post.log('i', 'exist ' + server.pluginExist('PluginTestGood') + ' '"
                          " + server.pluginExist('PluginNope'));\n"
                          "post.log('i', 'loaded ' + server.loadedPlugins().length + ' '"
                          " + server.isLoadedPlugin('PluginTestGood'));\n"
                          "post.log('i', 'table ' + JSON.stringify(server.info('plugins', scriptEngine)));\n")
        << QStringList{QStringLiteral("exist true false"), QStringLiteral("не найден плагин VornPluginNope"),
                       QStringLiteral("loaded 0 false"), QStringLiteral("table {\"length\":0}")};
    // Loading the same file a second time gives true again. A file that cannot be found gives
    // false and a log line with the reason, whose wording after the colon is left open.
    QTest::newRow("libraries")
        << QStringLiteral("var dir = server.getAbsPath('../" VORN_PLUGIN_SUBDIR "');\n"
                          "var file = dir + '/libVornPluginTest_nullglobal.so';\n"
                          "post.log('i', 'lib ' + server.loadLib(file) + ' ' + server.loadLib(file) + ' '"
                          " + server.loadLib('libVornNothing.so'));\n")
        << QStringList{QStringLiteral("библиотека libVornNothing.so не загружена: "),
                       QStringLiteral("lib true true false")};
    // Goes through a real database: two rows are inserted and read back. The result is held by
    // column, so r.a joins to 1|2 and r.b to x|y. The order by clause keeps that text stable.
    QTest::newRow("SQL plug-in from a post")
        << QStringLiteral("var pl = post.loadPlugin('PluginSQL');\n"
                          "var db = new VORN_SQL(); db.driverName = 'QSQLITE';\n"
                          "db.databaseName = server.getAbsPath('../data/t.sqlite');\n"
                          "db.open(); db.query('create table t (a integer, b text)');\n"
                          "db.query(\"insert into t values (1, 'x'), (2, 'y')\");\n"
                          "var r = db.query('select a, b from t order by a');\n"
                          "post.log('i', 'sql ' + String(pl) + ' ' + post.isLoadedPlugin('PluginSQL') + ' '"
                          " + r.a.join('|') + ' ' + r.b.join('|'));\n")
        << QStringList{QStringLiteral("загружен плагин VornPluginSQL"), QStringLiteral("sql PluginSQL true 1|2 x|y")};
    // typeof gives undefined for a missing member instead of throwing, so one line can show a
    // hidden member beside two that scripts may call.
    QTest::newRow("private members")
        << QStringLiteral("post.log('i', 'members ' + typeof server.sl_not_listen + ' ' + typeof server.plugin_msg"
                          " + ' ' + typeof server.halt);\n")
        << QStringList{QStringLiteral("members undefined function function")};
}

void tst_ServerScripts::scriptLines()
{
    QFETCH(QString, script);
    QFETCH(QStringList, expected);
    ServiceTree tree;
    QVERIFY(tree.isReady());
    // QFile::copy does not create folders, so the target has to exist before the loop.
    QDir().mkpath(pluginFolder(tree));
    for (const char* name : {"libVornPluginTestGood.so", "libVornPluginTest_nullglobal.so"}) {
        const QString file = QLatin1String(name);
        QVERIFY(QFile::copy(QStringLiteral(VORN_TEST_PLUGIN_DIR "/") + file, pluginFolder(tree) + QLatin1Char('/') + file));
    }
    QVERIFY(tree.install().copyPlugins({QStringLiteral("libVornPluginSQL.so")}));
    tree.addPost(QStringLiteral("p1"), QString());
    // The closing line is logged last. A script that throws earlier does not reach it, and the
    // wait below then fails instead of the checks running on half an output.
    QVERIFY(tree.writeScript(QStringLiteral("p1"), QStringLiteral("init.js"), script + QStringLiteral("post.log('i', 'done');\n")));
    QVERIFY(tree.serve());
    QVERIFY(tree.waitFor(QStringLiteral("done")));
    // On a failure the message shows the missing text first, then the whole output after a
    // separator.
    for (const QString& line : expected)
        QVERIFY2(tree.output().contains(line), qPrintable(line + QStringLiteral("\n---\n") + tree.output()));
    QVERIFY(tree.stop(15));
}

QTEST_GUILESS_MAIN(tst_ServerScripts)
#include "tst_serverscripts.moc"
