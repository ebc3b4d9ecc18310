/*
 * Script functions that make a new Uuid and label it with its origin. The random and system
 * generators differ only in the source they call and share one helper; the time-based one sets its
 * own labels. The name-based one first sorts its arguments into a namespace, a label and a name,
 * and stops there when a TypeError was thrown. All finished values leave through the wrapper's
 * result().
 */
#include "vornuuidgenerators.h"

#include <QCoreApplication>
#include <QScriptContext>

#include "uuidwrapper.h"
#include "vornuuidrandom.h"

namespace {

using W = UuidWrapper;

// For values without a namespace, hence the undefined `base`.
QScriptValue generated(QScriptContext* context, QScriptEngine* engine, const VornUuid& value, const char* gen)
{
    return W::result(context, engine, value, QScriptValue(QScriptValue::UndefinedValue), QLatin1String(gen));
}

// The label a namespace passes on: its `gen` when that is a text.
QString labelOf(const QScriptValue& nameSpace)
{
    // A Uuid whose `gen` is undefined gives an empty label, which genName replaces with a
    // placeholder.
    const QScriptValue gen = nameSpace.property(QStringLiteral("gen"));
    return gen.isString() ? gen.toString() : QString();
}

// What requestOf found in the arguments; complete only when it returned true.
struct NameRequest
{
    VornUuid nameSpace;
    QString label;
    QString name;
};

// False after the call's TypeError was thrown.
bool requestOf(QScriptContext* context, NameRequest& request)
{
    if (context->argumentCount() == 0) {
        W::throwArguments(context, QStringLiteral("uuid.genName(uuid, name) or (name)"));
        return false;
    }
    // With one argument the this-object is the namespace. It is checked before the name, so a nil
    // object is reported even when the name is unsuitable too.
    if (context->argumentCount() == 1) {
        request.nameSpace = W::thisValue(context);
        request.label = labelOf(context->thisObject());
        if (request.nameSpace.isNil()) {
            const QString text = QCoreApplication::translate("UuidWrapper", "сначало нужно вызвать: %1");
            context->throwError(QScriptContext::TypeError, text.arg(QStringLiteral("uuid.gen*()")));
            return false;
        }
        if (!context->argument(0).isString()) {
            W::throwArguments(context, QStringLiteral("uuid.genName(name)"));
            return false;
        }
        request.name = context->argument(0).toString();
        return true;
    }
    // The reader that does not throw, since the swapped order may still fit. If both arguments are
    // UUIDs, the first is the namespace.
    W::readArgument(context, 0, request.nameSpace);
    if (!request.nameSpace.isNil()) {
        // Here the name may be any value: the number 5 becomes "5". The one-argument form takes
        // only a text.
        request.name = context->argument(1).toString();
        request.label = labelOf(context->argument(0));
        return true;
    }
    if (context->argument(0).isString()) {
        // The reader has already thrown, so no second error is raised.
        if (!W::fromScriptArgs(context, request.nameSpace, 1))
            return false;
        if (!request.nameSpace.isNil()) {
            request.name = context->argument(0).toString();
            request.label = labelOf(context->argument(1));
            return true;
        }
    }
    W::throwArguments(context, QStringLiteral("uuid.genName(uuid, name)"));
    return false;
}

} // namespace

QScriptValue VornUuidGenerators::genMt19937(QScriptContext* context, QScriptEngine* engine)
{
    return generated(context, engine, VornUuidRandom::mt19937(), "mt19937");
}

QScriptValue VornUuidGenerators::genRandSsl(QScriptContext* context, QScriptEngine* engine)
{
    return generated(context, engine, VornUuidRandom::randSsl(), "randSsl");
}

QScriptValue VornUuidGenerators::genRanlux24(QScriptContext* context, QScriptEngine* engine)
{
    return generated(context, engine, VornUuidRandom::ranlux24(), "ranlux24");
}

QScriptValue VornUuidGenerators::genRanlux48(QScriptContext* context, QScriptEngine* engine)
{
    return generated(context, engine, VornUuidRandom::ranlux48(), "ranlux48");
}

QScriptValue VornUuidGenerators::genSystem(QScriptContext* context, QScriptEngine* engine)
{
    return generated(context, engine, VornUuid::system(), "system");
}

QScriptValue VornUuidGenerators::genTime(QScriptContext* context, QScriptEngine* engine)
{
    return W::result(context, engine, VornUuid::timeBased(), QStringLiteral("time"), QStringLiteral("time"));
}

QScriptValue VornUuidGenerators::genName(QScriptContext* context, QScriptEngine* engine)
{
    NameRequest request;
    if (!requestOf(context, request))
        return QScriptValue();
    const VornUuid value = VornUuid::nameBased(request.nameSpace, request.name);
    // Labels nest: name 'a' under a "system" value gives system('a'), and 'b' under that gives
    // system('a')('b'). The two-argument arg() fills both places in one pass, so a "%2" inside the
    // label stays as it is.
    const QString gen = request.label.isEmpty() ? QStringLiteral("unknow('%1')").arg(request.name)
                                                : QStringLiteral("%1('%2')").arg(request.label, request.name);
    return W::result(context, engine, value, request.nameSpace.text(), gen);
}
