/*
 * Tests VORN_Proc from the script side with real child processes. One server and one post last for
 * the whole run; init() puts a new object into the global p, and cleanup() kills and awaits the
 * child it may have left. The slots evaluate code in the post's engine through eval() or text()
 * and compare the result as text, while script() writes the shell programs they start.
 * tagIsSharedByEveryEngine() has to stay first, since it expects a tag that nobody has written.
 * Results that arrive by signal are awaited with the QTRY macros.
 */
#include <QtTest>

#include <QScriptEngine>
#include <csignal>

#include "posthost.h"

// VORN_Proc objects made by post scripts of a real server that loaded the
// process plug-in, running small shell programs the test writes.
class tst_PluginProcess : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void tagIsSharedByEveryEngine();
    void pluginAndConstructor();
    void objectNames_data();
    void objectNames();
    void freshObjectValues();
    void exitCodeAndStatus_data();
    void exitCodeAndStatus();
    void signalsCarryTheObjectFirst();
    void outputAndErrorChannels();
    void outputIsCutAtNul();
    void codecOfTheOutput();
    void failedToStart();
    void secondStartIsRefused();
    void timeoutEndsASleeper();
    void runEndingInTimeStopsTheTimer();
    void openModeNames_data();
    void openModeNames();
    void channelNames_data();
    void channelNames();
    void pipeTargetMustBeAProcess();
    void freshEnvironment();
    void pipeBetweenTwoObjects();
    void outputFileModes();
    void searchPassesOverWhatCannotRun();
    void closeKillsTheChild();
    void unreadOutputIsBounded_data();
    void unreadOutputIsBounded();
    void blockingExecuteAndDetached();

private:
    // Runs in the post that the slots share; the static overload is for a second post with an
    // engine of its own.
    QScriptValue eval(const QString& code) { return eval(m_post, code); }
    // An exception comes back as the thrown value.
    static QScriptValue eval(VornPost* post, const QString& code) { return post->scriptEngine()->evaluate(code); }
    // One string holds a whole list of results joined by the script, or the text of a thrown
    // error.
    QString text(const QString& code) { return eval(code).toString(); }
    QString script(const QString& name, const QByteArray& body);

    PostHost m_host;
    VornPost* m_post = nullptr;
    // The directory and the programs in it are deleted together with the test object.
    QTemporaryDir m_files;
};

void tst_PluginProcess::initTestCase()
{
    QVERIFY(m_host.startServer());
    m_post = m_host.startPost(QStringLiteral("proc"));
    // Loading the plug-in is enough to define the constructor; the script makes no install() call
    // of its own.
    QCOMPARE(text(QStringLiteral("var plugin = post.loadPlugin('PluginProcess'); typeof VORN_Proc")), QStringLiteral("function"));
    // err() turns a throw into "name: message" and a normal return into "none", so refusals can be
    // compared as text.
    eval(QStringLiteral("function err(f) { try { f(); return 'none'; } catch (e) { return e.name + ': ' + e.message; } }"));
}

void tst_PluginProcess::cleanupTestCase()
{
    m_host.stop();
}

void tst_PluginProcess::init()
{
    // A new object has none of the connections made by the slot before, so handlers and counters
    // of different slots do not mix.
    eval(QStringLiteral("var p = new VORN_Proc();"));
    m_host.markLog();
}

void tst_PluginProcess::cleanup()
{
    // The wait after kill() lets the child end before the next slot writes its programs, which may
    // reuse the same file name.
    eval(QStringLiteral("p.kill(); p.waitForFinished()"));
}

// Overwrites a program of the same name, so slots can share names such as sleeper.sh. The owner's
// execute bit is needed because the file is started by its path and reaches the shell through its
// first line. If the file cannot be opened the path is returned all the same, and the slot fails
// at its own check.
QString tst_PluginProcess::script(const QString& name, const QByteArray& body)
{
    const QString path = m_files.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write("#!/bin/sh\n" + body);
        file.setPermissions(file.permissions() | QFile::ExeOwner);
    }
    return path;
}

// First: before any script writes it, the shared tag holds no value.
void tst_PluginProcess::tagIsSharedByEveryEngine()
{
    QCOMPARE(text(QStringLiteral("typeof plugin.tag")), QStringLiteral("undefined"));
    // The second post has its own engine, so a value seen in both can have come through the shared
    // tag alone.
    VornPost* second = m_host.startPost(QStringLiteral("proc2"));
    eval(second, QStringLiteral("var other = post.loadPlugin('PluginProcess');"));
    eval(QStringLiteral("plugin.tag = {till: 3}"));
    QCOMPARE(eval(second, QStringLiteral("JSON.stringify(other.tag)")).toString(), QStringLiteral("{\"till\":3}"));
    eval(second, QStringLiteral("other.tag = 'from the second'"));
    QCOMPARE(text(QStringLiteral("plugin.tag")), QStringLiteral("from the second"));
    // The accessor is not enumerable, so a script that walks the plug-in object's keys does not
    // meet it.
    QCOMPARE(text(QStringLiteral("Object.keys(plugin).indexOf('tag')")), QStringLiteral("-1"));
    // The object's own tag property is a text of its own.
    QCOMPARE(text(QStringLiteral("p.tag = 'mine'; [p.tag, plugin.tag].join()")), QStringLiteral("mine,from the second"));
    delete second;
}

void tst_PluginProcess::pluginAndConstructor()
{
    QCOMPARE(text(QStringLiteral("[plugin.objectName, plugin.objects(), VORN_Proc.name, VORN_Proc.length].join()")),
             QStringLiteral("plugin_Proc,VORN_Proc,VORN_Proc,1"));
    // The assignment is ignored and the name is hidden from the keys of the global object.
    // indexOf() gives -1 and typeof gives "function", which the plus sign joins into "-1function".
    QCOMPARE(text(QStringLiteral("VORN_Proc = 5; Object.keys(this).indexOf('VORN_Proc') + typeof VORN_Proc")),
             QStringLiteral("-1function"));
    // The argument has to be a script engine; the plug-in object is not one, so install() logs a
    // refusal and returns false.
    QCOMPARE(text(QStringLiteral("String(plugin.install(plugin))")), QStringLiteral("false"));
    QTRY_VERIFY(m_host.logHas(QStringLiteral("вызвать можно только как install(scriptEngine)  - отмена")));
}

void tst_PluginProcess::objectNames_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("name");
    QTest::newRow("no argument") << "new VORN_Proc()" << "proc";
    QTest::newRow("a name") << "new VORN_Proc('backup')" << "backup";
    QTest::newRow("empty text") << "new VORN_Proc('')" << "proc";
    // A number is not turned into a name: 7 gives the default, just as an empty text does.
    QTest::newRow("a number") << "new VORN_Proc(7)" << "proc";
}

void tst_PluginProcess::objectNames()
{
    QFETCH(QString, call);
    QFETCH(QString, name);
    QCOMPARE(text(call + QStringLiteral(".objectName")), name);
}

void tst_PluginProcess::freshObjectValues()
{
    // The expected text ends in a comma because the last element, the tag, is empty and join()
    // writes nothing for it.
    QCOMPARE(text(QStringLiteral("[p.pid, p.exitCode, p.exitStatus, p.error, p.state, p.isRunning, p.timeout,"
                                 " p.channelMode, p.channel, p.environment.length, p.atEnd, p.tag].join()")),
             QStringLiteral("0,0,NormalExit,UnknownError,NotRunning,false,-1,SeparateChannels,StandardOutput,0,true,"));
    // QProcess has native arguments on Windows alone; here the written value is not kept and reads
    // back empty.
    QCOMPARE(text(QStringLiteral("p.nativeArguments = '-x'; '[' + p.nativeArguments + ']'")), QStringLiteral("[]"));
    // With no child there is nothing left to finish, so waitForFinished() is true even for 0 and
    // -5, while waitForStarted() is false because nothing is starting.
    QCOMPARE(text(QStringLiteral("[p.waitForFinished(), p.waitForStarted(), p.waitForFinished(0), p.waitForFinished(-5)].join()")),
             QStringLiteral("true,false,true,true"));
}

void tst_PluginProcess::exitCodeAndStatus_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("result");
    QTest::newRow("exit 0") << QByteArray("exit 0\n") << "0,NormalExit";
    QTest::newRow("exit 3") << QByteArray("exit 3\n") << "3,NormalExit";
    // $$ is the shell's own process id, so the program kills itself with signal 9.
    QTest::newRow("killed") << QByteArray("kill -9 $$\n") << "9,CrashExit";
}

void tst_PluginProcess::exitCodeAndStatus()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, result);
    const QString program = script(QStringLiteral("exit.sh"), body);
    // The handler is connected before start(), so even a child that exits at once is noticed.
    QCOMPARE(text(QStringLiteral("var seen = ''; p.finished.connect(function (o, code, status) { seen = code + ',' + status; });"
                                 "p.start('%1')").arg(program)),
             QStringLiteral("true"));
    // Waits for the status alone: from "9,CrashExit" section() leaves "CrashExit", and an empty
    // seen does not match yet.
    QTRY_COMPARE(text(QStringLiteral("seen")).section(QLatin1Char(','), 1), result.section(QLatin1Char(','), 1));
    // The exit code is compared only after a normal end, where 3 must come back as 3; for the
    // killed child the status is enough.
    if (result.endsWith(QLatin1String("NormalExit")))
        QCOMPARE(text(QStringLiteral("seen")), result);
    QCOMPARE(text(QStringLiteral("[p.exitStatus, p.state, p.isRunning].join()")),
             result.section(QLatin1Char(','), 1) + QStringLiteral(",NotRunning,false"));
}

void tst_PluginProcess::signalsCarryTheObjectFirst()
{
    const QString program = script(QStringLiteral("hello.sh"), "echo hello\n");
    // o === p holds only if the signal passes the script's own object and not a second wrapper
    // around the same process.
    eval(QStringLiteral("var events = []; var pids = [];"
                        "p.started.connect(function (o) { events.push('started ' + (o === p)); pids.push(p.pid); });"
                        "p.stateChanged.connect(function (o, s) { events.push(s + ' ' + (o === p)); });"
                        "p.readyReadStandardOutput.connect(function (o) { events.push('output ' + (o === p)); });"
                        "p.finished.connect(function (o, c, s) { events.push('finished ' + (o === p)); });"
                        "p.start('%1', ['a b'])").arg(program));
    // finished is the last event of a run, so once it is there the list is complete and its order
    // can be compared. The state changes come ahead of the signals that belong to them: Running
    // before started, NotRunning before finished.
    QTRY_VERIFY(text(QStringLiteral("events.join()")).contains(QLatin1String("finished true")));
    QCOMPARE(text(QStringLiteral("events.join()")),
             QStringLiteral("Starting true,Running true,started true,output true,NotRunning true,finished true"));
    // The id was noted inside the started handler, while the child was alive; a process that has
    // ended has none.
    QVERIFY(eval(QStringLiteral("pids[0]")).toInt32() > 0);
    QCOMPARE(text(QStringLiteral("p.readAllStandardOutput().toUtf8()")), QStringLiteral("hello\n"));
}

void tst_PluginProcess::outputAndErrorChannels()
{
    const QString program = script(QStringLiteral("both.sh"), "printf out; printf err >&2\n");
    QCOMPARE(text(QStringLiteral("p.start('%1'); p.waitForFinished();"
                                 "[p.readAllStandardOutput().toUtf8(), p.readAllStandardError().toUtf8()].join('|')").arg(program)),
             QStringLiteral("out|err"));
    // The mode is accepted in lower case and read back in its proper spelling. Once merged, the
    // error text follows the output in one channel, giving "outerr", and the error channel stays
    // empty.
    QCOMPARE(text(QStringLiteral("p.channelMode = 'mergedchannels'; p.start('%1'); p.waitForFinished();"
                                 "[p.channelMode, p.readAllStandardOutput().toUtf8(), p.readAllStandardError().toUtf8()].join('|')")
                      .arg(program)),
             QStringLiteral("MergedChannels|outerr|"));
}

void tst_PluginProcess::outputIsCutAtNul()
{
    const QString program = script(QStringLiteral("nul.sh"), "printf 'ab\\000cd'\n");
    // The text of the output ends at the first zero byte, so the five bytes "ab", 0, "cd" read as
    // "ab". transform() below works on the bytes themselves and keeps all three, the zero among
    // them.
    QCOMPARE(text(QStringLiteral("p.start('%1'); p.waitForFinished(); p.readAllStandardOutput().toUtf8()").arg(program)),
             QStringLiteral("ab"));
    QCOMPARE(text(QStringLiteral("var b = new ByteArray(3); b[0] = 0x78; b[1] = 0; b[2] = 0xe9; p.transform(b).toHex()")),
             QStringLiteral("0x78 0x00 0xE9"));
}

void tst_PluginProcess::codecOfTheOutput()
{
    // The octal escapes are the bytes CB E0 E2 EA E0, which spell "Лавка" in Windows-1251 and are
    // not valid UTF-8.
    const QString program = script(QStringLiteral("cp1251.sh"), "printf '\\313\\340\\342\\352\\340'\n");
    QCOMPARE(text(QStringLiteral("p.setCodec('Windows-1251'); p.start('%1'); p.waitForFinished(); p.readAllStandardOutput().toUtf8()")
                      .arg(program)),
             QStringLiteral("Лавка"));
    // An unknown codec name throws nothing here; the five bytes then read as five replacement
    // characters, U+FFFD.
    QCOMPARE(text(QStringLiteral("p.setCodec('no such codec'); p.start('%1'); p.waitForFinished();"
                                 "p.readAllStandardOutput().toUtf8() === '\\ufffd\\ufffd\\ufffd\\ufffd\\ufffd'").arg(program)),
             QStringLiteral("true"));
    // The table begins with a line break, so the first piece is empty and the rows start at index
    // 1.
    const QStringList table = text(QStringLiteral("p.availableCodecsTable()")).split(QLatin1Char('\n'));
    QCOMPARE(table.first(), QString());
    QCOMPARE(table.at(1).count(QLatin1Char('\t')), 4);
    // Four names go into a row and the last may be short, so the division rounds up: 10 names give
    // (10 + 3) / 4 = 3 rows.
    QCOMPARE(table.size() - 1, (eval(QStringLiteral("p.availableCodecs().length")).toInt32() + 3) / 4);
}

void tst_PluginProcess::failedToStart()
{
    // start() waits for the outcome: it returns false, and the error handler has already run when
    // errors.join() is evaluated later in the same array.
    QCOMPARE(text(QStringLiteral("var errors = []; p.error_.connect(function (o, e) { errors.push(e); });"
                                 "[p.start('%1'), p.error, p.state, errors.join()].join()")
                      .arg(m_files.filePath(QStringLiteral("no-such-program")))),
             QStringLiteral("false,FailedToStart,NotRunning,FailedToStart"));
}

void tst_PluginProcess::secondStartIsRefused()
{
    // exec replaces the shell with sleep, so a signal sent to the child reaches the sleeper itself
    // and leaves no second process behind.
    const QString sleeper = script(QStringLiteral("sleeper.sh"), "exec sleep 60\n");
    QCOMPARE(text(QStringLiteral("[p.start('%1'), p.start('%1'), p.isRunning].join()").arg(sleeper)),
             QStringLiteral("true,false,true"));
    QTRY_VERIFY(m_host.logHas(QStringLiteral("еще не завершен предыдущий запрос")));
    // The refusal lasts only as long as the child: once it has been killed and awaited, the same
    // object starts again.
    QCOMPARE(text(QStringLiteral("p.kill(); [p.waitForFinished(), p.start('%1'), p.isRunning].join()").arg(sleeper)),
             QStringLiteral("true,true,true"));
}

void tst_PluginProcess::timeoutEndsASleeper()
{
    const QString sleeper = script(QStringLiteral("sleeper.sh"), "exec sleep 60\n");
    QCOMPARE(text(QStringLiteral("var ended = ''; p.finished.connect(function (o, c, s) { ended = s; });"
                                 "p.timeout = 100; p.start('%1')").arg(sleeper)),
             QStringLiteral("true"));
    // Left alone the child would sleep for a minute; the 100 ms timeout has to end it, and the 20
    // seconds are room for a slow machine.
    QTRY_COMPARE_WITH_TIMEOUT(text(QStringLiteral("ended")), QStringLiteral("CrashExit"), 20000);
    // For a child ended by a signal the exit code is the signal's number, so this shows that the
    // timeout terminates it with SIGTERM and not with SIGKILL.
    QCOMPARE(text(QStringLiteral("p.exitCode")), QString::number(SIGTERM));
}

void tst_PluginProcess::runEndingInTimeStopsTheTimer()
{
    const QString quick = script(QStringLiteral("quick.sh"), "exit 0\n");
    // One second outlasts the 300 ms set for the first run, and exit code 4 shows that the program
    // got to its own end.
    const QString second = script(QStringLiteral("second.sh"), "sleep 1; exit 4\n");
    QCOMPARE(text(QStringLiteral("p.timeout = 300; p.start('%1'); p.waitForFinished()").arg(quick)), QStringLiteral("true"));
    // Had the first run left its timer going, it would end this one early.
    QCOMPARE(text(QStringLiteral("p.timeout = -1; p.start('%1'); [p.waitForFinished(), p.exitCode, p.exitStatus].join()")
                      .arg(second)),
             QStringLiteral("true,4,NormalExit"));
}

void tst_PluginProcess::openModeNames_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("result");
    // An expected result is the text from err(), a comma, and whether a child was started:
    // "none,true" for an accepted mode, this refusal with ",false" for the rest.
    const QString refusal = QStringLiteral("TypeError: может принимать значения 'NotOpen', 'ReadOnly','WriteOnly', "
                                           "'ReadWrite','Append', 'Truncate','Text' или 'Unbuffered',");
    QTest::newRow("ReadWrite") << "ReadWrite" << "none,true";
    QTest::newRow("any case") << "readwrite" << "none,true";
    QTest::newRow("ReadOnly") << "READONLY" << "none,true";
    QTest::newRow("unknown") << "RW" << refusal + ",false";
    // The argument is a single name; flags joined with a bar are refused, although both parts are
    // known names.
    QTest::newRow("combined") << "ReadOnly|Text" << refusal + ",false";
}

void tst_PluginProcess::openModeNames()
{
    QFETCH(QString, mode);
    QFETCH(QString, result);
    const QString program = script(QStringLiteral("mode.sh"), "echo run\n");
    // A refused mode starts nothing.
    QCOMPARE(text(QStringLiteral("var starts = 0; p.started.connect(function () { ++starts; });"
                                 "[err(function () { p.start('%1', [], '%2'); }), starts > 0 || p.isRunning].join()")
                      .arg(program, mode)),
             result);
}

void tst_PluginProcess::channelNames_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("result");
    const QString modes = QStringLiteral("TypeError: может принимать значения ['SeparateChannels', 'MergedChannels', "
                                         "'ForwardedChannels', 'ForwardedOutputChannel', 'ForwardedErrorChannel']");
    const QString channels = QStringLiteral("TypeError: может принимать значения 'StandardOutput' или 'StandardError'");
    QTest::newRow("mode in lower case") << "p.channelMode = 'forwardederrorchannel'" << "none ForwardedErrorChannel";
    // A part of a name is not accepted, and the refused write leaves the mode at SeparateChannels.
    QTest::newRow("mode first word only") << "p.channelMode = 'Merged'" << modes + " SeparateChannels";
    QTest::newRow("read channel") << "p.channel = 'standarderror'" << "none StandardError";
    // The channel stood at StandardError before the refused name, so reading StandardOutput back
    // shows that the refusal resets it and does not keep the old value.
    QTest::newRow("unknown read channel") << "p.channel = 'StandardError'; p.channel = 'stderr'"
                                          << channels + " StandardOutput";
    QTest::newRow("close unknown channel") << "p.closeReadChannel('both')" << channels + " StandardOutput";
}

void tst_PluginProcess::channelNames()
{
    QFETCH(QString, code);
    QFETCH(QString, result);
    // Chooses the property to read back. It is evaluated after err() in the same expression, so it
    // shows the state that the call left.
    const QString read = code.contains(QLatin1String("channelMode")) ? QStringLiteral("p.channelMode")
                                                                     : QStringLiteral("p.channel");
    QCOMPARE(text(QStringLiteral("err(function () { %1; }) + ' ' + %2").arg(code, read)), result);
}

void tst_PluginProcess::pipeTargetMustBeAProcess()
{
    const QString refusal = QStringLiteral("TypeError: может принимать типы 'VORN_Proc' или 'QProcess'");
    // An object of another class and null, in the next check, get the same TypeError.
    QCOMPARE(text(QStringLiteral("err(function () { p.setStandardOutputProcess(plugin); })")), refusal);
    QCOMPARE(text(QStringLiteral("err(function () { p.setStandardOutputProcess(null); })")), refusal);
}

void tst_PluginProcess::freshEnvironment()
{
    // A new object's environment holds just what the script inserts: PATH is absent, the number 1
    // is stored as text and undefined as an empty value. For a missing name envValue() gives its
    // second argument, or an empty text without one.
    QCOMPARE(text(QStringLiteral("p.envInsert('ONLY', 1); p.envInsert('EMPTY', undefined);"
                                 "[p.envKeys().sort().join('|'), p.envValue('MISSING', 5), '[' + p.envValue('MISSING') + ']',"
                                 " p.envContains('ONLY'), p.envContains('PATH')].join()")),
             QStringLiteral("EMPTY|ONLY,5,[],true,false"));
    // env prints the environment it was given, so these two lines show that the child inherited
    // nothing from the host.
    QCOMPARE(text(QStringLiteral("p.start('/usr/bin/env'); p.waitForFinished(); p.readAllStandardOutput().toUtf8()")),
             QStringLiteral("EMPTY=\nONLY=1\n"));
    QCOMPARE(text(QStringLiteral("p.envRemove('EMPTY'); p.environment.join('|')")), QStringLiteral("ONLY=1"));
    // The host's own variables are kept when the script starts from them.
    qputenv("VORN_TEST_INHERITED", "yes");
    QCOMPARE(text(QStringLiteral("var q = new VORN_Proc(); q.environment = q.systemEnvironment(); q.envInsert('ADDED', 'a');"
                                 "q.start('/usr/bin/env'); q.waitForFinished(); var out = q.readAllStandardOutput().toUtf8();"
                                 "[out.indexOf('VORN_TEST_INHERITED=yes') >= 0, out.indexOf('ADDED=a') >= 0].join()")),
             QStringLiteral("true,true"));
}

void tst_PluginProcess::pipeBetweenTwoObjects()
{
    const QString writer = script(QStringLiteral("writer.sh"), "printf 'hello pipe'\n");
    // The reader is started first and the writer after it. When the writer ends, tr meets the end
    // of its input and finishes too, which is why p is awaited before upper.
    QCOMPARE(text(QStringLiteral("var upper = new VORN_Proc('upper'); p.setStandardOutputProcess(upper);"
                                 "upper.start('tr', ['a-z', 'A-Z']); p.start('%1');"
                                 "p.waitForFinished(); upper.waitForFinished(); upper.readAllStandardOutput().toUtf8()")
                      .arg(writer)),
             QStringLiteral("HELLO PIPE"));
}

void tst_PluginProcess::outputFileModes()
{
    const QString writer = script(QStringLiteral("line.sh"), "echo line\n");
    const QString out = m_files.filePath(QStringLiteral("out.txt"));
    // The places are the output file, the open mode and the program to start.
    const QString run = QStringLiteral("p.setStandardOutputFile('%1', '%2'); p.start('%3'); p.waitForFinished();");
    eval(run.arg(out, QStringLiteral("Truncate"), writer));
    eval(run.arg(out, QStringLiteral("Append"), writer));
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Truncate began the file with one line and Append added the second.
    QCOMPARE(file.readAll(), QByteArray("line\nline\n"));
    file.close();
    // ReadWrite empties the file as Truncate does, so two lines become one.
    eval(run.arg(out, QStringLiteral("ReadWrite"), writer));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("line\n"));
}

void tst_PluginProcess::searchPassesOverWhatCannotRun()
{
    // Two directories for the search path. The first holds a plain file and a directory under the
    // wanted names, neither of which can run; the second holds programs of the same names, which
    // the search has to reach.
    const QString data = m_files.filePath(QStringLiteral("path-data"));
    const QString bin = m_files.filePath(QStringLiteral("path-bin"));
    QDir().mkpath(data + QStringLiteral("/vorn-probe-dir"));
    QFile plain(data + QStringLiteral("/vorn-probe"));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.write("echo not me\n");
    plain.close();
    QDir().mkpath(bin);
    QVERIFY(QFile::rename(script(QStringLiteral("probe.sh"), "echo from bin\n"), bin + QStringLiteral("/vorn-probe")));
    QVERIFY(QFile::copy(bin + QStringLiteral("/vorn-probe"), bin + QStringLiteral("/vorn-probe-dir")));
    QFile::setPermissions(bin + QStringLiteral("/vorn-probe-dir"), QFile::ReadOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // The first directory leads, so a search that stopped at the first match would take the wrong
    // entry. The host's own PATH is put back before the comparison, so a failing check does not
    // leave it changed for later slots.
    qputenv("PATH", (data + QLatin1Char(':') + bin + QLatin1Char(':')).toLocal8Bit() + path);
    const QString result = text(QStringLiteral(
        "p.start('vorn-probe'); p.waitForFinished(); var first = p.readAllStandardOutput().toUtf8();"
        "p.start('vorn-probe-dir'); p.waitForFinished();"
        "[first, p.readAllStandardOutput().toUtf8(), p.find_prog('vorn-probe'), p.find_prog('vorn-probe-dir'),"
        " p.find_prog('vorn-nothing')].join('|')"));
    qputenv("PATH", path);
    // find_prog() gives the full path of the program, or false when the search path holds none.
    QCOMPARE(result, QStringLiteral("from bin\n|from bin\n|%1/vorn-probe|%1/vorn-probe-dir|false").arg(bin));
}

void tst_PluginProcess::closeKillsTheChild()
{
    const QString sleeper = script(QStringLiteral("sleeper.sh"), "exec sleep 60\n");
    // The child would sleep for a minute, so a finished wait and CrashExit together show that
    // close() ended it.
    QCOMPARE(text(QStringLiteral("p.start('%1'); p.close(); [p.waitForFinished(), p.exitStatus].join()").arg(sleeper)),
             QStringLiteral("true,CrashExit"));
}

void tst_PluginProcess::unreadOutputIsBounded_data()
{
    QTest::addColumn<QByteArray>("program");
    QTest::addColumn<QString>("handler");
    QTest::addColumn<QString>("ended");
    // The output a script may leave unread, as the log line names it.
    constexpr qint64 kUnreadBound = 268435456;
    // One mebibyte more than the bound: 268435456 + 1048576 = 269484032 bytes. The child that is
    // read as it goes writes more than the bound in total and still ends normally, so it is the
    // unread part that counts.
    const QByteArray pastTheBound = "head -c " + QByteArray::number(kUnreadBound + (1 << 20)) + " /dev/zero";
    // cat does not come to an end on /dev/zero, so this row and the next can finish only by the
    // child being stopped.
    QTest::newRow("output left unread") << QByteArray("exec cat /dev/zero\n") << QString() << QStringLiteral("CrashExit");
    QTest::newRow("errors left unread") << QByteArray("exec cat /dev/zero >&2\n") << QString() << QStringLiteral("CrashExit");
    QTest::newRow("output read as it comes")
        << QByteArray("exec " + pastTheBound + "\n")
        << QStringLiteral("p.readyReadStandardOutput.connect(function (o) { o.readAllStandardOutput(); });")
        << QStringLiteral("NormalExit");
}

// A child whose output the script leaves unread is killed before that
// output takes more than the bound of the host's memory; one whose output
// is read runs to its end.
void tst_PluginProcess::unreadOutputIsBounded()
{
    QFETCH(QByteArray, program);
    QFETCH(QString, handler);
    QFETCH(QString, ended);
    const QString writer = script(QStringLiteral("writer.sh"), program);
    QCOMPARE(text(QStringLiteral("var ended = ''; p.finished.connect(function (o, c, s) { ended = s; });"
                                 "%1 p.start('%2')")
                      .arg(handler, writer)),
             QStringLiteral("true"));
    QTRY_COMPARE_WITH_TIMEOUT(text(QStringLiteral("ended")), ended, 60000);
    // Comparing two truth values covers both cases: the log line has to be there for a stopped
    // child and absent for the one that ran to its end.
    QCOMPARE(m_host.logHas(QStringLiteral("длиннее 268435456 байт: программа остановлена")), ended == QLatin1String("CrashExit"));
}

void tst_PluginProcess::blockingExecuteAndDetached()
{
    const QString marker = m_files.filePath(QStringLiteral("detached.txt"));
    // $# is the number of arguments, so the exit code tells how the command was split: the list
    // gives 2, and the line gives "a b", "c;" and "d", which makes 3. A program that cannot be
    // started gives -2.
    const QString program = script(QStringLiteral("args.sh"), "exit $#\n");
    const QString detached = script(QStringLiteral("detached.sh"), "pwd > \"$1\"\n");
    // One command line is split by QProcess's rules, never by a shell.
    QCOMPARE(text(QStringLiteral("[p.execute('%1', ['a', 'b c']), p.execute('%1 \"a b\" c; d'),"
                                 " p.execute('%2')].join()")
                      .arg(program, m_files.filePath(QStringLiteral("missing")))),
             QStringLiteral("2,3,-2"));
    // The result is the process id of the detached child, hence greater than zero; for the missing
    // program further down it is 0.
    QVERIFY(eval(QStringLiteral("p.startDetached('%1', ['%2'])").arg(detached, marker)).toNumber() > 0);
    // Nobody waits for a detached child, so the file is polled; a file that does not exist yet has
    // size 0.
    QTRY_VERIFY(QFileInfo(marker).size() > 0);
    QFile file(marker);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The child wrote its working directory, which has to be the application's own when the script
    // names none.
    QCOMPARE(QString::fromLocal8Bit(file.readAll()).trimmed(), QCoreApplication::applicationDirPath());
    QCOMPARE(text(QStringLiteral("p.startDetached('%1')").arg(m_files.filePath(QStringLiteral("missing")))), QStringLiteral("0"));
}

VORN_POST_TEST_MAIN(tst_PluginProcess)
#include "tst_pluginprocess.moc"
