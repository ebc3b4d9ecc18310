/*
 * Measures script values with the nesting walk and compares the depths with fixed numbers and with
 * what QtScript's own conversion yields. Most scripts come from data tables and run in a fresh
 * engine for each row. Values too deep to convert are checked only through the walk and the
 * shallow variant, since the conversion and the counting helper here both recurse.
 */
#include <QtTest>
#include <QScriptEngine>

#include "vornvaluenesting.h"

// The nesting walk of script values against what QtScript's conversion to a
// variant makes of them, and its ends: the limit, cycles, host values.
class tst_VornValueNesting : public QObject
{
    Q_OBJECT
private slots:
    void depth_data();
    void depth();
    void agreesWithTheConversion_data();
    void agreesWithTheConversion();
    void endsPastTheLimit();
    void shallowVariantKeepsTheType_data();
    void shallowVariantKeepsTheType();
    void jsonText_data();
    void jsonText();
    void refusalIsARangeError();
};

namespace {

// Arrays nested `levels` deep around a number, built by the script itself.
QString nested(int levels)
{
    // The loop keeps the source short at any depth, so the script parser never meets deep nesting
    // itself; nested(2) yields [[1]].
    return QStringLiteral("(function () { var v = 1; for (var i = 0; i < %1; ++i) v = [v]; return v; })()")
        .arg(levels);
}

// Levels of lists and maps, counted by recursion: only for small values.
int variantDepth(const QVariant& value)
{
    // The deepest element decides, plus one for the container: [[1], 2] gives 1 + max(1, 0) = 2,
    // and an empty list gives 1.
    int below = 0;
    if (value.userType() == QMetaType::QVariantList) {
        for (const QVariant& element : value.toList())
            below = qMax(below, variantDepth(element));
        return below + 1;
    }
    if (value.userType() == QMetaType::QVariantMap) {
        for (const QVariant& element : value.toMap())
            below = qMax(below, variantDepth(element));
        return below + 1;
    }
    return 0;
}

} // namespace

void tst_VornValueNesting::depth_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("depth");

    QTest::newRow("number") << "1" << 0;
    QTest::newRow("text") << "'[[['" << 0;
    QTest::newRow("date") << "new Date(0)" << 0;
    QTest::newRow("empty array") << "[]" << 1;
    QTest::newRow("objects in arrays") << "[{a: [1]}, 2]" << 3;
    QTest::newRow("256 levels") << nested(256) << 256;
    QTest::newRow("257 levels") << nested(257) << 257;
    // The reference back to the array counts as one more level and is not entered again: 1 + 1 =
    // 2.
    QTest::newRow("an array inside itself")
        << "(function () { var a = [1]; a.push(a); return a; })()" << 2;
    // The shared part must count at its deepest place: three arrays lead to the second d, so 3 +
    // 100 = 103. A walk that skipped d after meeting it first, one level down, would answer 101.
    QTest::newRow("a deep part shared")
        << QStringLiteral("(function () { var d = %1; return [d, [[d]]]; })()").arg(nested(100)) << 103;
    // This is the greatest length an array can have, with a single element set, so a walk over
    // every index would take billions of steps. The depth is the array plus [[1]]: 1 + 2 = 3.
    QTest::newRow("a long sparse array")
        << "(function () { var a = []; a.length = 4294967295; a[7] = [[1]]; return a; })()" << 3;
    // Only the array around it counts; the host object adds no level and its properties are not
    // walked.
    QTest::newRow("a host object is one level") << "[scriptObject]" << 1;
    // A function, unlike a host object, counts as a level inside the array: 1 + 1 = 2.
    QTest::newRow("a function's own properties") << "[function () {}]" << 2;
}

void tst_VornValueNesting::depth()
{
    QFETCH(QString, script);
    QFETCH(int, depth);
    QScriptEngine engine;
    // By default the engine does not take ownership, so the test object outlives it.
    engine.globalObject().setProperty(QStringLiteral("scriptObject"), engine.newQObject(this));
    const QScriptValue value = engine.evaluate(script);
    QVERIFY(!engine.hasUncaughtException());
    // Rows state the true depth; the walk stops counting one past the limit, so the expectation is
    // capped at the same value.
    QCOMPARE(VornValueNesting::depth(value), qMin(depth, VornValueNesting::kMaxDepth + 1));
    QCOMPARE(VornValueNesting::withinLimit(value), depth <= VornValueNesting::kMaxDepth);
}

void tst_VornValueNesting::agreesWithTheConversion_data()
{
    QTest::addColumn<QString>("script");
    QTest::newRow("flat") << "[1, 'a', null]";
    QTest::newRow("mixed") << "({a: [{b: {c: []}}], d: [[[[1]]]]})";
    // In this row and the next the cycle closes through a further container, so the walk and the
    // conversion must agree on where a repeated reference ends.
    QTest::newRow("an array inside itself") << "(function () { var a = [1]; a.push([a]); return a; })()";
    QTest::newRow("an object inside itself") << "(function () { var o = {}; o.o = {p: o}; return [o]; })()";
    QTest::newRow("a function") << "({f: function () {}})";
    QTest::newRow("40 levels") << nested(40);
}

void tst_VornValueNesting::agreesWithTheConversion()
{
    QFETCH(QString, script);
    QScriptEngine engine;
    const QScriptValue value = engine.evaluate(script);
    // Both sides are computed, so the rows need no expected depth, but they must stay shallow
    // enough for two recursions.
    QCOMPARE(VornValueNesting::depth(value), variantDepth(value.toVariant()));
}

// A value far deeper than the stack would take is measured up to the limit
// and no further.
void tst_VornValueNesting::endsPastTheLimit()
{
    QScriptEngine engine;
    const QScriptValue value = engine.evaluate(nested(2000000));
    QCOMPARE(VornValueNesting::depth(value), VornValueNesting::kMaxDepth + 1);
    // A limit passed by the caller follows the same rule as the default: 10 + 1 = 11.
    QCOMPARE(VornValueNesting::depth(value, 10), 11);
    QVERIFY(!VornValueNesting::withinLimit(value));
}

void tst_VornValueNesting::shallowVariantKeepsTheType_data()
{
    QTest::addColumn<QString>("script");
    QTest::newRow("text") << "'a'";
    QTest::newRow("number") << "1.5";
    QTest::newRow("date") << "new Date(0)";
    QTest::newRow("host object") << "scriptObject";
    QTest::newRow("variant") << "variant";
    QTest::newRow("array") << "[[1], 2]";
    QTest::newRow("object") << "({a: {b: 1}})";
    QTest::newRow("2000000 levels") << nested(2000000);
}

// The type is the conversion's; parts of arrays and objects are not
// converted at all.
void tst_VornValueNesting::shallowVariantKeepsTheType()
{
    QFETCH(QString, script);
    QScriptEngine engine;
    engine.globalObject().setProperty(QStringLiteral("scriptObject"), engine.newQObject(this));
    // A URL has no script type of its own, so this row shows that a wrapped variant comes back
    // with its own type.
    engine.globalObject().setProperty(QStringLiteral("variant"), engine.newVariant(QVariant(QUrl(QStringLiteral("a:b")))));
    const QScriptValue value = engine.evaluate(script);
    const QVariant shallow = VornValueNesting::shallowVariant(value);
    // The full conversion recurses, so it is asked only for values within the limit. The one
    // deeper row is an array, hence the list type.
    const int convertedType = VornValueNesting::withinLimit(value) ? value.toVariant().userType()
                                                                   : int(QMetaType::QVariantList);
    QCOMPARE(shallow.userType(), convertedType);
    // Depth 1 proves that nothing nested was converted: for [[1], 2] the full conversion would
    // give 2. Other values have no parts to leave out and must equal the conversion.
    if (shallow.userType() == QMetaType::QVariantList || shallow.userType() == QMetaType::QVariantMap)
        QCOMPARE(variantDepth(shallow), 1);
    else
        QCOMPARE(shallow, value.toVariant());
}

void tst_VornValueNesting::jsonText_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("within");
    QTest::newRow("256 levels") << QString(256, QLatin1Char('[')) + QString(256, QLatin1Char(']')) << true;
    QTest::newRow("257 levels") << QString(257, QLatin1Char('[')) + QString(257, QLatin1Char(']')) << false;
    // The 300 braces stand inside a text, so only the array around it counts.
    QTest::newRow("brackets in a text") << QStringLiteral("[\"%1\"]").arg(QString(300, QLatin1Char('{'))) << true;
    // Letters outside ASCII must not disturb the count of the object and the array.
    QTest::newRow("Cyrillic beside brackets") << QStringLiteral("{\"ключ\": [\"значение\"]}") << true;
}

void tst_VornValueNesting::jsonText()
{
    QFETCH(QString, json);
    QFETCH(bool, within);
    QCOMPARE(VornValueNesting::jsonWithinLimit(json), within);
}

void tst_VornValueNesting::refusalIsARangeError()
{
    QScriptEngine engine;
    engine.globalObject().setProperty(
        QStringLiteral("refuse"),
        engine.newFunction([](QScriptContext* context, QScriptEngine*) { return VornValueNesting::throwRefusal(context); }));
    // The catch block's last expression is the value of the whole script, so evaluate returns the
    // error object instead of leaving an uncaught exception.
    const QScriptValue error = engine.evaluate(QStringLiteral("try { refuse(); } catch (e) { e; }"));
    QCOMPARE(error.property(QStringLiteral("name")).toString(), QStringLiteral("RangeError"));
    // The message is compared word for word, its number included, so a new wording or limit in it
    // must be repeated here.
    QCOMPARE(error.property(QStringLiteral("message")).toString(), QStringLiteral("значение вложено глубже 256 уровней"));
}

QTEST_GUILESS_MAIN(tst_VornValueNesting)
#include "tst_vornvaluenesting.moc"
