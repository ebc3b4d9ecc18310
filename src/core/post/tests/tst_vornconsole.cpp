/*
 * Checks the console by evaluating scripts in a post's engine and comparing either the returned
 * value or the lines that reach the log. Each test starts its own server and a post named "p", and
 * that name is then the source shown in log lines. File names and line numbers are part of many
 * expectations, so the file name passed to the engine and the leading newlines in the scripts
 * matter.
 */
#include <QtTest>

#include "posthost.h"
#include "vornconsole.h"
#include "vornlog.h"

// The console object and the console globals of a post's engine, as
// scripts evaluated in the post see them.
class tst_VornConsole : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void consoleText_data();
    void consoleText();
    void logWritesAtTheScriptsPosition();
    void logWithoutArgumentsWritesItsHead();
    void renderingAnExceptionDoesNotLeak();
    void checks_data();
    void checks();
    void qAssertThrowsAssertionError();
    void positionGlobals_data();
    void positionGlobals();
    void positionsInAHandler();
    void secondConsoleKeepsTheFirst();
    void nothingOutsideScripts();

private:
    QScriptValue run(const QString& code, const QString& file = QStringLiteral("c.js"))
    {
        return m_post->scriptEngine()->evaluate(code, file);
    }

    PostHost m_host;
    VornPost* m_post = nullptr;
};

void tst_VornConsole::init()
{
    // Set before the server starts, so that it already holds for the lines of the start.
    setLogThreshold(2);
    QVERIFY(m_host.startServer());
    m_post = m_host.startPost(QStringLiteral("p"));
}

void tst_VornConsole::cleanup()
{
    m_host.stop();
}

void tst_VornConsole::consoleText_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("text");
    QTest::newRow("no arguments") << "console._log()" << "";
    // Arguments are joined by a newline. These two values stand alone, while the others below
    // carry their type in front.
    QTest::newRow("undefined and null") << "console._log(undefined, null)" << "undefined\nnull";
    QTest::newRow("text") << "console._log('a')" << "QString: a";
    QTest::newRow("number") << "console._log(5)" << "double: 5";
    QTest::newRow("function source") << "console._log(function f() { return 1; })"
                                     << "function: function f() { return 1; }";
    // Functions among an object's members are left out by _log, but _trace in the next row lists
    // them.
    QTest::newRow("functions left out at level 1") << "console._log({a: 1, m: function () {}})"
                                                   << "QVariantMap: {\n  \"a\": 1\n}";
    QTest::newRow("functions listed at level 2") << "console._trace({m: function () {}})"
                                                 << "QVariantMap: {\n  \"function m()\": 0\n}";
    // A nested object has its type written inside the quoted key, after the member's name.
    QTest::newRow("nested objects carry their type") << "console._log({o: {b: 'x'}})"
                                                     << "QVariantMap: {\n  \"o: QVariantMap\": {\n    \"b\": \"x\"\n  }\n}";
    // Only the length part is looked for, and the comparison itself gives the expected "true".
    QTest::newRow("byte array") << "console._log(new ByteArray('ab')).indexOf(' length=2') > 0" << "true";
}

void tst_VornConsole::consoleText()
{
    QFETCH(QString, call);
    QFETCH(QString, text);
    QCOMPARE(run(call).toString(), text);
}

void tst_VornConsole::logWritesAtTheScriptsPosition()
{
    QVERIFY(run(QStringLiteral("\nconsole.log('x') === console")).toBool());
    QVERIFY2(m_host.logHas(QStringLiteral(" +0 c.js:2")), qPrintable(m_host.logSince()));
    // A log line ends with source, colon and text, so "p" is the post and the text starts with the
    // head naming the call, followed by the rendered arguments.
    QVERIFY(m_host.logHas(QStringLiteral("p: console.log()\nQString: x")));
    // The object holds itself. Its second appearance must come out as a marker, or the rendering
    // would go on without end.
    run(QStringLiteral("var o = {n: 1}; o.self = o; console.trace(o)"));
    QVERIFY2(m_host.logHas(QStringLiteral("|recursion object QVariantMap|")), qPrintable(m_host.logSince()));
}

void tst_VornConsole::logWithoutArgumentsWritesItsHead()
{
    // With nothing to render, the call still has to leave a line that names it.
    run(QStringLiteral("console.log()"));
    QVERIFY(m_host.logHas(QStringLiteral("p: console.log()\n")));
}

void tst_VornConsole::renderingAnExceptionDoesNotLeak()
{
    // The property is enumerable, so rendering the object runs the getter, which throws. The
    // error's text must end up in the rendering while the script runs on to append "|after".
    const QScriptValue result = run(QStringLiteral(
        "var bad = {}; Object.defineProperty(bad, 'x', {enumerable: true, get: function () { throw new Error('inner'); }});\n"
        "console._log(bad) + '|after'"));
    QVERIFY2(result.toString().endsWith(QLatin1String("|after")), qPrintable(result.toString()));
    QVERIFY(result.toString().contains(QLatin1String("inner")));
    // An exception left pending in the engine would be taken for a failure of the script that
    // merely logged the object.
    QVERIFY(!m_post->scriptEngine()->hasUncaughtException());
}

void tst_VornConsole::checks_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("result");
    QTest::newRow("isBA of a byte array") << "console.isBA(new ByteArray('a'))" << "true";
    // One argument that is no byte array makes the whole answer false.
    QTest::newRow("isBA of a text") << "console.isBA(new ByteArray('a'), 'a')" << "false";
    QTest::newRow("isBA without arguments") << "console.isBA()" << "false";
    QTest::newRow("isVA of a host object") << "console.isVA(post)" << "true";
    QTest::newRow("isVA of a date") << "console.isVA(new Date())" << "false";
    QTest::newRow("isVA without arguments") << "console.isVA()" << "false";
    // 10 is the QMetaType number of QString; nameToType below goes the opposite way.
    QTest::newRow("typeToName") << "console.typeToName(10)" << "QString";
    // A number without a registered type gives an empty name instead of an exception.
    QTest::newRow("typeToName of no type") << "console.typeToName(100000)" << "";
    QTest::newRow("nameToType") << "console.nameToType('QString')" << "10";
    // The script catches the error and yields its message, so a call that does not throw shows up
    // as "none".
    QTest::newRow("typeToName of a text throws")
        << "try { console.typeToName('x'); 'none' } catch (e) { e.message }" << "ожидается число";
    QTest::newRow("nameToType of a number throws")
        << "try { console.nameToType(5); 'none' } catch (e) { e.message }" << "ожидается строка";
    // The name in the quotes is the object name given to the post in init.
    QTest::newRow("type") << "console.type(post)" << "Post('p')";
    QTest::newRow("fromVariant without argument") << "typeof console.fromVariant()" << "undefined";
    QTest::newRow("global object prints as globalThis") << "String(globalThis)" << "globalThis";
    QTest::newRow("console prints as Console") << "String(console)" << "Console";
    QTest::newRow("root") << "__ROOT__ === globalThis" << "true";
    QTest::newRow("qAssert passes its condition") << "qAssert(true, 'text')" << "true";
    // Outside strict mode, writing to a read-only property is ignored without an error, so the
    // function is still there afterwards.
    QTest::newRow("console functions are fixed") << "console.log = 1; typeof console.log" << "function";
}

void tst_VornConsole::checks()
{
    QFETCH(QString, expression);
    QFETCH(QString, result);
    QCOMPARE(run(expression).toString(), result);
}

void tst_VornConsole::qAssertThrowsAssertionError()
{
    const QScriptValue error = run(QStringLiteral("\n\ntry { qAssert(0, 'a', 5); 'none' } catch (e) { e }"), QStringLiteral("q.js"));
    QCOMPARE(error.property(QStringLiteral("name")).toString(), QStringLiteral("AssertionError"));
    QCOMPARE(error.property(QStringLiteral("message")).toString(), QStringLiteral("q.js:3: Assertion failed: a 5"));
}

void tst_VornConsole::positionGlobals_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("result");
    QTest::newRow("file") << "\n__FILE__" << "pos.js";
    QTest::newRow("line is a number") << "typeof __LINE__" << "number";
    // Position 0 means that the text begins with the file name and a colon.
    QTest::newRow("position names the file") << "__POS__.indexOf('pos.js:')" << "0";
    QTest::newRow("position_stack") << "console.position_stack()" << "pos.js:1";
    QTest::newRow("line function") << "\nconsole.line()" << "2";
    QTest::newRow("file_line function") << "console.file_line()" << "pos.js:1";
    QTest::newRow("script id is a number") << "typeof __JSID__ == 'number' && __JSID__ > 0" << "true";
    QTest::newRow("line of a call") << "function f() {\n  return console.line();\n}\nf()" << "2";
    // The assignment is ignored, so the global still gives the position's file.
    QTest::newRow("fixed") << "__FILE__ = 'x'; __FILE__" << "pos.js";
}

void tst_VornConsole::positionGlobals()
{
    QFETCH(QString, expression);
    QFETCH(QString, result);
    QCOMPARE(run(expression, QStringLiteral("pos.js")).toString(), result);
}

// A handler's file as the post loads it: the line that is executing, at the
// top level and inside a function called from another line.
void tst_VornConsole::positionsInAHandler()
{
    VornPost* post = m_host.startPost(QStringLiteral("lines"),
                                      "var file = __FILE__, top = __LINE__;\n"
                                      "function where() {\n"
                                      "  return [__LINE__, __POS__].join();\n"
                                      "}\n"
                                      "var inside = where();\n"
                                      "var pos = __POS__;\n");
    const QScriptValue seen = post->scriptEngine()->evaluate(QStringLiteral("[file, top, inside, pos].join('|')"));
    // The full path depends on the temporary folder, so it is taken from the answer, checked by
    // its ending and then put into the expected text.
    const QString file = seen.toString().section(QLatin1Char('|'), 0, 0);
    QVERIFY(file.endsWith(QLatin1String("init.js")));
    QCOMPARE(seen.toString(), QStringLiteral("%1|1|3,%1:3|%1:6").arg(file));
}

void tst_VornConsole::secondConsoleKeepsTheFirst()
{
    QObject* first = run(QStringLiteral("console")).toQObject();
    // Made on the engine that already has a console. The global must go on naming the first one,
    // and rendering must still work afterwards.
    auto* second = new VornConsole(m_post->scriptEngine());
    QCOMPARE(run(QStringLiteral("console")).toQObject(), first);
    QVERIFY(first != second);
    QCOMPARE(run(QStringLiteral("console._log('a')")).toString(), QStringLiteral("QString: a"));
}

void tst_VornConsole::nothingOutsideScripts()
{
    QScriptEngine plain;
    new VornConsole(&plain);
    // In an engine that belongs to no post the console object is there, as the next check shows,
    // but rendering gives an empty text.
    QCOMPARE(plain.evaluate(QStringLiteral("console._log('a')")).toString(), QString());
    QCOMPARE(plain.evaluate(QStringLiteral("typeof console.log")).toString(), QStringLiteral("function"));
}

VORN_POST_TEST_MAIN(tst_VornConsole)
#include "tst_vornconsole.moc"
