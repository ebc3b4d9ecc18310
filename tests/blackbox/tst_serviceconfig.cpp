#include <QtTest>

#include <csignal>

#include "servicetree.h"

// Configurations the host cannot use: each is reported with its own text and
// ends (or keeps) the host in order, never with a crash.
class tst_ServiceConfig : public QObject
{
    Q_OBJECT
private slots:
    void refusesToStart_data();
    void refusesToStart();
    void missingGivenFileFallsBack();
    void collidingPostNames();
};

void tst_ServiceConfig::refusesToStart_data()
{
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QString>("initScript");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("initialises");

    QTest::newRow("missing file") << QByteArray() << QString()
                                  << QStringList{QStringLiteral("невозможно открыть файл '\\.\\./etc/vorn\\.xml': .* \\(код \\d+\\) - выход")}
                                  << false;
    QTest::newRow("syntax error") << QByteArray("<Vorn>\n  <server>\n</Vorn>\n") << QString()
                                  << QStringList{QStringLiteral("ошибка синтаксиса \\S*etc/vorn\\.xml\\s+строка-\\d+, столбец-\\d+: '[^']+' - выход")}
                                  << false;
    // A failing init script does not stop the start-up, but deletes the
    // server afterwards, which ends the host.
    QTest::newRow("init throws") << ServiceTree::config({ServiceTree::postElement(QStringLiteral("main"))})
                                 << QStringLiteral("var a = 1;\nthrow new Error('сбой init');\n")
                                 << QStringList{QStringLiteral("ошибка при выполнении скрипта \\./init\\.js:2\\s+Error: сбой init"),
                                                QStringLiteral("main: выполнен скрипт init: с ошибкой"),
                                                QStringLiteral("server: приложение завершено")}
                                 << true;
}

void tst_ServiceConfig::refusesToStart()
{
    QFETCH(QByteArray, config);
    QFETCH(QString, initScript);
    QFETCH(QStringList, expected);
    QFETCH(bool, initialises);

    ServiceTree tree;
    QVERIFY(tree.isReady());
    if (!config.isEmpty())
        QVERIFY(tree.install().writeConfig(config));
    if (!initScript.isEmpty())
        QVERIFY(tree.writeScript(QStringLiteral("main"), QStringLiteral("init.js"), initScript));
    QVERIFY(tree.start());
    QVERIFY2(tree.install().waitForExit(15000), qPrintable(tree.output()));
    QCOMPARE(tree.install().exitStatus(), QProcess::NormalExit);
    QCOMPARE(tree.install().exitCode(), 1);
    const QString out = tree.output();
    for (const QString& pattern : expected)
        QVERIFY2(QRegularExpression(pattern).match(out).hasMatch(), qPrintable(pattern + QLatin1Char('\n') + out));
    QVERIFY2(tree.install().todayLog().contains(QRegularExpression(expected.first())), qPrintable(tree.install().todayLog()));
    QCOMPARE(out.contains(ServiceTree::serverReadyLine()), initialises);
}

void tst_ServiceConfig::missingGivenFileFallsBack()
{
    ServiceTree tree;
    QVERIFY(tree.isReady());
    QVERIFY(tree.writeConfig({ServiceTree::postElement(QStringLiteral("main"))}));
    QVERIFY(tree.writeScript(QStringLiteral("main"), QStringLiteral("init.js"), QStringLiteral("post.log('i', 'init ran');")));
    QVERIFY(tree.start({QStringLiteral("-cfg"), QStringLiteral("absent.xml")}));
    QVERIFY2(tree.waitReady(), qPrintable(tree.output()));
    const QString out = tree.output();
    QVERIFY2(out.contains(QStringLiteral("не найден файл '../etc/absent.xml', будет использоваться дефолтный '../etc/vorn.xml'")),
             qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("init ran")), qPrintable(out));
    QVERIFY(tree.stop(SIGTERM));
}

void tst_ServiceConfig::collidingPostNames()
{
    ServiceTree tree;
    QVERIFY(tree.isReady());
    QVERIFY(tree.writeConfig({ServiceTree::postElement(QStringLiteral("main")), ServiceTree::postElement(QStringLiteral("Main"))}));
    QVERIFY(tree.writeScript(QStringLiteral("main"), QStringLiteral("init.js"),
                             QStringLiteral("post.log('i', 'started as ' + post.postName);")));
    QVERIFY(tree.writeScript(QStringLiteral("Main"), QStringLiteral("init.js"),
                             QStringLiteral("post.log('i', 'started as ' + post.postName);")));
    QVERIFY(tree.start());
    QVERIFY2(tree.waitReady(), qPrintable(tree.output()));
    const QString out = tree.output();
    const QRegularExpressionMatch renamed =
        QRegularExpression(QStringLiteral("пост с именем 'Main' уже существует, будет переименован в '(main_000[0-9A-F]{3})'"))
            .match(out);
    QVERIFY2(renamed.hasMatch(), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("started as main\n")), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("started as %1\n").arg(renamed.captured(1))), qPrintable(out));
    QVERIFY(tree.stop(SIGTERM));
    QCOMPARE(tree.install().exitCode(), 0);
}

QTEST_GUILESS_MAIN(tst_ServiceConfig)
#include "tst_serviceconfig.moc"
