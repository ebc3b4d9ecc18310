/*
 * Checks which script error each refusal of an argument raises. A native function, refuse(), is
 * put into an engine so that scripts can ask for a refusal by reason and, optionally, a fixed
 * error kind. The calling script catches the error and hands it back as text for comparison. Two
 * further tests compare the "missing" kind with the engine's own and make refusals with no engine
 * at all.
 */
#include <QtTest>
#include <QScriptEngine>

#include "vornargumentrefusal.h"

namespace {

// A slot of one argument, for the engine's own refusal of a call without it.
class Taker : public QObject
{
    Q_OBJECT
public slots:
    // The body is of no interest: the call is made without its argument, so the engine raises its
    // error instead of running it.
    int take(int value) { return value; }
};

// refuse(reason, kept): throws "bad" for the reason named, with the kind
// kept when a kind number is given.
QScriptValue refuse(QScriptContext* context, QScriptEngine* engine)
{
    VornArgumentRefusal refusal(engine);
    // The number of arguments decides, not the value, because UnknownError is 0 and would look
    // like no kind given. keepingKind() returns the changed refusal, so it has to be assigned
    // back.
    if (context->argumentCount() > 1)
        refusal = refusal.keepingKind(QScriptContext::Error(context->argument(1).toInt32()));
    const QString reason = context->argument(0).toString();
    const QString text = QStringLiteral("bad");
    if (reason == QLatin1String("type"))
        return refusal.wrongType(text);
    if (reason == QLatin1String("range"))
        return refusal.outOfRange(text);
    // Any other reason text ends here, not just 'missing'.
    return refusal.missing(text);
}

QString thrownBy(QScriptEngine& engine, const QString& code)
{
    // The value of the last statement run is the result: 'none' if nothing was thrown, otherwise
    // the error as "Kind: message".
    return engine.evaluate(QStringLiteral("try { %1; 'none' } catch (e) { String(e) }").arg(code)).toString();
}

} // namespace

// The kind each reason of a refusal raises in the calling script.
class tst_VornArgumentRefusal : public QObject
{
    Q_OBJECT
private slots:
    void kindOfReason_data();
    void kindOfReason();
    void missingIsTheEnginesKind();
    void withoutEngineNothingIsThrown();
};

void tst_VornArgumentRefusal::kindOfReason_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("thrown");
    QTest::newRow("wrong type") << "refuse('type')" << "TypeError: bad";
    QTest::newRow("out of range") << "refuse('range')" << "RangeError: bad";
    QTest::newRow("missing") << "refuse('missing')" << "SyntaxError: bad";
    // The kinds travel through the script as plain numbers, which refuse() turns back into the
    // enum.
    const QString syntax = QString::number(int(QScriptContext::SyntaxError));
    const QString type = QString::number(int(QScriptContext::TypeError));
    // A kept kind wins over the reason: out of range would be a RangeError, but with SyntaxError
    // kept the script sees "SyntaxError: bad".
    QTest::newRow("range, SyntaxError kept") << QStringLiteral("refuse('range', %1)").arg(syntax) << "SyntaxError: bad";
    QTest::newRow("type, SyntaxError kept") << QStringLiteral("refuse('type', %1)").arg(syntax) << "SyntaxError: bad";
    QTest::newRow("range, TypeError kept") << QStringLiteral("refuse('range', %1)").arg(type) << "TypeError: bad";
    // The plain kind has no prefix of its own, so the text starts with "Error".
    QTest::newRow("missing, plain Error kept")
        << QStringLiteral("refuse('missing', %1)").arg(int(QScriptContext::UnknownError)) << "Error: bad";
}

void tst_VornArgumentRefusal::kindOfReason()
{
    QFETCH(QString, call);
    QFETCH(QString, thrown);
    // A new engine for each row keeps a thrown error from reaching the next one.
    QScriptEngine engine;
    engine.globalObject().setProperty(QStringLiteral("refuse"), engine.newFunction(refuse));
    QCOMPARE(thrownBy(engine, call), thrown);
}

// The header promises the kind the engine throws for a slot called with
// too few arguments.
void tst_VornArgumentRefusal::missingIsTheEnginesKind()
{
    QScriptEngine engine;
    Taker taker;
    engine.globalObject().setProperty(QStringLiteral("taker"), engine.newQObject(&taker));
    engine.globalObject().setProperty(QStringLiteral("refuse"), engine.newFunction(refuse));
    // The engine's kind is read from a real call rather than written down, so the test follows the
    // engine. Only the names are compared, as the messages differ.
    const QString engines = engine.evaluate(QStringLiteral("try { taker.take() } catch (e) { e.name }")).toString();
    const QString ours = engine.evaluate(QStringLiteral("try { refuse('missing') } catch (e) { e.name }")).toString();
    QCOMPARE(ours, engines);
}

void tst_VornArgumentRefusal::withoutEngineNothingIsThrown()
{
    // The cast gives the null a type, so that the constructor taking an engine pointer is chosen.
    const VornArgumentRefusal refusal(static_cast<QScriptEngine*>(nullptr));
    const QString text = QStringLiteral("bad");
    for (const QScriptValue& result : {refusal.wrongType(text), refusal.outOfRange(text), refusal.missing(text)}) {
        // The result has to be a real false: undefined would pass the second check but not this
        // one.
        QVERIFY(result.isBool());
        QVERIFY(!result.toBool());
    }
}

QTEST_GUILESS_MAIN(tst_VornArgumentRefusal)
#include "tst_vornargumentrefusal.moc"
