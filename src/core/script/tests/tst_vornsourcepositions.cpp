#include <QtTest>

#include <QScriptContextInfo>
#include <QScriptEngine>

#include "vornsourcepositions.h"

// Which names a program text gets its positions written into, and that
// the lines written are the engine's own: a native call, unlike a getter,
// learns its caller's line, so the two are compared where both stand.
class tst_VornSourcePositions : public QObject
{
    Q_OBJECT
private slots:
    void replaced_data();
    void replaced();
    void linesAreTheEngines_data();
    void linesAreTheEngines();
    void untouchedTextIsTheSame();
};

namespace {

// The context passed in is that of this native call, so its parent is the script code that made
// the call, and the line is the one being executed there.
QScriptValue lineOfTheCaller(QScriptContext* context, QScriptEngine*)
{
    return QScriptValue(QScriptContextInfo(context->parentContext()).lineNumber());
}

} // namespace

void tst_VornSourcePositions::replaced_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("expanded");
    QTest::newRow("top level") << "var a = __LINE__;" << "var a = 7;";
    QTest::newRow("position") << "x(__POS__)" << "x(\"dir/a.js:7\")";
    QTest::newRow("later line") << "a;\n\nb(__LINE__)" << "a;\n\nb(9)";
    QTest::newRow("operand") << "n = -__LINE__ + __LINE__*2" << "n = -7 + 7*2";
    // The space after the number matters: in "7.toString()" the dot would be read as a decimal
    // point and the text would not parse.
    QTest::newRow("member of the number") << "__LINE__.toString()" << "7 .toString()";
    QTest::newRow("comparison") << "if (__LINE__ == 7) f()" << "if (7 == 7) f()";
    QTest::newRow("conditional") << "c ? __LINE__ : __POS__" << "c ? 7 : \"dir/a.js:7\"";
    QTest::newRow("case") << "switch (n) { case __LINE__: break; }" << "switch (n) { case 7: break; }";
    // A slash after an operand divides. Taken as the start of a regular expression, "/ 2 /" would
    // swallow the operand and the name would be read as its flags.
    QTest::newRow("after a division") << "a = b / 2 / __LINE__" << "a = b / 2 / 7";
    // Neither the escaped slash nor the one inside the brackets ends the expression, so the name
    // after it is still reached.
    QTest::newRow("after a regular expression") << "f(/x\\/y[/]/g, __LINE__)" << "f(/x\\/y[/]/g, 7)";
    QTest::newRow("after a postfix increment") << "i++ / 2 + __LINE__" << "i++ / 2 + 7";
    QTest::newRow("in a string") << "s = '__LINE__' + \"__POS__\"" << "s = '__LINE__' + \"__POS__\"";
    QTest::newRow("in comments") << "// __LINE__\n/* __POS__ */ x" << "// __LINE__\n/* __POS__ */ x";
    QTest::newRow("in a regular expression") << "r = /__LINE__/.test(s)" << "r = /__LINE__/.test(s)";
    // A word stands before the slash here too, but "return" is no operand, so an expression starts
    // and the name in it stays.
    QTest::newRow("regular expression after return") << "return /__LINE__/" << "return /__LINE__/";
    QTest::newRow("member names") << "o.__LINE__ = o.__POS__" << "o.__LINE__ = o.__POS__";
    QTest::newRow("keys") << "o = {__LINE__: 1, __POS__: 2}" << "o = {__LINE__: 1, __POS__: 2}";
    QTest::newRow("label") << "__LINE__: for (;;) break __LINE__;" << "__LINE__: for (;;) break __LINE__;";
    QTest::newRow("declaration") << "var __LINE__; function __POS__() {}" << "var __LINE__; function __POS__() {}";
    // A number cannot be assigned to or incremented, so a name used as a target stays, whether the
    // operator stands before or after it.
    QTest::newRow("assignments") << "__LINE__ = 1; __POS__ += 'x'; __LINE__++; --__POS__"
                                 << "__LINE__ = 1; __POS__ += 'x'; __LINE__++; --__POS__";
    QTest::newRow("longer names") << "my__LINE__ + __LINE__x + $__POS__" << "my__LINE__ + __LINE__x + $__POS__";
    QTest::newRow("unterminated string ends at its line") << "s = 'a\nb = __LINE__" << "s = 'a\nb = 8";
}

void tst_VornSourcePositions::replaced()
{
    QFETCH(QString, program);
    QTEST(VornSourcePositions::expand(program, QStringLiteral("dir/a.js"), 7), "expanded");
}

void tst_VornSourcePositions::linesAreTheEngines_data()
{
    QTest::addColumn<QString>("lineEnd");
    QTest::newRow("LF") << "\n";
    QTest::newRow("CR LF") << "\r\n";
    QTest::newRow("CR") << "\r";
    // This pair has to count as one break: the check for "4,4" below would meet a 5 if it counted
    // as two.
    QTest::newRow("LF CR") << "\n\r";
    QTest::newRow("line separator") << QString(QChar(0x2028));
}

void tst_VornSourcePositions::linesAreTheEngines()
{
    QFETCH(QString, lineEnd);
    // The names stand where counting is easiest to lose: in a function called from a later line,
    // after a comment over two lines, after a string continued over a line end, and in a nested
    // function.
    const QStringList lines {
        "var seen = [];",
        "function here() { seen.push([__LINE__, lineHere()].join()); }",
        "here();",
        "/* a comment",
        "   over lines */ seen.push([__LINE__, lineHere()].join());",
        "var s = 'a string \\",
        "going on'; function inner() {",
        "  return [__LINE__, lineHere()].join();",
        "}",
        "seen.push(inner());",
        "seen.push([__POS__, 'a.js:' + lineHere()].join());",
        "seen;",
    };
    QScriptEngine engine;
    engine.globalObject().setProperty(QStringLiteral("lineHere"), engine.newFunction(lineOfTheCaller));
    const QString program = lines.join(lineEnd);
    // Both calls need the same file name and first line, 3, or the numbers would differ by a
    // constant.
    const QScriptValue seen = engine.evaluate(VornSourcePositions::expand(program, QStringLiteral("a.js"), 3),
                                              QStringLiteral("a.js"), 3);
    QVERIFY2(!engine.hasUncaughtException(), qPrintable(seen.toString()));
    QCOMPARE(seen.property(QStringLiteral("length")).toInt32(), 4);
    for (quint32 i = 0; i < 4; ++i) {
        const QStringList pair = seen.property(i).toString().split(QLatin1Char(','));
        QCOMPARE(pair.value(0), pair.value(1));
    }
    // Equal pairs could still both be off, so one is fixed: here() calls from the second line, 3 +
    // 1 = 4.
    QCOMPARE(seen.property(0).toString(), QStringLiteral("4,4"));
}

void tst_VornSourcePositions::untouchedTextIsTheSame()
{
    const QString program = QStringLiteral("var a = 1;\n");
    // These are pointers, so the check passes when the result shares the program's buffer and
    // fails for an equal copy.
    QCOMPARE(VornSourcePositions::expand(program, QStringLiteral("a.js"), 1).constData(), program.constData());
}

QTEST_GUILESS_MAIN(tst_VornSourcePositions)
#include "tst_vornsourcepositions.moc"
