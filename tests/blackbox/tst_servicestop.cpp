/*
 * Stops the running host in different ways and checks the order of its last lines, its exit code
 * and how long it is willing to wait. prepare() writes one post with an init script and, if
 * wanted, an end script; the init script may also set server.timeout_end or hook post.initialized
 * to begin the stop from inside. A test that signals a prepared tree first waits for readiness or
 * for a marker, so the signal meets a known state. Exit code 0 is expected even when a script was
 * aborted or a post never finished.
 */
#include <QtTest>

#include <csignal>

#include "servicetree.h"

// The orderly stop: end scripts, post.finished() and its time-out.
class tst_ServiceStop : public QObject
{
    Q_OBJECT
private slots:
    void stopsOnSignal_data();
    void stopsOnSignal();
    void serviceStopDoesNotWaitForFinished();
    void haltWaitsForFinished_data();
    void haltWaitsForFinished();
    void missingEndScript();
    void stopWhileScriptRuns_data();
    void stopWhileScriptRuns();
    void signalWhilePostsEnd();
    void signalAbortsStuckHandler_data();
    void signalAbortsStuckHandler();
    void stuckEndScriptBoundedByTimeoutEnd();
};

namespace {

// These texts are searched for as they stand. kAborted is also joined into regular expressions,
// which works because it holds no character that is special there.
const QString kNotFinished = QStringLiteral("в финальном скрипте не вызвана функция post.finished();");
const QString kForcedStop = QStringLiteral("время ожидания закончено. Принудительный останов");
const QString kPostDone = QStringLiteral("main: завершил работу");
const QString kServerGaveUp = QStringLiteral("не все посты завершились");
const QString kAborted = QStringLiteral("прервано выполнение скрипта");
// timeout_end is 1000 there: a stop that waits for a busy script to give up
// on its own takes many seconds longer.
constexpr int kScriptStopBoundMs = 5000;

// Null and empty end scripts differ: QString() writes no end.js at all, while an empty but
// non-null string would still write one. The chain stops at the first step that fails, so nothing
// is written to a tree that is not ready.
bool prepare(ServiceTree& tree, const QString& initScript, const QString& endScript)
{
    return tree.isReady() && tree.writeConfig({ServiceTree::postElement(QStringLiteral("main"))})
        && tree.writeScript(QStringLiteral("main"), QStringLiteral("init.js"), initScript)
        && (endScript.isNull() || tree.writeScript(QStringLiteral("main"), QStringLiteral("end.js"), endScript));
}

} // namespace

void tst_ServiceStop::stopsOnSignal_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("name");

    QTest::newRow("SIGTERM") << int(SIGTERM) << QStringLiteral("SIGTERM");
    QTest::newRow("SIGINT") << int(SIGINT) << QStringLiteral("SIGINT");
}

void tst_ServiceStop::stopsOnSignal()
{
    QFETCH(int, signal);
    QFETCH(QString, name);

    ServiceTree tree;
    QVERIFY(prepare(tree, QStringLiteral("post.log('i', 'init ran');"),
                    QStringLiteral("post.log('i', 'end ran');\npost.finished();\n")));
    QVERIFY(tree.start());
    QVERIFY2(tree.waitReady(), qPrintable(tree.output()));
    QVERIFY(tree.stop(signal));
    QCOMPARE(tree.install().exitStatus(), QProcess::NormalExit);
    QCOMPARE(tree.install().exitCode(), 0);
    const QString out = tree.output();
    // Comparing positions proves the order signal, end script, post done. indexOf() gives -1 for a
    // missing text, which fails as well: with the signal at 900 and no "end ran", endAt is -1 and
    // not above 900.
    const int signalAt = out.indexOf(QStringLiteral("handle the signal '%1' - stop program").arg(name));
    const int endAt = out.indexOf(QStringLiteral("end ran"));
    QVERIFY2(signalAt > 0 && endAt > signalAt, qPrintable(out));
    QVERIFY2(out.indexOf(kPostDone) > endAt, qPrintable(out));
    QVERIFY2(!out.contains(kNotFinished), qPrintable(out));
    QVERIFY2(tree.install().todayLog().contains(QStringLiteral("end ran")), qPrintable(tree.install().todayLog()));
}

// A stop of the service ends the posts right after their end scripts.
void tst_ServiceStop::serviceStopDoesNotWaitForFinished()
{
    ServiceTree tree;
    // The end script does not call post.finished(), and the limit is 600 times the 1000 used in
    // other tests, so a stop that waited for the call would stand out by its length.
    QVERIFY(prepare(tree, QStringLiteral("server.timeout_end = 600000;"), QStringLiteral("post.log('i', 'end ran');")));
    QVERIFY(tree.start());
    QVERIFY2(tree.waitReady(), qPrintable(tree.output()));
    QVERIFY(tree.stop(SIGTERM));
    const QString out = tree.output();
    QVERIFY2(out.contains(QStringLiteral("end ran")) && out.contains(kPostDone), qPrintable(out));
    QVERIFY2(!out.contains(kNotFinished), qPrintable(out));
}

// A halt that is no service stop gives the end script timeout_end to call
// post.finished().
void tst_ServiceStop::haltWaitsForFinished_data()
{
    QTest::addColumn<QString>("endScript");
    QTest::addColumn<bool>("timesOut");

    QTest::newRow("finished") << QStringLiteral("post.log('i', 'end ran');\npost.finished();\n") << false;
    // The call comes from a timer after the script itself has returned, at 50 against a limit of
    // 1000, so the host has to keep serving timers while it waits.
    QTest::newRow("finished later") << QStringLiteral("post.log('i', 'end ran');\n"
                                                      "server.singleShot(50, function () { post.finished(); });\n")
                                    << false;
    QTest::newRow("never finished") << QStringLiteral("post.log('i', 'end ran');\n") << true;
}

void tst_ServiceStop::haltWaitsForFinished()
{
    QFETCH(QString, endScript);
    QFETCH(bool, timesOut);

    ServiceTree tree;
    // waitEvalFinish() is called from a handler of initialized, so the halt starts inside the host
    // and no signal is involved; the test only waits for the exit.
    QVERIFY(prepare(tree,
                    QStringLiteral("server.timeout_end = 1000;\n"
                                   "post.initialized.connect(function () { server.waitEvalFinish(); });\n"),
                    endScript));
    QVERIFY(tree.start());
    QVERIFY2(tree.install().waitForExit(15000), qPrintable(tree.output()));
    QCOMPARE(tree.install().exitStatus(), QProcess::NormalExit);
    QCOMPARE(tree.install().exitCode(), 0);
    const QString out = tree.output();
    QVERIFY2(out.contains(QStringLiteral("end ran")), qPrintable(out));
    // The post's finish timeout and the server's wait for the posts share the
    // limit: whichever ends first reports the post that never finished.
    const bool postTimedOut = out.contains(kNotFinished) && out.contains(kForcedStop);
    const bool serverTimedOut = out.contains(kServerGaveUp);
    // Comparing with timesOut checks both directions: the last row fails if neither report
    // appears, the others fail if either does. The post's report counts only when both of its
    // lines are there.
    QVERIFY2((postTimedOut || serverTimedOut) == timesOut, qPrintable(out));
    if (!timesOut)
        QVERIFY2(out.contains(kPostDone), qPrintable(out));
}

void tst_ServiceStop::missingEndScript()
{
    ServiceTree tree;
    // The null end script leaves end.js unwritten; the host must still log the end step as
    // completed and let the post go.
    QVERIFY(prepare(tree, QStringLiteral("post.log('i', 'init ran');"), QString()));
    QVERIFY(tree.start());
    QVERIFY2(tree.waitReady(), qPrintable(tree.output()));
    QVERIFY(tree.stop(SIGTERM));
    QCOMPARE(tree.install().exitCode(), 0);
    const QString out = tree.output();
    QVERIFY2(out.contains(QStringLiteral("main: скрипт end завершен")), qPrintable(out));
    QVERIFY2(out.contains(kPostDone), qPrintable(out));
}

// The stop reaches the post while its own script is on the stack: the post
// must outlive that script.
void tst_ServiceStop::stopWhileScriptRuns_data()
{
    QTest::addColumn<QString>("busyScript");
    QTest::addColumn<bool>("signalled");

    QTest::newRow("script calls server.halt()")
        << QStringLiteral("post.log('i', 'script busy');\nserver.halt();\npost.log('i', 'after halt');\n") << false;
    // The loop keeps the script on the stack until processEvents() returns true, so the signal
    // arrives with the script unfinished.
    QTest::newRow("signal inside post.processEvents()")
        << QStringLiteral("post.log('i', 'script busy');\nwhile (!post.processEvents(20, true)) {}\n") << true;
}

void tst_ServiceStop::stopWhileScriptRuns()
{
    QFETCH(QString, busyScript);
    QFETCH(bool, signalled);

    ServiceTree tree;
    // busyScript takes the place of %1 inside a timer callback that is set up once the post is
    // initialized. It therefore runs after init.js, not as part of it.
    QVERIFY(prepare(tree,
                    QStringLiteral("server.timeout_end = 1000;\n"
                                   "post.initialized.connect(function () {\n"
                                   "    server.singleShot(20, function () {\n%1    });\n"
                                   "});\n")
                        .arg(busyScript),
                    QStringLiteral("post.finished();\n")));
    QVERIFY(tree.start());
    // Waiting for the marker rather than for readiness makes sure the script has begun; otherwise
    // SIGTERM could meet an idle post.
    QVERIFY2(tree.waitFor(QStringLiteral("script busy")), qPrintable(tree.output()));
    const bool ended = signalled ? tree.install().stop(SIGTERM, kScriptStopBoundMs)
                                 : tree.install().waitForExit(kScriptStopBoundMs);
    QVERIFY2(ended, qPrintable(tree.output()));
    QCOMPARE(tree.install().exitStatus(), QProcess::NormalExit);
    QCOMPARE(tree.install().exitCode(), 0);
    const QString out = tree.output();
    QVERIFY2(out.contains(kPostDone) && out.contains(QStringLiteral("остановка приложения")), qPrintable(out));
}

// The signal comes while a restart waits for the end script: the halt is
// refused in that state, and the bridge reacts to one signal only.
void tst_ServiceStop::signalWhilePostsEnd()
{
    ServiceTree tree;
    // The end script never calls post.finished(), so the restart begun by reset() keeps waiting
    // for up to timeout_end. That wait is the window in which the signal has to land.
    QVERIFY(prepare(tree,
                    QStringLiteral("server.timeout_end = 1000;\n"
                                   "post.initialized.connect(function () {\n"
                                   "    server.singleShot(20, function () { server.reset(); });\n"
                                   "});\n"),
                    QStringLiteral("post.log('i', 'end ran');\n")));
    QVERIFY(tree.start());
    QVERIFY2(tree.waitFor(QStringLiteral("end ran")), qPrintable(tree.output()));
    QVERIFY(tree.install().stop(SIGTERM, 10000));
    QCOMPARE(tree.install().exitStatus(), QProcess::NormalExit);
    QCOMPARE(tree.install().exitCode(), 0);
    QVERIFY2(tree.output().contains(QStringLiteral("остановка приложения")), qPrintable(tree.output()));
}

// A cmd handler that never returns holds the main thread; the signal
// aborts it from outside, and the end script still runs.
void tst_ServiceStop::signalAbortsStuckHandler_data()
{
    QTest::addColumn<int>("signal");

    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void tst_ServiceStop::signalAbortsStuckHandler()
{
    QFETCH(int, signal);

    ServiceTree tree;
    QVERIFY2(tree.serveStuckHandler(QStringLiteral("main")), qPrintable(tree.output()));
    QVERIFY(tree.stop(signal));
    QCOMPARE(tree.install().exitStatus(), QProcess::NormalExit);
    QCOMPARE(tree.install().exitCode(), 0);
    const QString out = tree.output();
    // The abort line has to name cmd.js, and "end ran" has to follow it, since the main thread
    // must be free again before the end script can run.
    const int abortAt = out.indexOf(QRegularExpression(kAborted + QStringLiteral(" \\S*cmd\\.js")));
    QVERIFY2(abortAt > 0, qPrintable(out));
    QVERIFY2(out.indexOf(QStringLiteral("end ran")) > abortAt, qPrintable(out));
    QVERIFY2(out.contains(kPostDone), qPrintable(out));
}

// An end script that never returns is aborted once timeout_end has passed
// since the stop began, and the host still ends.
void tst_ServiceStop::stuckEndScriptBoundedByTimeoutEnd()
{
    ServiceTree tree;
    // The script logs before it loops, so the marker proves that it had started and that the abort
    // cut off a running script.
    QVERIFY(prepare(tree, QStringLiteral("server.timeout_end = 1000;"),
                    QStringLiteral("post.log('i', 'end ran');\nwhile (true) {}\n")));
    QVERIFY(tree.start());
    QVERIFY2(tree.waitReady(), qPrintable(tree.output()));
    QVERIFY(tree.stop(SIGTERM));
    QCOMPARE(tree.install().exitCode(), 0);
    const QString out = tree.output();
    QVERIFY2(out.contains(QStringLiteral("end ran")), qPrintable(out));
    // One pattern ties the script to the reason: a dot does not match a line break by default, so
    // end.js and timeout_end must stand in the same line.
    QVERIFY2(out.contains(QRegularExpression(kAborted + QStringLiteral(" \\S*end\\.js.*timeout_end"))), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("остановка приложения")), qPrintable(out));
}

QTEST_GUILESS_MAIN(tst_ServiceStop)
#include "tst_servicestop.moc"
