/*
 * Checks a guard that stops scripts from passing too deeply nested values to a host object's
 * methods. init() wraps a Receiver, guards the wrapper and publishes it as r, next to one value
 * far too deep and one just inside the limit. Scripts then call r, and the receiver's counter
 * shows whether a call got through. The remaining tests make sure that ordinary calls, overloads
 * and signals work as they did without the guard.
 */
#include <QtTest>
#include <QScriptEngine>

#include "vornnestingguard.h"
#include "vornvaluenesting.h"

namespace {

// Counts what reached it.
class Receiver : public QObject
{
    Q_OBJECT
public:
    int calls = 0;
    QVariant last;

    Q_INVOKABLE int store(const QString& key, const QVariant& data)
    {
        Q_UNUSED(key)
        last = data;
        // The running count is also the return value, so a script's result shows how many calls
        // have arrived.
        return ++calls;
    }
    // The size is multiplied by 0 merely to use the parameter; the result is the count.
    Q_INVOKABLE int storeList(const QVariantList& list) { return ++calls + list.size() * 0; }
    Q_INVOKABLE int pick(int number) { return number + 1; }
    Q_INVOKABLE int pick(const QVariantMap& map) { return map.size(); }
    // Takes the script value as it is, so nothing is converted and depth does not matter.
    Q_INVOKABLE bool keep(const QScriptValue& value) { return ++calls > 0 && value.isObject(); }

signals:
    void changed(const QVariant& value);
};

QString nested(int levels)
{
    // Returns script source, not a value: nested(2) yields code that builds [[1]]. The loop wraps
    // from the inside out, so even huge depths are built without recursion.
    return QStringLiteral("(function () { var v = 1; for (var i = 0; i < %1; ++i) v = [v]; return v; })()")
        .arg(levels);
}

} // namespace

// The guard in front of a host object's methods that take variants.
class tst_VornNestingGuard : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void deepArgumentsAreRefused_data();
    void deepArgumentsAreRefused();
    void valuesWithinTheLimitPass();
    void overloadsStillResolve();
    void signalsKeepTheirConnections();

private:
    QScriptValue run(const QString& script);

    QScopedPointer<QScriptEngine> m_engine;
    QScopedPointer<Receiver> m_receiver;
};

void tst_VornNestingGuard::init()
{
    m_engine.reset(new QScriptEngine);
    m_receiver.reset(new Receiver);
    QScriptValue wrapper = m_engine->newQObject(m_receiver.data());
    // Guarding comes before the wrapper is published, so scripts meet the guarded methods from the
    // start.
    VornNestingGuard::guardMethods(m_engine.data(), wrapper);
    m_engine->globalObject().setProperty(QStringLiteral("r"), wrapper);
    // A conversion that recursed once per level would run out of stack at two million levels. The
    // other value stays one level below the limit.
    run(QStringLiteral("var deep = %1, fine = %2;").arg(nested(2000000), nested(VornValueNesting::kMaxDepth - 1)));
}

QScriptValue tst_VornNestingGuard::run(const QString& script)
{
    return m_engine->evaluate(script);
}

void tst_VornNestingGuard::deepArgumentsAreRefused_data()
{
    QTest::addColumn<QString>("call");
    QTest::newRow("variant") << "r.store('k', deep)";
    // The depth sits below an object and an array, so checking just the outermost value would miss
    // it.
    QTest::newRow("inside an object") << "r.store('k', {a: 1, b: [deep]})";
    QTest::newRow("variant list") << "r.storeList([deep])";
    // Taken off its object, the function must still carry the guard.
    QTest::newRow("called on its own") << "var f = r.store; f('k', deep)";
}

void tst_VornNestingGuard::deepArgumentsAreRefused()
{
    QFETCH(QString, call);
    // Without an error the result is the text 'called', which has no matching name property, so
    // the comparisons below fail.
    const QScriptValue error = run(QStringLiteral("try { %1; 'called'; } catch (e) { e; }").arg(call));
    QCOMPARE(error.property(QStringLiteral("name")).toString(), QStringLiteral("RangeError"));
    QCOMPARE(error.property(QStringLiteral("message")).toString(), VornValueNesting::refusalText());
    // The refusal must come before the method runs, not after it has stored something.
    QCOMPARE(m_receiver->calls, 0);
}

void tst_VornNestingGuard::valuesWithinTheLimitPass()
{
    QCOMPARE(run(QStringLiteral("r.store('k', fine)")).toInt32(), 1);
    // The value must arrive converted, as a list, not as a wrapped script value.
    QCOMPARE(m_receiver->last.userType(), int(QMetaType::QVariantList));
    QCOMPARE(run(QStringLiteral("r.store('k', 'text')")).toInt32(), 2);
    QCOMPARE(m_receiver->last.toString(), QStringLiteral("text"));
    // A method that takes the script value itself converts nothing.
    QVERIFY(run(QStringLiteral("r.keep(deep)")).toBool());
    // The guarded function still goes by the method's own name.
    QCOMPARE(run(QStringLiteral("r.store.name")).toString(), QStringLiteral("store"));
}

void tst_VornNestingGuard::overloadsStillResolve()
{
    // Both overloads share one script name. 7 has to reach the int version, giving 8, while a map
    // holding the deep value is refused.
    QCOMPARE(run(QStringLiteral("r.pick(7)")).toInt32(), 8);
    QCOMPARE(run(QStringLiteral("try { r.pick({a: deep}); } catch (e) { e.name; }")).toString(),
             QStringLiteral("RangeError"));
}

void tst_VornNestingGuard::signalsKeepTheirConnections()
{
    // A signal is also a property of the wrapper; replacing it with a guarded function would lose
    // its connect().
    run(QStringLiteral("var seen = 0; r.changed.connect(function (v) { seen = v; });"));
    emit m_receiver->changed(5);
    QCOMPARE(run(QStringLiteral("seen")).toInt32(), 5);
}

QTEST_GUILESS_MAIN(tst_VornNestingGuard)
#include "tst_vornnestingguard.moc"
