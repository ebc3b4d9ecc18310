/*
 * Covers how a post finds, loads and evaluates scripts and what it does when one throws. Each test
 * begins with a started post p1 and a few small files in its directory; tests that need other
 * scripts write them first and some start a second post. Failures are observed in up to four
 * places: the returned value, the engine's pending exception, the log and the _exception signal.
 * The last tests throw from start and stop scripts and check whether the server survives, for
 * which m_host.server becomes null once the server is deleted.
 */
#include <QtTest>

#include "posthost.h"
#include "vornlog.h"
#include "vornstatus.h"

// Script search, loading and evaluation of a post, the exception report and
// the loaded-script bookkeeping on the scriptEngine object.
class tst_VornPostScripts : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void findSpecialFileName_data();
    void findSpecialFileName();
    void existScript_data();
    void existScript();
    void loadScriptOfEmptyNameThrows();
    void evalScriptRefusals_data();
    void evalScriptRefusals();
    void evalStringNeedsAFileName();
    void evalStringRefusesNonText();
    void evalLeavesExceptionsAlone();
    void nestedScriptsResolveAgainstTheirDirectory();
    void innerFilePositionIsReported();
    void loadedScriptRecords();
    void exceptionReport_data();
    void exceptionReport();
    void reportWithoutBacktraceUsesTheFileName();
    void signalHandlerExceptionsAreSpaced();
    void failingStartUpLeavesTheHostRunning();
    void failingStopScriptEndsTheHost();
    void missingInitHandlerLeavesTheHostRunning();

private:
    VornPost* startedPost();
    QScriptValue run(const QString& code) { return m_post->scriptEngine()->evaluate(code); }

    PostHost m_host;
    VornPost* m_post = nullptr;
};

void tst_VornPostScripts::init()
{
    setLogThreshold(2);
    QVERIFY(m_host.startServer());
    PostHost::writeFile(QStringLiteral("stuff/p1/init.js"), "var started = true;\n");
    PostHost::writeFile(QStringLiteral("stuff/p1/js/a.js"), "'a'");
    PostHost::writeFile(QStringLiteral("stuff/p1/y.js"), "'y'");
    // Nothing but white space, which evaluation must treat like an empty file.
    PostHost::writeFile(QStringLiteral("stuff/p1/blank.js"), "  \n\n \t\n");
    m_post = startedPost();
}

void tst_VornPostScripts::cleanup()
{
    m_host.stop();
}

VornPost* tst_VornPostScripts::startedPost()
{
    VornPost* post = m_host.makePost("<post objectName='p1' defDirs='stuff@p1'><handlers init='init.js'/></post>");
    post->init();
    // Marked after the start, so that the searches of a test look at what its own calls write and
    // not at the start-up messages.
    m_host.markLog();
    return post;
}

void tst_VornPostScripts::findSpecialFileName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    // The leading slash and the post's own name are dropped, which leaves js/a.js to look up in
    // the post's directory.
    QTest::newRow("post name prefix is cut") << "/p1/js/a.js" << "stuff/p1/js/a.js";
    // y.js does exist, so cutting everything up to and including the p1 would wrongly find it.
    QTest::newRow("post name inside a file name is kept") << "xp1y.js" << "";
    QTest::newRow("leading slashes removed") << "//y.js" << "stuff/p1/y.js";
    QTest::newRow("special name") << "stuff@p1/y.js" << "stuff/p1/y.js";
    QTest::newRow("missing special name ends in the server search") << "stuff@p1/none.js" << "";
}

void tst_VornPostScripts::findSpecialFileName()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    bool ok = false;
    QDateTime dt;
    const QString found = m_post->findSpecialFileName(name, &ok, &dt);
    // An empty expectation stands for a failed search. Path, flag and time must then agree: no
    // path, false and an invalid time.
    QCOMPARE(found, expected.isEmpty() ? QString() : PostHost::path(expected));
    QCOMPARE(ok, !expected.isEmpty());
    QCOMPARE(dt.isValid(), !expected.isEmpty());
}

void tst_VornPostScripts::existScript_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("exists");
    QTest::newRow("plain name in the default directory") << "y.js" << true;
    QTest::newRow("plain name in a subdirectory") << "js/a.js" << true;
    QTest::newRow("special name") << "stuff@p1/y.js" << true;
    QTest::newRow("special name ending with a slash is plain") << "stuff@js/" << false;
    QTest::newRow("missing") << "none.js" << false;
}

void tst_VornPostScripts::existScript()
{
    QFETCH(QString, name);
    QFETCH(bool, exists);
    QCOMPARE(m_post->existScript(name), exists);
}

void tst_VornPostScripts::loadScriptOfEmptyNameThrows()
{
    // The caught error is the value of the whole program, so C++ can read its properties. If
    // nothing were thrown, the string 'none' would come back and fail both comparisons.
    const QScriptValue error = run(QStringLiteral("try { post.loadScript(''); 'none' } catch (e) { e }"));
    QCOMPARE(error.property(QStringLiteral("message")).toString(), QStringLiteral("не найден файл \"\""));
    QCOMPARE(error.property(QStringLiteral("name")).toString(), QStringLiteral("ReferenceError"));
}

void tst_VornPostScripts::evalScriptRefusals_data()
{
    // The argument is script source, not a value: names carry their own quotes, and 42 reaches the
    // method as a number.
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("errorName");
    QTest::newRow("blank file") << "'blank.js'" << "скрипт blank.js пустой" << "ReferenceError";
    QTest::newRow("missing file") << "'none.js'" << "не найден файл none.js" << "ReferenceError";
    QTest::newRow("not a string") << "42" << "evalScript(sname): ожидается строка" << "SyntaxError";
}

void tst_VornPostScripts::evalScriptRefusals()
{
    QFETCH(QString, argument);
    QFETCH(QString, message);
    QFETCH(QString, errorName);
    const QScriptValue error = run(QStringLiteral("try { post.evalScript(%1); 'none' } catch (e) { e }").arg(argument));
    QCOMPARE(error.property(QStringLiteral("message")).toString(), message);
    QCOMPARE(error.property(QStringLiteral("name")).toString(), errorName);
}

void tst_VornPostScripts::evalStringNeedsAFileName()
{
    // Without a file name the program is not evaluated and the result is undefined; with one the
    // same text gives 2.
    QVERIFY(run(QStringLiteral("post.evalString('1+1')")).isUndefined());
    QCOMPARE(run(QStringLiteral("post.evalString('1+1', 'x.js')")).toInt32(), 2);
}

void tst_VornPostScripts::evalStringRefusesNonText()
{
    // A file name is given here, so it is the number in place of the program that causes the
    // refusal.
    const QScriptValue error = run(QStringLiteral("try { post.evalString(5, 'x.js'); 'none' } catch (e) { e.message }"));
    QCOMPARE(error.toString(), QStringLiteral("evalString(program): ожидается строка"));
}

void tst_VornPostScripts::evalLeavesExceptionsAlone()
{
    // Unlike evalScript(), eval() returns the error but leaves the exception pending and logs no
    // report. Whoever calls it has to deal with the exception.
    const QVariant result = m_post->eval(QStringLiteral("throw new Error('kept')"));
    QCOMPARE(result.toMap().value(QStringLiteral("message")).toString(), QStringLiteral("kept"));
    QVERIFY(m_post->scriptEngine()->hasUncaughtException());
    QVERIFY(!m_host.logHas(QStringLiteral("ошибка при выполнении скрипта")));
    // Cleared by hand because eval() does not, so the post is not stopped with an exception still
    // pending.
    m_post->scriptEngine()->clearExceptions();
}

void tst_VornPostScripts::nestedScriptsResolveAgainstTheirDirectory()
{
    // The plain name b.js must resolve in s/, the directory of the file that asks for it. The
    // relative path is read after the inner script returns, to show that a.js is current again.
    PostHost::writeFile(QStringLiteral("stuff/p1/s/a.js"), "var inner = post.evalScript('b.js'); inner + '-' + scriptEngine.file.relative");
    PostHost::writeFile(QStringLiteral("stuff/p1/s/b.js"), "'b:' + scriptEngine.file.relative + ':' + scriptEngine.files.length");
    // While b.js runs two files are entered, giving b:s/b.js:2; back in a.js the record is s/a.js,
    // and the dash joins the two.
    QCOMPARE(run(QStringLiteral("post.evalScript('s/a.js')")).toString(), QStringLiteral("b:s/b.js:2-s/a.js"));
    // With both files left, the post's own directory is current again and has no b.js.
    QVERIFY(!m_post->existScript(QStringLiteral("b.js")));
}

// A script evaluated from a nested file reports the inner file's position.
void tst_VornPostScripts::innerFilePositionIsReported()
{
    PostHost::writeFile(QStringLiteral("stuff/p1/outer.js"), "post.evalScript('s/inner.js');\n");
    PostHost::writeFile(QStringLiteral("stuff/p1/s/inner.js"), "\n\nundefinedFunction();\n");
    m_post->evalScript(QScriptValue(QStringLiteral("outer.js")));
    QVERIFY2(m_host.logHas(QStringLiteral("ошибка при выполнении скрипта ./s/inner.js:3")), qPrintable(m_host.logSince()));
}

void tst_VornPostScripts::loadedScriptRecords()
{
    PostHost::writeFile(QStringLiteral("stuff/p1/s/a.js"), "[scriptEngine.file.dir, scriptEngine.file.name, scriptEngine.file.relative]");
    // The script's value is a list of its own record's fields, taken while it is still entered.
    const QStringList during = run(QStringLiteral("post.evalScript('s/a.js')")).toVariant().toStringList();
    QCOMPARE(during, (QStringList{PostHost::path(QStringLiteral("stuff/p1/s")), "a.js", "s/a.js"}));
    // The record of an entered file goes when the file ends, whereas the entry under its full path
    // stays.
    QCOMPARE(run(QStringLiteral("scriptEngine.files.length")).toInt32(), 0);
    const QString key = PostHost::path(QStringLiteral("stuff/p1/s/a.js"));
    QCOMPARE(run(QStringLiteral("scriptEngine.loaded['%1']").arg(key)).toString(), QStringLiteral("s/a.js"));
    // The start script is listed too. A file directly in the post's directory gets the prefix ./
    // and one in a subdirectory does not.
    QCOMPARE(m_post->info(QStringLiteral("scripts")).toStringList(), (QStringList{"./init.js", "s/a.js"}));
}

void tst_VornPostScripts::exceptionReport_data()
{
    QTest::addColumn<int>("threshold");
    QTest::addColumn<bool>("backtrace");
    QTest::newRow("threshold 3 has no backtrace") << 3 << false;
    QTest::newRow("threshold 4 has the backtrace") << 4 << true;
}

void tst_VornPostScripts::exceptionReport()
{
    QFETCH(int, threshold);
    QFETCH(bool, backtrace);
    PostHost::writeFile(QStringLiteral("stuff/p1/bad.js"), "var a = 1;\nfunction f() {\n  throw new Error('broken');\n}\nf();\n");
    setLogThreshold(threshold);
    QSignalSpy exceptions(m_post, &VornPost::_exception);
    // Starts as true, so the later check proves that evalScript() set it to false.
    bool ok = true;
    const QScriptValue result = m_post->evalScript(QScriptValue(QStringLiteral("bad.js")), &ok);
    QVERIFY(!ok);
    QVERIFY(result.isError());
    // The exception is returned as an error value and removed from the engine, so the next
    // evaluation starts without it.
    QVERIFY(!m_post->scriptEngine()->hasUncaughtException());
    const QString log = m_host.logSince();
    QVERIFY2(log.contains(QStringLiteral(" -1 ")), qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("ошибка при выполнении скрипта ./bad.js:3\n\tError: broken")), qPrintable(log));
    // The same line of dashes opens and closes the frames. The whole block is compared as one
    // piece, so it has to be complete at threshold 4 and absent at 3.
    const QString dashes = QStringLiteral("----------------------backtrace-------------------");
    const QString frames = QStringLiteral("\n[0 - f() at ./bad.js:3]\n[1 - <global>() at ./bad.js:5]\n");
    QCOMPARE(log.contains(dashes + frames + dashes), backtrace);
    QCOMPARE(exceptions.count(), 1);
    // The signal carries position and error on one line, at either threshold, while the log breaks
    // the line between them.
    QCOMPARE(exceptions.first().first().toString(), QStringLiteral("./bad.js:3: Error: broken"));
    QVERIFY(m_host.server);
}

void tst_VornPostScripts::reportWithoutBacktraceUsesTheFileName()
{
    const QScriptValue result = m_post->evalString(QScriptValue(QStringLiteral("\n\nnull.x")), QStringLiteral("given.js"));
    QVERIFY(result.isError());
    QVERIFY2(m_host.logHas(QStringLiteral("ошибка при выполнении скрипта given.js:3\n\tTypeError")), qPrintable(m_host.logSince()));
}

// Exceptions thrown by script slots connected to signals: each is logged, but
// _exception is raised at most once per 111 ms.
void tst_VornPostScripts::signalHandlerExceptionsAreSpaced()
{
    QSignalSpy exceptions(m_post, &VornPost::_exception);
    run(QStringLiteral("post.message.connect(function(data) { throw new Error('handler ' + data); });"));
    // Each poll sends the message again and then looks at the count, because the spacing may hold
    // back an early signal. It stops as soon as one signal has come through.
    QTRY_VERIFY_WITH_TIMEOUT((m_post->mess_fromSrv(QStringLiteral("one"), QStringLiteral("x")), exceptions.count() == 1), 2000);
    // Sent directly after that signal, well inside the 111 ms, so the count must stay at 1 while
    // the log still gets both errors.
    m_post->mess_fromSrv(QStringLiteral("two"), QStringLiteral("x"));
    QCOMPARE(exceptions.count(), 1);
    QVERIFY(m_host.logHas(QStringLiteral("Error: handler one")));
    QVERIFY(m_host.logHas(QStringLiteral("Error: handler two")));
}

// A start-up script that throws is reported; its post still comes up,
// uninitialised, and the server stays for the other posts.
void tst_VornPostScripts::failingStartUpLeavesTheHostRunning()
{
    PostHost::writeFile(QStringLiteral("stuff/p2/init.js"), "\nthrow new Error('init fails');\n");
    VornPost* post = m_host.makePost("<post objectName='p2' defDirs='stuff@p2'><handlers init='init.js'/></post>");
    // The spy must exist before init(). The signal comes later from the event loop, which is why
    // the test waits for it further down.
    QSignalSpy initialized(post, &VornPost::initialized);
    post->init();
    // The status says that the start is over; isInitialized() says whether the start script
    // succeeded. After a throwing script the two differ.
    QCOMPARE(post->statusInt(), int(VornStatus::Initialized));
    QVERIFY(!post->isInitialized());
    QVERIFY(m_host.logHas(QStringLiteral("ошибка при выполнении скрипта ./init.js:2\n\tError: init fails")));
    QVERIFY(m_host.logHas(QStringLiteral("выполнен скрипт init: с ошибкой")));
    QVERIFY(initialized.wait());
    // Carries out any deletion already scheduled with deleteLater(), so a server marked for
    // deletion would be gone before the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(m_host.server);
    // The first post's engine still holds the variable set by its own start script, so the other
    // post's failure did not reach it.
    QCOMPARE(m_post->scriptEngine()->evaluate(QStringLiteral("started")).toBool(), true);
}

// A stop script that throws still ends the host, as the server's deletion.
void tst_VornPostScripts::failingStopScriptEndsTheHost()
{
    PostHost::writeFile(QStringLiteral("stuff/p2/init.js"), "var up = true;\n");
    PostHost::writeFile(QStringLiteral("stuff/p2/end.js"), "\nthrow new Error('end fails');\n");
    VornPost* post =
        m_host.makePost("<post objectName='p2' defDirs='stuff@p2'><handlers init='init.js' end='end.js'/></post>");
    post->init();
    // The post must have started properly, so that the failure below comes from the stop script
    // alone.
    QVERIFY(post->isInitialized());
    post->end();
    QVERIFY(m_host.logHas(QStringLiteral("ошибка при выполнении скрипта ./end.js:2\n\tError: end fails")));
    // The server is deleted through the event loop and not within end(), so the pointer is polled
    // until it is null. cleanup() then stops a host whose server is already gone.
    QTRY_VERIFY_WITH_TIMEOUT(m_host.server.isNull(), 2000);
}

// A handler that cannot be found is no script failure: the post starts
// without it and no exception is left pending in its engine.
void tst_VornPostScripts::missingInitHandlerLeavesTheHostRunning()
{
    // No test writes a file for p3, so the handler named here cannot be found.
    VornPost* post = m_host.makePost("<post objectName='p3' defDirs='stuff@p3'><handlers init='absent.js'/></post>");
    post->init();
    QCOMPARE(post->statusInt(), int(VornStatus::Initialized));
    QVERIFY(!post->isInitialized());
    QVERIFY(!post->scriptEngine()->hasUncaughtException());
    // The log uses the same line as for a start script that threw, so this message alone does not
    // tell a missing handler from a failing one.
    QVERIFY(m_host.logHas(QStringLiteral("выполнен скрипт init: с ошибкой")));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(m_host.server);
}

VORN_POST_TEST_MAIN(tst_VornPostScripts)
#include "tst_vornpostscripts.moc"
