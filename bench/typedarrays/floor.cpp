#include <QElapsedTimer>
#include <QFile>
#include <QScriptClass>
#include <QScriptEngine>
#include <QScriptString>
#include <QVariantList>
#include <cstdio>

#include <valgrind/callgrind.h>

#include "posthost.h"

// The cheapest bindings the engine offers, installed in a real post's engine
// beside the typed arrays: floor.sh runs the operations of ops.js and
// floorops.js here under callgrind, each run alone between two client
// requests, and sets the typed arrays against what the engine itself costs
// for an index read, a native call and a callback from native code.
namespace {

// Claims every array index, as the typed arrays' class does, and answers 1.
class ConstantElements : public QScriptClass
{
public:
    explicit ConstantElements(QScriptEngine* engine)
        : QScriptClass(engine)
    {
    }

    QueryFlags queryProperty(const QScriptValue&, const QScriptString& name, QueryFlags flags, uint* id) override
    {
        bool isIndex = false;
        *id = name.toArrayIndex(&isIndex);
        return isIndex ? flags : QueryFlags();
    }
    QScriptValue property(const QScriptValue&, const QScriptString&, uint) override { return QScriptValue(1); }
    void setProperty(QScriptValue&, const QScriptString&, uint, const QScriptValue&) override {}
};

QScriptValue identity(QScriptContext* context, QScriptEngine*)
{
    return context->argument(0);
}

QScriptValue constant(QScriptContext*, QScriptEngine*)
{
    return QScriptValue(1);
}

// What a DataView getter cannot do without: its this-object's address,
// argument 0 as a number and argument 1 as a flag, read through the
// arguments object once.
QScriptValue accessor(QScriptContext* context, QScriptEngine*)
{
    static const QScriptValue truth(true);
    const qint64 self = context->thisObject().objectId();
    const QScriptValue arguments = context->argumentsObject();
    const double position = arguments.property(0).toNumber();
    const bool flag = arguments.property(1).strictlyEquals(truth);
    return QScriptValue(self != 0 && flag ? position : 0);
}

// callEach(f, n): f(1, i, this) for i below n from native code, as the
// callback methods called back before.
QScriptValue callEach(QScriptContext* context, QScriptEngine* engine)
{
    QScriptValue callback = context->argument(0);
    const quint32 count = context->argument(1).toUInt32();
    const QScriptValue global = engine->globalObject();
    QScriptValueList arguments{QScriptValue(), QScriptValue(), context->thisObject()};
    for (quint32 i = 0; i < count && !engine->hasUncaughtException(); ++i) {
        arguments[0] = QScriptValue(1);
        arguments[1] = QScriptValue(i);
        callback.call(global, arguments);
    }
    return QScriptValue();
}

// handOver(n): n numbers in a new script array, made by the engine's
// cheapest conversion of many numbers at once, a variant list, whose
// variants are made once and only written; the numbers are 2, as in the
// typed arrays' runs.
QScriptValue handOver(QScriptContext* context, QScriptEngine* engine)
{
    static QVariantList numbers;
    const int count = context->argument(0).toInt32();
    if (numbers.size() != count) {
        numbers.clear();
        for (int k = 0; k < count; ++k)
            numbers.append(QVariant(0));
    }
    for (const QVariant& number : numbers)
        *static_cast<int*>(const_cast<void*>(number.constData())) = 2;
    return engine->toScriptValue(numbers);
}

// takeBack(text): the sum of the 32-bit integers packed two code units
// each, low first, the cheapest way found for a script to hand numbers to
// native code.
QScriptValue takeBack(QScriptContext* context, QScriptEngine*)
{
    const QString text = context->argument(0).toString();
    const ushort* units = text.utf16();
    double sum = 0;
    for (int k = 0; k + 1 < text.size(); k += 2)
        sum += qint32(units[k] | quint32(units[k + 1]) << 16);
    return QScriptValue(sum);
}

void installFloors(QScriptEngine* engine)
{
    QScriptValue global = engine->globalObject();
    global.setProperty(QStringLiteral("constantElements"), engine->newObject(new ConstantElements(engine)));
    global.setProperty(QStringLiteral("identity"), engine->newFunction(identity, 0));
    global.setProperty(QStringLiteral("constant"), engine->newFunction(constant, 0));
    QScriptValue prototype = engine->newObject();
    prototype.setProperty(QStringLiteral("get"), engine->newFunction(accessor, 0));
    QScriptValue accessorObject = engine->newObject();
    accessorObject.setPrototype(prototype);
    global.setProperty(QStringLiteral("accessorObject"), accessorObject);
    // A DataView's script object is a QObject's wrapper, which the engine
    // asks for a name before the prototype.
    QScriptValue accessorWrapper = engine->newQObject(new QObject, QScriptEngine::ScriptOwnership);
    accessorWrapper.setPrototype(prototype);
    global.setProperty(QStringLiteral("accessorWrapper"), accessorWrapper);
    global.setProperty(QStringLiteral("callEach"), engine->newFunction(callEach, 0));
    global.setProperty(QStringLiteral("handOver"), engine->newFunction(handOver, 0));
    global.setProperty(QStringLiteral("takeBack"), engine->newFunction(takeBack, 0));
}

QString fileText(const char* path)
{
    QFile file(QString::fromLocal8Bit(path));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// floor OPS_JS FLOOR_JS OPERATION...: one callgrind dump per operation,
// named after it, and a line "OPERATION CHECK NANOSECONDS" (the clock's
// time means something only outside callgrind).
int main(int argc, char** argv)
{
    PostHostApplication application(argv[0]);
    if (argc < 3)
        return 2;
    setLogThreshold(0);
    PostHost host;
    if (!host.startScriptPost(QStringLiteral("floor")))
        return 1;
    installFloors(host.engine());
    host.run(fileText(argv[1]) + fileText(argv[2]));
    // The typed arrays make their loop script once an engine, on first use:
    // not counted in the first operation that calls back.
    host.run(QStringLiteral("new Int32Array(64).forEach(function () {});"));
    for (int i = 3; i < argc; ++i) {
        const QString name = QString::fromLatin1(argv[i]);
        host.run(QStringLiteral("var op = OPS['%1']; var input = op.setup ? op.setup() : undefined;"
                                "var run = op.run || op;").arg(name));
        CALLGRIND_ZERO_STATS;
        CALLGRIND_TOGGLE_COLLECT;
        QElapsedTimer clock;
        clock.start();
        const QString check = host.text(QStringLiteral("run(input)"));
        const qint64 nanoseconds = clock.nsecsElapsed();
        CALLGRIND_TOGGLE_COLLECT;
        CALLGRIND_DUMP_STATS_AT(argv[i]);
        std::printf("%s %s %lld\n", argv[i], qPrintable(check), static_cast<long long>(nanoseconds));
    }
    host.stop();
    return 0;
}
