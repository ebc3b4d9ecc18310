/*
 * Checks the path of an example from page to verdict, on texts alone and without starting a host.
 * Small pages go through the reader, whose shown results are compared by kind, line and text; the
 * script writer then turns lines into probes that log what they gave. Log output written out by
 * hand is parsed back into probes, texts and errors for each sender, and the verdict compares
 * these with what the example shows. Most tests take their rows from the _data function of the
 * same name.
 */
#include <QtTest>

#include "vorndocexamplereader.h"
#include "vorndocexamplescript.h"
#include "vorndocexampleverdict.h"
#include "vorndochostoutput.h"

// Lets QtTest carry the enum in a data column.
Q_DECLARE_METATYPE(VornDocShown::Kind)

// The results an example's comments show, the probes that report what its
// lines give, the host's output read back, and the verdict on both.
class tst_VornDocExampleReader : public QObject
{
    Q_OBJECT
private slots:
    void readsEachForm_data();
    void readsEachForm();
    void refusesWhatShowsNoResult_data();
    void refusesWhatShowsNoResult();
    void readsOnlyTheExampleSection();
    void probesKeepTheLine_data();
    void probesKeepTheLine();
    void substitutesWhatThisMachineHas();
    void readsTheHostOutput();
    void judgesEachResult_data();
    void judgesEachResult();
};

namespace {

QByteArray pageOf(const QByteArray& block)
{
    return "# `X`\n\nAbout.\n\n## Example\n\n```js\n" + block + "\n```\n";
}

// Gives a default example when the reader returns none, so a refused block can be passed in for
// its errors alone.
VornDocExample exampleOf(const QByteArray& block, QStringList& errors)
{
    const QList<VornDocExample> examples = VornDocExampleReader::read(QStringLiteral("docs/x.md"), pageOf(block), errors);
    return examples.value(0);
}

}  // namespace

// The bytes \xe2\x86\x92 are the arrow U+2192 in UTF-8, as a page file holds it. The request
// column stays empty for rows that are not requests.
void tst_VornDocExampleReader::readsEachForm_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<VornDocShown::Kind>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("request");

    using Kind = VornDocShown::Kind;
    QTest::newRow("value") << QByteArray("var a = 6 * 7;   // \xe2\x86\x92 42") << Kind::Value << "42" << QString();
    // Only the first marker after the code counts; a later // belongs to the value.
    QTest::newRow("value with text") << QByteArray("a.toHex();  // \xe2\x86\x92 01 03 // x") << Kind::Value << "01 03 // x"
                                     << QString();
    // The // inside the string literal must not be taken for the start of the comment.
    QTest::newRow("code holds //") << QByteArray("var u = 'http://h/';  // \xe2\x86\x92 http://h/") << Kind::Value
                                   << "http://h/" << QString();
    QTest::newRow("throws") << QByteArray("f();  // throws: TypeError: no") << Kind::Throws << "TypeError: no" << QString();
    QTest::newRow("log beside code") << QByteArray("post.log('i', 'x');  // log: x") << Kind::Log << "x" << QString();
    QTest::newRow("log alone") << QByteArray("// log: tick") << Kind::Log << "tick" << QString();
    // Two spaces stand before the bar because the body between them is empty.
    QTest::newRow("GET") << QByteArray("// GET /sample/?a=1 \xe2\x86\x92 200 {\"a\":\"1\"}") << Kind::Request << "{\"a\":\"1\"}"
                         << "GET /sample/?a=1  | 200";
    // A status with no text after it is a complete result, unlike an empty value, which is refused
    // below.
    QTest::newRow("status only") << QByteArray("// GET /sample/none \xe2\x86\x92 404") << Kind::Request << ""
                                 << "GET /sample/none  | 404";
    QTest::newRow("POST with body") << QByteArray("// POST /sample/form a=1&b=2 \xe2\x86\x92 200 ok") << Kind::Request
                                    << "ok" << "POST /sample/form a=1&b=2 | 200";
}

void tst_VornDocExampleReader::readsEachForm()
{
    QFETCH(QByteArray, line);
    QFETCH(VornDocShown::Kind, kind);
    QFETCH(QString, text);
    QFETCH(QString, request);
    QStringList errors;
    const VornDocExample example = exampleOf("var before = 1;\n" + line, errors);
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
    // Has to hold before first() is called, which needs a list that is not empty.
    QCOMPARE(example.shown.size(), 1);
    const VornDocShown& shown = example.shown.first();
    QCOMPARE(shown.kind, kind);
    QCOMPARE(shown.line, 2);
    QCOMPARE(shown.text, text);
    if (!request.isEmpty())
        QCOMPARE(QStringLiteral("%1 %2 %3 | %4").arg(shown.method, shown.target, shown.body).arg(shown.status), request);
    QCOMPARE(example.answersRequests(), kind == VornDocShown::Kind::Request);
    QCOMPARE(VornDocExampleReader::where(example, 2), QStringLiteral("docs/x.md:9"));
}

// Each error is given only by its beginning, with the page line it must name.
void tst_VornDocExampleReader::refusesWhatShowsNoResult_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<QString>("error");

    // Prose in a comment is no result; the error names the block's first line.
    QTest::newRow("nothing shown") << QByteArray("var a = 1;\n// the value is 1") << "docs/x.md:8: the example shows no result";
    QTest::newRow("request without status") << QByteArray("// GET /sample/") << "docs/x.md:8: a request shows";
    // The target / names no post, so the request is refused although it has a status.
    QTest::newRow("request without post") << QByteArray("// GET / \xe2\x86\x92 200") << "docs/x.md:8: a request shows";
    QTest::newRow("empty value") << QByteArray("a;  // \xe2\x86\x92 ") << "docs/x.md:8: the result shown is empty";
    QTest::newRow("value of no statement") << QByteArray("var a = 1;\n// \xe2\x86\x92 1")
                                           << "docs/x.md:9: a value or an error is shown beside the statement";
}

void tst_VornDocExampleReader::refusesWhatShowsNoResult()
{
    QFETCH(QByteArray, block);
    QFETCH(QString, error);
    QStringList errors;
    exampleOf(block, errors);
    // Exactly one error is wanted, so a block must not be reported twice for the same cause.
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().startsWith(error), qPrintable(errors.first()));
}

void tst_VornDocExampleReader::readsOnlyTheExampleSection()
{
    const QByteArray page = "# `X`\n\n```js\nvar a; // \xe2\x86\x92 1\n```\n\n## Example\n\n```js\nb; // \xe2\x86\x92 2\n```\n\n"
                            "## Other\n\n```js\nc; // \xe2\x86\x92 3\n```\n";
    QStringList errors;
    const QList<VornDocExample> examples = VornDocExampleReader::read(QStringLiteral("p.md"), page, errors);
    QCOMPARE(examples.size(), 1);
    QCOMPARE(examples.first().lines, QStringList{QStringLiteral("b; // \u2192 2")});
    QCOMPARE(examples.first().pageLine, 10);
}

// The number in a probe is the line's place in the example, which ties the logged result to the
// result shown there.
void tst_VornDocExampleReader::probesKeepTheLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("probed");

    // A declaration stays a statement of its own, so that later lines can still use the variable;
    // the probe reads it afterwards.
    QTest::newRow("declaration") << QByteArray("  var a = f(1);  // \xe2\x86\x92 2")
                                 << "  var a = f(1); post.log('i', 'docexample 1 value ' + JSON.stringify(String(a)));";
    // The semicolon has to be added, or the probe's call would run into the declaration and break
    // the script.
    QTest::newRow("declaration without ;") << QByteArray("var a = 1  // \xe2\x86\x92 1")
                                           << "var a = 1; post.log('i', 'docexample 1 value ' + JSON.stringify(String(a)));";
    // The expression moves into the probe without its semicolon, so it is evaluated once and not a
    // second time for the log.
    QTest::newRow("expression") << QByteArray("a.b(2);  // \xe2\x86\x92 3")
                                << "post.log('i', 'docexample 1 value ' + JSON.stringify(String((a.b(2)))));";
    // Both outcomes are logged, so a line that wrongly succeeds can be told from one that never
    // ran.
    QTest::newRow("throws") << QByteArray("    f();  // throws: Error: x")
                            << "    try { f(); post.log('i', 'docexample 1 returned'); } catch (docexampleError) { "
                               "post.log('i', 'docexample 1 threw ' + JSON.stringify(String(docexampleError))); }";
    // A log result needs no probe, as the line writes the text itself.
    QTest::newRow("log") << QByteArray("post.log('i', 'x');  // log: x") << "post.log('i', 'x');  // log: x";
}

void tst_VornDocExampleReader::probesKeepTheLine()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, probed);
    QStringList errors;
    const VornDocExample example = exampleOf(line + "\nnext();  // log: n", errors);
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
    // The following line must still be at index 1: a probe takes up one line, so line numbers in
    // the host's log agree with the example's.
    const QStringList lines = VornDocExampleScript::probed(example, {}).split(QLatin1Char('\n'));
    QCOMPARE(lines.value(0), probed);
    QCOMPARE(lines.value(1), QStringLiteral("next();  // log: n"));
}

void tst_VornDocExampleReader::substitutesWhatThisMachineHas()
{
    QStringList errors;
    const VornDocExample example = exampleOf("port.portName = '/dev/ttyUSB0';\nport.open();  // \xe2\x86\x92 true", errors);
    const QString script = VornDocExampleScript::probed(example, {{QStringLiteral("/dev/ttyUSB0"), QStringLiteral("/dev/pts/7")}});
    QVERIFY(script.startsWith(QStringLiteral("port.portName = '/dev/pts/7';\n")));
}

// The output mixes two probes of one line, a quoted error text, a message without a sender, a
// separator line, a plain log line, a script error over two lines and a second sender.
void tst_VornDocExampleReader::readsTheHostOutput()
{
    const QString output = QStringLiteral(
        "2026-12-19-18:46:09.796 +1 init.js:2 () ex: docexample 2 value \"42\"\n"
        "2026-12-19-18:46:09.796 +1 init.js:2 () ex: docexample 2 value \"43\"\n"
        "2026-12-19-18:46:09.796 +1 init.js:3 f() ex: docexample 3 threw \"TypeError: \\\"a\\\"\"\n"
        "2026-12-19-18:46:09.796 +1 init.js:4 () ex: docexample 4 returned\n"
        "2026-12-19-18:46:09.796 vornsqlsyncstatement.cpp:125 ~~~~ fail \t 2 StatementError\n"
        "2026-12-19-18:46:09.796 +1 init.js:5 () ex: tick\n"
        "----------------------------------------------\n"
        "2026-12-19-18:46:09.796 -1 vornposterrorreport.cpp:60 hasUncaughtException() ex: ошибка при выполнении скрипта ./init.js:6\n"
        "\tTypeError: no\n"
        "2026-12-19-18:46:09.796 +1 vornpostlifecycle.cpp:223 operator()() other: up\n");
    const VornDocHostOutput parsed = VornDocHostOutput::parse(output);
    const VornDocHostOutput::Sender ex = parsed.sender(QStringLiteral("ex"));
    QCOMPARE(ex.probes.value(2).text, QStringLiteral("42"));
    QCOMPARE(ex.probes.value(3).kind, VornDocHostOutput::Probe::Kind::Threw);
    // The quotes inside the text come back unescaped from the JSON form the probe wrote.
    QCOMPARE(ex.probes.value(3).text, QStringLiteral("TypeError: \"a\""));
    QCOMPARE(ex.probes.value(4).kind, VornDocHostOutput::Probe::Kind::Returned);
    // Probes, script errors and the message without a sender stay out of the post's own texts.
    QCOMPARE(ex.texts, QStringList{QStringLiteral("tick")});
    // The indented line below belongs to the error and is kept with its line break and tab.
    QCOMPARE(ex.errors, QStringList{QStringLiteral("ошибка при выполнении скрипта ./init.js:6\n\tTypeError: no")});
    QCOMPARE(parsed.sender(QStringLiteral("other")).texts, QStringList{QStringLiteral("up")});
}

// The state travels as an int, so this enum needs no metatype declaration.
void tst_VornDocExampleReader::judgesEachResult_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("output");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("got");

    using State = VornDocExampleVerdict::State;
    const QByteArray value = "a;  // \xe2\x86\x92 42";
    QTest::newRow("value met") << value << "docexample 1 value \"42\"" << int(State::Met) << "\"42\"";
    QTest::newRow("value differs") << value << "docexample 1 value \"41\"" << int(State::Differs) << "\"41\"";
    QTest::newRow("value threw") << value << "docexample 1 threw \"Error: e\"" << int(State::Differs) << "throws \"Error: e\"";
    // Output without a probe for the line leaves the result pending, since the line may still run.
    QTest::newRow("value to come") << value << "other" << int(State::Pending) << "nothing: the line did not run";
    const QByteArray error = "f();  // throws: Error: e";
    QTest::newRow("error met") << error << "docexample 1 threw \"Error: e\"" << int(State::Met) << "throws \"Error: e\"";
    QTest::newRow("no error") << error << "docexample 1 returned" << int(State::Differs) << "no error";
    const QByteArray log = "// log: tick";
    QTest::newRow("log met") << log << "tick" << int(State::Met) << "\"tick\"";
    // While a log line is awaited, the last text the post wrote is named to help find the cause.
    QTest::newRow("log to come") << log << "tack" << int(State::Pending) << "no such line; the post's last: tack";
}

void tst_VornDocExampleReader::judgesEachResult()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, output);
    QFETCH(int, state);
    QFETCH(QString, got);
    QStringList errors;
    const VornDocExample example = exampleOf(line, errors);
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
    // The prefix makes each output a log line of the sender ex, in the form the parser reads.
    const VornDocHostOutput parsed =
        VornDocHostOutput::parse(QStringLiteral("2026-12-19-18:46:09.796 +1 init.js:1 () ex: ") + output);
    const VornDocExampleVerdict verdict(example, parsed.sender(QStringLiteral("ex")), {});
    const VornDocExampleVerdict::Result result = verdict.judge(example.shown.first());
    QCOMPARE(int(result.state), state);
    QCOMPARE(result.got, got);
    // A result that differs is settled as well; only a pending one keeps the verdict open.
    QCOMPARE(verdict.settled(), result.state != VornDocExampleVerdict::State::Pending);
    // A pending result counts as a failure too, so waiting in vain is reported.
    QCOMPARE(verdict.failures().isEmpty(), result.state == VornDocExampleVerdict::State::Met);
}

// The tests run without an application object.
QTEST_APPLESS_MAIN(tst_VornDocExampleReader)
#include "tst_vorndocexamplereader.moc"
