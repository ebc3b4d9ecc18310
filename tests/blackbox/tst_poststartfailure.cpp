/*
 * Runs two posts with the same request script and gives one of them an init script that throws or
 * does not parse. Each data row names the failing post, its script and a pattern for the error
 * report. The test then asks both posts over HTTP for their state, looks for the report and the
 * outcome of each init in the output, and finally stops the host and checks how it ended.
 */
#include <QtTest>

#include <csignal>

#include "servicetree.h"

// A post whose init script fails, beside one that starts: the host comes up
// and keeps serving both, the failing post uninitialised, until it is
// stopped, and then ends as a host that ran.
class tst_PostStartFailure : public QObject
{
    Q_OBJECT
private slots:
    void othersServed_data();
    void othersServed();
};

namespace {

// Answers with the post's name and its initialised flag, such as "b true", so one request shows
// both who served it and how its init went.
const char kCmdScript[] = "function ans(http) { http.respPlainText(post.postName + ' ' + post.isInitialized); }\n";

} // namespace

void tst_PostStartFailure::othersServed_data()
{
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("report");
    // The throw stands on the script's second line, hence :2 in the pattern; the next row throws
    // on its first line and expects :1. Dots are escaped because the report is matched as a
    // regular expression.
    QTest::newRow("first post throws") << "a" << "var n = 1;\nthrow new Error('сбой init');\n"
                                       << "ошибка при выполнении скрипта \\./init\\.js:2\\s+Error: сбой init";
    QTest::newRow("second post throws") << "b" << "throw new Error('сбой init');\n"
                                        << "ошибка при выполнении скрипта \\./init\\.js:1\\s+Error: сбой init";
    // Here the position is left open as any run of non-blank characters; only the kind of error is
    // fixed.
    QTest::newRow("syntax error") << "a" << "var n = ;\n" << "ошибка при выполнении скрипта \\S+\\s+SyntaxError";
}

void tst_PostStartFailure::othersServed()
{
    QFETCH(QString, failing);
    QFETCH(QString, script);
    QFETCH(QString, report);
    ServiceTree tree;
    QVERIFY(tree.isReady());
    tree.addPost(QStringLiteral("a"), QLatin1String(kCmdScript));
    tree.addPost(QStringLiteral("b"), QLatin1String(kCmdScript));
    QVERIFY(tree.writeScript(failing, QStringLiteral("init.js"), script));
    QVERIFY2(tree.serve(), qPrintable(tree.output()));
    // The post that did not get the broken script, so the checks hold whichever of the two fails.
    const QString working = failing == QLatin1String("a") ? QStringLiteral("b") : QStringLiteral("a");
    QCOMPARE(ServiceTree::bodyOf(tree.get(QLatin1Char('/') + working + QLatin1Char('/'))), working.toUtf8() + " true");
    // The failing post still runs its request script and answers, but with false.
    QCOMPARE(ServiceTree::bodyOf(tree.get(QLatin1Char('/') + failing + QLatin1Char('/'))), failing.toUtf8() + " false");
    const QString out = tree.output();
    QVERIFY2(QRegularExpression(report).match(out).hasMatch(), qPrintable(out));
    QVERIFY2(out.contains(failing + QStringLiteral(": выполнен скрипт init: с ошибкой")), qPrintable(out));
    QVERIFY2(out.contains(working + QStringLiteral(": выполнен скрипт init: успеx")), qPrintable(out));
    QVERIFY(tree.stop(SIGTERM));
    // A failed init must not show in the way the process ends: after SIGTERM it exits normally
    // with code 0.
    QCOMPARE(tree.install().exitStatus(), QProcess::NormalExit);
    QCOMPARE(tree.install().exitCode(), 0);
}

QTEST_GUILESS_MAIN(tst_PostStartFailure)
#include "tst_poststartfailure.moc"
