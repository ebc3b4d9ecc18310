/*
 * Runs the service with configurations it cannot use as given and checks what it prints, what it
 * logs and how it ends. A missing or malformed default file stops the start with exit code 1,
 * while an absent file named on the command line or a clash of post names is reported and the host
 * goes on. Each test fills its own ServiceTree before start() and reads the output only after the
 * host has exited or become ready.
 */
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
    QTest::addColumn<QStringList>("expected");

    // The empty array means that no configuration is written, so the host looks for its default
    // file and finds none.
    QTest::newRow("missing file") << QByteArray()
                                  << QStringList{QStringLiteral("невозможно открыть файл '\\.\\./etc/vorn\\.xml': .* \\(код \\d+\\) - выход")};
    // The server element is still open when Vorn closes, so parsing fails; the pattern leaves the
    // line and column numbers free.
    QTest::newRow("syntax error") << QByteArray("<Vorn>\n  <server>\n</Vorn>\n")
                                  << QStringList{QStringLiteral("ошибка синтаксиса \\S*etc/vorn\\.xml\\s+строка-\\d+, столбец-\\d+: '[^']+' - выход")};
}

void tst_ServiceConfig::refusesToStart()
{
    QFETCH(QByteArray, config);
    QFETCH(QStringList, expected);

    ServiceTree tree;
    QVERIFY(tree.isReady());
    if (!config.isEmpty())
        QVERIFY(tree.install().writeConfig(config));
    QVERIFY(tree.start());
    QVERIFY2(tree.install().waitForExit(15000), qPrintable(tree.output()));
    QCOMPARE(tree.install().exitStatus(), QProcess::NormalExit);
    QCOMPARE(tree.install().exitCode(), 1);
    const QString out = tree.output();
    for (const QString& pattern : expected)
        QVERIFY2(QRegularExpression(pattern).match(out).hasMatch(), qPrintable(pattern + QLatin1Char('\n') + out));
    QVERIFY2(tree.install().todayLog().contains(QRegularExpression(expected.first())), qPrintable(tree.install().todayLog()));
    QVERIFY(!out.contains(ServiceTree::serverReadyLine()));
}

void tst_ServiceConfig::missingGivenFileFallsBack()
{
    ServiceTree tree;
    QVERIFY(tree.isReady());
    QVERIFY(tree.writeConfig({ServiceTree::postElement(QStringLiteral("main"))}));
    QVERIFY(tree.writeScript(QStringLiteral("main"), QStringLiteral("init.js"), QStringLiteral("post.log('i', 'init ran');")));
    // The file named by -cfg was never written, while writeConfig() above supplied the default one
    // the host must turn to.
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
    // The names differ only in case and still count as a clash; the second post is the one
    // renamed.
    QVERIFY(tree.writeConfig({ServiceTree::postElement(QStringLiteral("main")), ServiceTree::postElement(QStringLiteral("Main"))}));
    QVERIFY(tree.writeScript(QStringLiteral("main"), QStringLiteral("init.js"),
                             QStringLiteral("post.log('i', 'started as ' + post.postName);")));
    QVERIFY(tree.writeScript(QStringLiteral("Main"), QStringLiteral("init.js"),
                             QStringLiteral("post.log('i', 'started as ' + post.postName);")));
    QVERIFY(tree.start());
    QVERIFY2(tree.waitReady(), qPrintable(tree.output()));
    const QString out = tree.output();
    // The new name is not fixed: main_00001F would match, and the captured text is compared below
    // with what the script reports.
    const QRegularExpressionMatch renamed =
        QRegularExpression(QStringLiteral("пост с именем 'Main' уже существует, будет переименован в '(main_000[0-9A-F]{3})'"))
            .match(out);
    QVERIFY2(renamed.hasMatch(), qPrintable(out));
    // The line end matters: without it the renamed post's line, which begins with the same words,
    // would satisfy this check too.
    QVERIFY2(out.contains(QStringLiteral("started as main\n")), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("started as %1\n").arg(renamed.captured(1))), qPrintable(out));
    QVERIFY(tree.stop(SIGTERM));
    QCOMPARE(tree.install().exitCode(), 0);
}

QTEST_GUILESS_MAIN(tst_ServiceConfig)
#include "tst_serviceconfig.moc"
