#include "typedarrayloopscript.h"

#include <QScriptEngine>
#include <QStringList>

#include "typedarraynames.h"

using TypedArrayNames::resolved;

namespace {

// One loop for every step, ECMAScript 5 as the engine speaks it, filled in
// with what each step passes and keeps: %TAKE% holds %CALL%, where the
// callback's call goes. A callback called directly is passed as many
// arguments as it names (passed), which spares the engine a call's slowest
// part, the fitting of arguments to parameters; passed is -1 where it is
// called through call. call, apply and fromCharCode are the engine's own,
// taken before any script ran: a callback is called through call only while
// it is still what the callback reaches, so a script that replaces it meets
// the native loop instead, and results are packed into text only while
// apply is the engine's. The state, this of each step, holds the elements
// and the results, so that a backtrace through a step shows the callback,
// its this, the first index and the array; it and the arrays are the
// natives' own, so no property a script put on a prototype takes part.
// elements.length is read at every turn: a write into the buffer cuts the
// elements to none.
const char kLoop[] = R"(function %NAME%(callback, self, first, array, passed) {
    var elements = this.elements;
    var n = elements.length;
    var results = this.results;
    var accumulator = this.accumulator;
    var bits = 0;
    var k = %START%;
    switch (passed) {
%DIRECT%    default:
        for (; %WHILE%; %NEXT%) {
            if (callback.call !== call)
                break;
            %THROUGH_CALL%
        }
    }
    %END%
    return %DONE%;
})";

const char kDirectCase[] = R"(    case %PASSED%:
        for (; %WHILE%; %NEXT%) {
            %TAKE%
        }
        break;
)";

struct StepText
{
    TypedArrayLoopScript::Step step;
    const char* name;
    bool down;
    bool accumulates;
    const char* take;
    const char* end;
    bool packs;
};

const StepText kSteps[] = {
    {TypedArrayLoopScript::Step::ForEach, "forEach", false, false, "%CALL%;", "", false},
    {TypedArrayLoopScript::Step::Reduce, "reduce", false, true, "accumulator = %CALL%;",
     "this.accumulator = accumulator;", false},
    {TypedArrayLoopScript::Step::ReduceRight, "reduceRight", true, true, "accumulator = %CALL%;",
     "this.accumulator = accumulator;", false},
    {TypedArrayLoopScript::Step::MapLow16, "mapLow16", false, false, "results[k] = %CALL% | 0;", "", true},
    {TypedArrayLoopScript::Step::MapInt32, "mapInt32", false, false,
     "bits = %CALL% | 0; results[2 * k] = bits; results[2 * k + 1] = bits >> 16;", "", true},
    {TypedArrayLoopScript::Step::MapNumber, "mapNumber", false, false, "results[k] = +%CALL%;", "", false},
    {TypedArrayLoopScript::Step::Filter, "filter", false, false,
     "if (%CALL%) bits |= 1 << (k & 15); if ((k & 15) === 15) { results[k >> 4] = bits; bits = 0; }",
     "results[k >> 4] = bits;", true},
};

const StepText& textOf(TypedArrayLoopScript::Step step)
{
    for (const StepText& text : kSteps) {
        if (text.step == step)
            return text;
    }
    return kSteps[0];
}

QString stepSource(const StepText& text)
{
    QStringList arguments{QStringLiteral("elements[k]"), QStringLiteral("first + k"), QStringLiteral("array")};
    if (text.accumulates)
        arguments.prepend(QStringLiteral("accumulator"));
    const QString take = QLatin1String(text.take);
    QString direct;
    for (int passed = 0; passed <= arguments.size(); ++passed) {
        const QString call = QStringLiteral("callback(%1)").arg(arguments.mid(0, passed).join(QLatin1String(", ")));
        direct += QString(QLatin1String(kDirectCase))
                      .replace(QLatin1String("%PASSED%"), QString::number(passed))
                      .replace(QLatin1String("%TAKE%"), QString(take).replace(QLatin1String("%CALL%"), call));
    }
    QString source = QLatin1String(kLoop);
    source.replace(QLatin1String("%DIRECT%"), direct);
    source.replace(QLatin1String("%THROUGH_CALL%"),
                   QString(take).replace(QLatin1String("%CALL%"), QStringLiteral("callback.call(self, %1)")
                                                                      .arg(arguments.join(QLatin1String(", ")))));
    QString end = QLatin1String(text.end);
    if (text.packs)
        end += QLatin1String("\n    this.packed = fromCharCode.apply === apply ? fromCharCode.apply(null, results) : undefined;");
    source.replace(QLatin1String("%END%"), end);
    source.replace(QLatin1String("%NAME%"), QLatin1String(text.name));
    source.replace(QLatin1String("%START%"), QLatin1String(text.down ? "n - 1" : "0"));
    source.replace(QLatin1String("%WHILE%"), QLatin1String(text.down ? "k >= 0 && k < elements.length" : "k < elements.length"));
    source.replace(QLatin1String("%NEXT%"), QLatin1String(text.down ? "--k" : "++k"));
    source.replace(QLatin1String("%DONE%"), QLatin1String(text.down ? "n - 1 - k" : "k"));
    return source;
}

QString makerSource()
{
    QString steps;
    for (const StepText& text : kSteps)
        steps += QStringLiteral("%1: %2,\n").arg(QLatin1String(text.name), stepSource(text));
    return QStringLiteral("(function (engine) {\n"
                          "var call = engine.call;\n"
                          "var apply = engine.apply;\n"
                          "var fromCharCode = engine.fromCharCode;\n"
                          "return {\n%1sourceText: engine.toString\n};\n})")
        .arg(steps);
}

QString sourceTextName()
{
    return QStringLiteral("sourceText");
}

} // namespace

void TypedArrayLoopScript::keepEngineFunctions(QScriptEngine* engine, QScriptValue& sharedPrototype)
{
    const QScriptValue global = engine->globalObject();
    const QScriptValue functions = resolved(resolved(global, QStringLiteral("Function")), QStringLiteral("prototype"));
    QScriptValue kept = engine->newObject();
    for (const char* name : {"call", "apply", "toString"})
        kept.setProperty(QLatin1String(name), resolved(functions, QLatin1String(name)));
    kept.setProperty(QStringLiteral("fromCharCode"),
                     resolved(resolved(global, QStringLiteral("String")), QStringLiteral("fromCharCode")));
    sharedPrototype.setData(kept);
}

QScriptValue TypedArrayLoopScript::make(QScriptEngine* engine)
{
    const QScriptValue typedArray = resolved(engine->globalObject(), QStringLiteral("TypedArray"));
    const QScriptValue kept = resolved(typedArray, QStringLiteral("prototype")).data();
    engine->pushContext();
    QScriptValue maker = engine->evaluate(makerSource(), QStringLiteral("typed array callbacks"));
    engine->popContext();
    return maker.call(QScriptValue(), QScriptValueList{kept});
}

QScriptValue TypedArrayLoopScript::step(const QScriptValue& made, Step step)
{
    return made.property(QLatin1String(textOf(step).name));
}

// this is seen only where the source says it, or through eval of text
// made at run time, and the arguments beyond those named only through
// arguments; the natives' text is the engine's "[native code]", and an
// object that is callable but no function has no text at all.
int TypedArrayLoopScript::directArguments(QScriptEngine* engine, const QScriptValue& made,
                                          const QScriptValue& callback, int all)
{
    const QScriptValue text = made.property(sourceTextName()).call(callback);
    if (engine->hasUncaughtException()) {
        engine->clearExceptions();
        return -1;
    }
    const QString source = text.toString();
    if (source.contains(QLatin1String("this")) || source.contains(QLatin1String("eval"))
        || source.contains(QLatin1String("[native code]")))
        return -1;
    if (source.contains(QLatin1String("arguments")))
        return all;
    return qBound(0, callback.property(QStringLiteral("length")).toInt32(), all);
}
