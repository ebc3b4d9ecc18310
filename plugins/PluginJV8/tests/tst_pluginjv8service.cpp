/*
 * Starts a whole service tree for each case, installs the plugin library, writes a post whose
 * init.js creates a Jv8 bridge, and then checks the service from outside through its log output,
 * an HTTP reply and its exit code. The post and its scripts have to be written before serve(), and
 * the tree is stopped with SIGTERM at the end.
 */
#include <QtTest>

#include <csignal>

#include "servicetree.h"

// The bridge in the running service: what QML code of one post does with
// the application must not end the host under the others.
class tst_PluginJv8Service : public QObject
{
    Q_OBJECT
private slots:
    void quitIsTheBridgesSignal_data();
    void quitIsTheBridgesSignal();
    void consoleNamesTheEvaluatedFile();
};

// Each row is the whole text of ends.js, so the same test body runs once per call.
void tst_PluginJv8Service::quitIsTheBridgesSignal_data()
{
    QTest::addColumn<QString>("call");
    QTest::newRow("quit") << "Qt.quit()";
    QTest::newRow("exit") << "Qt.exit(3)";
}

void tst_PluginJv8Service::quitIsTheBridgesSignal()
{
    QFETCH(QString, call);
    ServiceTree tree;
    QVERIFY(tree.isReady());
    QVERIFY(tree.install().copyPlugins({QStringLiteral("libVornPluginJV8.so")}));
    tree.addPost(QStringLiteral("p1"), QStringLiteral("function ans(http) { http.respPlainText('still here'); }\n"));
    QVERIFY(tree.writeScript(QStringLiteral("p1"), QStringLiteral("ends.js"), call));
    // The handlers are connected before evaluate() runs ends.js, because the call inside it raises
    // the signal during that evaluation.
    QVERIFY(tree.writeScript(QStringLiteral("p1"), QStringLiteral("init.js"),
                             QStringLiteral("post.loadPlugin('PluginJV8');\n"
                                            "var j = new Jv8();\n"
                                            "j.quit.connect(function () { post.log('i', 'qml asked to quit'); });\n"
                                            "j.exit.connect(function (code) { post.log('i', 'qml asked to exit ' + code); });\n"
                                            "j.evaluate('ends.js');\n"
                                            "post.log('i', 'bridge ready');\n")));
    QVERIFY2(tree.serve(), qPrintable(tree.output()));
    // One pattern covers both rows: quit logs "qml asked to quit", while Qt.exit(3) must also
    // carry its code and logs "qml asked to exit 3".
    QVERIFY2(tree.waitFor(QStringLiteral("qml asked to (quit|exit 3)")), qPrintable(tree.output()));
    QCOMPARE(ServiceTree::bodyOf(tree.get(QStringLiteral("/p1/"))), QByteArray("still here"));
    QVERIFY(tree.stop(SIGTERM));
    // In the exit row a 3 here would mean that the QML code's own number had become the exit code
    // of the host.
    QCOMPARE(tree.install().exitCode(), 0);
}

// A file the bridge evaluates goes by its name below the post's folder; its
// console position is that file's name and line, with or without a folder.
void tst_PluginJv8Service::consoleNamesTheEvaluatedFile()
{
    ServiceTree tree;
    QVERIFY(tree.isReady());
    QVERIFY(tree.install().copyPlugins({QStringLiteral("libVornPluginJV8.so")}));
    tree.addPost(QStringLiteral("p1"), QStringLiteral("function ans(http) { http.respPlainText(sites); }\n"));
    // The last expression is the value of the script and stands on its third line, hence
    // "line.js:3 line.js 3"; sub/line2.js asks on its second line and yields "line2.js:2", without
    // the folder.
    QVERIFY(tree.writeScript(QStringLiteral("p1"), QStringLiteral("line.js"),
                             QStringLiteral("var a = 1;\nvar b = 2;\nconsole.file_line() + ' ' + console.file() + ' ' + console.line()")));
    QVERIFY(tree.writeScript(QStringLiteral("p1"), QStringLiteral("sub/line2.js"),
                             QStringLiteral("var a = 1;\nconsole.file_line()")));
    QVERIFY(tree.writeScript(QStringLiteral("p1"), QStringLiteral("init.js"),
                             QStringLiteral("post.loadPlugin('PluginJV8');\n"
                                            "var j = new Jv8();\n"
                                            "var sites = j.evaluate('line.js').toJs5v() + '|' + j.evaluate('sub/line2.js').toJs5v();\n")));
    QVERIFY2(tree.serve(), qPrintable(tree.output()));
    QCOMPARE(ServiceTree::bodyOf(tree.get(QStringLiteral("/p1/"))), QByteArray("line.js:3 line.js 3|line2.js:2"));
    QVERIFY(tree.stop(SIGTERM));
}

QTEST_GUILESS_MAIN(tst_PluginJv8Service)
#include "tst_pluginjv8service.moc"
