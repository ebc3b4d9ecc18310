/*
 * Stops a service with SIGTERM while its post is idle, while its script thread is idle, or while a
 * handler is stuck, and reads the log for what the stop reported. In each case the stop must exit
 * with 0 and log its reason at level +1. Lines with a negative level count as errors: the idle
 * rows allow none, the stuck one requires a single line naming the aborted script.
 */
#include <QRegularExpression>
#include <QtTest>

#include <csignal>

#include "servicetree.h"

// A stop tells why it aborts scripts; the error is the aborted script's
// own: a post or a script thread with nothing running stops without one.
class tst_IdleStop : public QObject
{
    Q_OBJECT
private slots:
    void stopLogsAnErrorOnlyForTheScriptItAborts_data();
    void stopLogsAnErrorOnlyForTheScriptItAborts();
};

namespace {

const QString kWorker = QStringLiteral("function hello() { return 'hello'; }\n");
// The line is logged from the callback, so once "thread said hello" is seen the thread has
// finished hello().
const QString kThreadPost = QStringLiteral("var t = new Thread('worker.js');\n"
                                           "t.eval('hello', [], function (result) { post.log('i', 'thread said ' + result); });\n");

} // namespace

void tst_IdleStop::stopLogsAnErrorOnlyForTheScriptItAborts_data()
{
    QTest::addColumn<QString>("init");
    QTest::addColumn<QString>("ready");
    QTest::addColumn<bool>("stuck");
    QTest::addColumn<QString>("error");

    QTest::newRow("idle post") << QStringLiteral("post.log('i', 'idle');\n") << QStringLiteral("idle") << false << QString();
    QTest::newRow("idle thread") << kThreadPost << QStringLiteral("thread said hello") << false << QString();
    // init and ready stay empty, as the stuck branch of the test uses neither.
    QTest::newRow("handler running") << QString() << QString() << true
                                     << QStringLiteral("прервано выполнение скрипта ./cmd.js поста 'main': сигнал останова");
}

void tst_IdleStop::stopLogsAnErrorOnlyForTheScriptItAborts()
{
    QFETCH(QString, init);
    QFETCH(QString, ready);
    QFETCH(bool, stuck);
    QFETCH(QString, error);

    ServiceTree tree;
    QVERIFY(tree.isReady());
    if (stuck) {
        QVERIFY2(tree.serveStuckHandler(QStringLiteral("main")), qPrintable(tree.output()));
    } else {
        QVERIFY(tree.writeConfig({ServiceTree::postElement(QStringLiteral("main"), QStringLiteral("end=\"end.js\""))}));
        QVERIFY(tree.writeScript(QStringLiteral("main"), QStringLiteral("worker.js"), kWorker));
        QVERIFY(tree.writeScript(QStringLiteral("main"), QStringLiteral("init.js"), init));
        QVERIFY(tree.writeScript(QStringLiteral("main"), QStringLiteral("end.js"), QStringLiteral("post.finished();\n")));
        QVERIFY(tree.start());
        QVERIFY2(tree.waitReady(), qPrintable(tree.output()));
        // Without this wait the signal could arrive while init.js or the thread is still at work,
        // and the row would no longer test an idle stop.
        QVERIFY2(tree.waitFor(ready), qPrintable(tree.output()));
    }
    QVERIFY(tree.stop(SIGTERM));
    QCOMPARE(tree.install().exitCode(), 0);
    const QString out = tree.output();
    // The level is captured with either sign, so a wrong one fails the comparison with "+1" and
    // shows its value instead of looking like a missing line.
    const QRegularExpression line(QStringLiteral(" ([-+]\\d+) \\S+ abortRunning\\(\\) [^\\n]*прерывание выполнения скриптов: "
                                                 "сигнал останова"));
    const QRegularExpressionMatch match = line.match(out);
    QVERIFY2(match.hasMatch(), qPrintable(out));
    QCOMPARE(match.captured(1), QStringLiteral("+1"));
    // A negative level marks an error: "3 -1 a b text" matches, "3 +1 a b text" does not. No part
    // of the pattern crosses a line break, so one match is one log line.
    const QRegularExpression errorLine(QStringLiteral("\\d -\\d+ \\S+ \\S+ [^\\n]*"));
    QRegularExpressionMatchIterator errors = errorLine.globalMatch(out);
    QStringList found;
    while (errors.hasNext())
        found << errors.next().captured();
    // The idle rows search the whole output, start-up included. filter() looks for plain text, so
    // the dots in ./cmd.js are literal, and other error lines may stand beside the expected one.
    if (error.isEmpty())
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
    else
        QVERIFY2(found.filter(error).size() == 1, qPrintable(found.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(tst_IdleStop)
#include "tst_idlestop.moc"
