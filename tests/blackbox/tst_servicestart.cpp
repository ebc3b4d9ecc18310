/*
 * Starts the service in the foreground and checks its first output, the identity its scripts see,
 * its pid file and its refusals. A typical test writes a configuration with one post and an
 * init.js that logs a marker, waits until the host is ready and searches the output for that
 * marker. Two tests leave this path: one expects an exit because the port is taken, the other
 * looks at the libraries mapped into the live process.
 */
#include <QTcpServer>
#include <QtTest>

#include <csignal>

#include "servicetree.h"
#include "vornversion.h"

// Start of the service edition in the foreground and what its scripts see.
class tst_ServiceStart : public QObject
{
    Q_OBJECT
private slots:
    void startsWithDefaults();
    void noTlsLibraryWithoutHttps();
    void stagedSampleRuns();
    // Qt Test runs the _data slot first and then the slot of the same name once for each row, so
    // the two names must stay paired.
    void serviceIdentity_data();
    void serviceIdentity();
    void dialogsNeedTheDesktopEdition();
    void failsWhenPortIsTaken();
    void pidFileOnceListening_data();
    void pidFileOnceListening();
};

namespace {

// Common tail of the refusals; the function name put in front of it differs from call to call.
const QString kDialogRefusal = QStringLiteral("для работы с диалогами необходимо запускать VornGui");

} // namespace

void tst_ServiceStart::startsWithDefaults()
{
    ServiceTree tree;
    QVERIFY(tree.isReady());
    QVERIFY(tree.writeConfig({ServiceTree::postElement(QStringLiteral("main"))}));
    QVERIFY(tree.writeScript(QStringLiteral("main"), QStringLiteral("init.js"), QStringLiteral("post.log('i', 'init ran');")));
    QVERIFY(tree.start());
    QVERIFY2(tree.waitReady(), qPrintable(tree.output()));
    const QString out = tree.output();
    QVERIFY2(out.contains(QStringLiteral("VornGui | Версия ПО: Vorn v." VORN_VERSION)), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("main: инициализация завершена")), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("init ran")), qPrintable(out));
    QVERIFY(tree.stop(SIGTERM));
    QCOMPARE(tree.install().exitStatus(), QProcess::NormalExit);
    QCOMPARE(tree.install().exitCode(), 0);
    // The terminal line comes before the file line, so the file is read once
    // the program has ended.
    QVERIFY2(tree.install().todayLog().contains(ServiceTree::serverReadyLine()), qPrintable(tree.install().todayLog()));
}

// Loading and initialising the TLS library is a large part of a start: a
// host without an HTTPS listener starts without it.
void tst_ServiceStart::noTlsLibraryWithoutHttps()
{
    ServiceTree tree;
    QVERIFY(tree.isReady());
    tree.addPost("main", QStringLiteral("function ans(http) { http.respPlainText('up'); }\n"));
    QVERIFY2(tree.serve(), qPrintable(tree.output()));
    // Connections of a plain port do not need it either.
    QCOMPARE(ServiceTree::bodyOf(tree.get(QStringLiteral("/main/"))), QByteArray("up"));
    // The maps have to be read while the host still runs, because the entry under /proc goes away
    // with the process. Reading after a request means that a library loaded on the first
    // connection would show too.
    QFile maps(QStringLiteral("/proc/%1/maps").arg(tree.install().process().processId()));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    // A library that must be there proves that the listing was really read; an empty listing would
    // pass the next check.
    QVERIFY(mapped.contains("libQt5Network"));
    QVERIFY2(!mapped.contains("libssl"), "the TLS library is loaded");
    QVERIFY(tree.stop(SIGTERM));
}

void tst_ServiceStart::stagedSampleRuns()
{
    ServiceTree tree;
    QVERIFY(tree.isReady());
    const QDir stage(QStringLiteral(VORN_STAGE_DIR));
    QFile config(stage.filePath(QStringLiteral("etc/vorn.xml")));
    QVERIFY(config.open(QIODevice::ReadOnly));
    QVERIFY(tree.install().writeConfig(config.readAll()));
    for (const QString& script : {QStringLiteral("init.js"), QStringLiteral("cmd.js"), QStringLiteral("end.js")}) {
        QFile file(stage.filePath(QStringLiteral("stuff/sample/") + script));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        QVERIFY(tree.install().writeFile(QStringLiteral("stuff/sample/") + script, file.readAll()));
    }
    QVERIFY(tree.start());
    QVERIFY2(tree.waitReady(), qPrintable(tree.output()));
    QVERIFY2(tree.output().contains(QStringLiteral("пост sample запущен")), qPrintable(tree.output()));
    // The output is fetched again after the stop, because the lines about the post's end appear
    // only while the host shuts down.
    QVERIFY(tree.stop(SIGINT));
    const QString out = tree.output();
    QVERIFY2(out.contains(QStringLiteral("пост sample завершает работу")), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("sample: завершил работу")), qPrintable(out));
    QCOMPARE(tree.install().exitCode(), 0);
}

void tst_ServiceStart::serviceIdentity_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("expected");

    QTest::newRow("no name") << QStringList{}
                             << QStringLiteral("ext=Приложение: VornService;service=false;name=;gui=false;isGuiApp=0");
    QTest::newRow("named") << QStringList{"-n", "Kassa"}
                           << QStringLiteral("ext=Служба: Kassa;service=true;name=Kassa;gui=false;isGuiApp=0");
    QTest::newRow("option in capitals") << QStringList{"-N", "Kassa"}
                                        << QStringLiteral("ext=Служба: Kassa;service=true;name=Kassa;gui=false;isGuiApp=0");
    // An -n with no value after it counts as not given, so the expected text is that of the first
    // row.
    QTest::newRow("-n last") << QStringList{"-n"}
                             << QStringLiteral("ext=Приложение: VornService;service=false;name=;gui=false;isGuiApp=0");
}

void tst_ServiceStart::serviceIdentity()
{
    QFETCH(QStringList, args);
    QFETCH(QString, expected);

    ServiceTree tree;
    QVERIFY(tree.isReady());
    QVERIFY(tree.writeConfig({ServiceTree::postElement(QStringLiteral("main"))}));
    // One log line joins all five values, so a single search checks them together. The call
    // isGuiApp() yields 0, while the property gui prints as false.
    QVERIFY(tree.writeScript(QStringLiteral("main"), QStringLiteral("init.js"),
                             QStringLiteral("post.log('i', 'ext=' + server.serviceNameExt + ';service=' + server.isService"
                                            " + ';name=' + server.serviceName + ';gui=' + server.gui"
                                            " + ';isGuiApp=' + server.isGuiApp());")));
    QVERIFY(tree.start(args));
    QVERIFY2(tree.waitReady(), qPrintable(tree.output()));
    QVERIFY2(tree.output().contains(expected), qPrintable(tree.output()));
    QVERIFY(tree.stop(SIGTERM));
}

void tst_ServiceStart::dialogsNeedTheDesktopEdition()
{
    ServiceTree tree;
    QVERIFY(tree.isReady());
    QVERIFY(tree.writeConfig({ServiceTree::postElement(QStringLiteral("main"))}));
    // The brackets make an empty file name visible in the log. The comparison shows that
    // dialogWarning() returns server itself even when refused, and trayMessage() comes last, so
    // its own refusal proves that the script went on after the earlier ones.
    QVERIFY(tree.writeScript(QStringLiteral("main"), QStringLiteral("init.js"),
                             QStringLiteral("post.log('i', 'file=[' + server.getOpenFileName() + ']');\n"
                                            "post.log('i', 'same=' + (server.dialogWarning('w') === server));\n"
                                            "server.trayMessage('t');\n")));
    QVERIFY(tree.start());
    QVERIFY2(tree.waitReady(), qPrintable(tree.output()));
    const QString out = tree.output();
    QVERIFY2(out.contains(QStringLiteral("file=[]")), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("same=true")), qPrintable(out));
    // The log uses other names than the script: dialogWarning() is reported as js_dialog and
    // trayMessage() as js_trayMessage. The second line searched for is thus "js_dialog() Vorn: "
    // followed by kDialogRefusal.
    for (const char* function : {"getOpenFileName", "js_dialog", "js_trayMessage"}) {
        const QString line = QStringLiteral("%1() Vorn: %2").arg(QLatin1String(function), kDialogRefusal);
        QVERIFY2(out.contains(line), qPrintable(line + QLatin1Char('\n') + out));
    }
    QVERIFY(tree.stop(SIGTERM));
}

void tst_ServiceStart::failsWhenPortIsTaken()
{
    QTcpServer holder;
    // With no port given the system picks a free one. The listener stays open until the test
    // returns, so the host cannot bind the same port.
    QVERIFY(holder.listen(QHostAddress::Any));
    ServiceTree tree;
    QVERIFY(tree.isReady());
    QVERIFY(tree.writeConfig({ServiceTree::postElement(QStringLiteral("main"))}));
    QVERIFY(tree.writeScript(QStringLiteral("main"), QStringLiteral("init.js"), QStringLiteral("post.log('i', 'init ran');")));
    QVERIFY(tree.start({QStringLiteral("-p"), QString::number(holder.serverPort())}));
    QVERIFY2(tree.install().waitForExit(15000), qPrintable(tree.output()));
    QCOMPARE(tree.install().exitStatus(), QProcess::NormalExit);
    QCOMPARE(tree.install().exitCode(), 1);
    const QString out = tree.output();
    QVERIFY2(out.contains(QStringLiteral("server: init() завершено с ошибкой")), qPrintable(out));
    // A start that fails on the port must end before init.js runs, and it leaves no pid file
    // behind.
    QVERIFY2(!out.contains(QStringLiteral("init ran")), qPrintable(out));
    QVERIFY(QDir(tree.install().path(QStringLiteral("temp"))).entryList({QStringLiteral("*.pid")}).isEmpty());
}

void tst_ServiceStart::pidFileOnceListening_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("pattern");

    // A slash cannot stand in a file name and becomes an underscore: Kassa/1 gives
    // Vorn-Kassa_1.pid, with no port in the name.
    QTest::newRow("service name") << QStringList{"-n", "Kassa/1"} << QStringLiteral("^Vorn-Kassa_1\\.pid$");
    QTest::newRow("application") << QStringList{} << QStringLiteral("^Vorn-VornService-\\d+\\.pid$");
}

// The pid file holds the process id and is named after the service, or
// after the application and its port.
void tst_ServiceStart::pidFileOnceListening()
{
    QFETCH(QStringList, args);
    QFETCH(QString, pattern);

    ServiceTree tree;
    QVERIFY(tree.isReady());
    QVERIFY(tree.writeConfig({ServiceTree::postElement(QStringLiteral("main"))}));
    QVERIFY(tree.writeScript(QStringLiteral("main"), QStringLiteral("init.js"), QStringLiteral("post.log('i', 'up');")));
    QVERIFY(tree.start(args));
    QVERIFY2(tree.waitReady(), qPrintable(tree.output()));
    const QDir temp(tree.install().path(QStringLiteral("temp")));
    const QStringList pidFiles = temp.entryList({QStringLiteral("*.pid")}, QDir::Files);
    // Guards first() below, which needs a non-empty list, and rules out a second pid file.
    QCOMPARE(pidFiles.size(), 1);
    QVERIFY2(QRegularExpression(pattern).match(pidFiles.first()).hasMatch(), qPrintable(pidFiles.first()));
    // The content is the bare decimal number; a trailing line break would fail the comparison.
    QCOMPARE(tree.install().readFile(QStringLiteral("temp/") + pidFiles.first()),
             QByteArray::number(tree.install().process().processId()));
    QVERIFY(tree.stop(SIGTERM));
}

QTEST_GUILESS_MAIN(tst_ServiceStart)
#include "tst_servicestart.moc"
