/*
 * Implements the script object Uuid as native functions listed in one table and attached to each
 * instance. A call takes its own value from the this-object and its arguments through
 * readArgument(), which accepts Uuid objects, byte data and text. fromScriptArgs() adds the
 * throwing of a TypeError, so its callers return at once when it fails. Apart from the value an
 * object carries two read-only labels, base and gen, which the uuid setter and result() write and
 * toJSON() reads.
 */
#include "uuidwrapper.h"

#include <QCoreApplication>

#include "vornuuidgenerators.h"

namespace {

using W = UuidWrapper;

// A valid undefined value, unlike a default-constructed QScriptValue, which is invalid and would
// remove a property when assigned.
QScriptValue undefined()
{
    return QScriptValue(QScriptValue::UndefinedValue);
}

// The optional argument's value, else the this-object's.
bool subject(QScriptContext* context, VornUuid& out)
{
    // This test must come first: fromScriptArgs() reads a missing argument as nil, so isNull()
    // without arguments would otherwise be true for every object.
    if (context->argumentCount() == 0) {
        out = W::thisValue(context);
        return true;
    }
    return W::fromScriptArgs(context, out, 0);
}

// One function serves as getter and setter: the engine calls it without arguments to read and with
// the new value to write.
QScriptValue uuid(QScriptContext* context, QScriptEngine* engine)
{
    if (context->argumentCount() == 0)
        return W::thisValue(context).text();
    VornUuid value;
    // The exception is already pending here, before the value or the labels have been touched.
    if (!W::fromScriptArgs(context, value, 0))
        return false;
    // Labels follow the value: another Uuid passes on its own, while a text or bytes reset both to
    // undefined.
    const QScriptValue assigned = context->argument(0);
    if (W::holds(assigned))
        W::setLabels(context->thisObject(), assigned.property(QStringLiteral("base")),
                     assigned.property(QStringLiteral("gen")));
    else
        W::setLabels(context->thisObject(), undefined(), undefined());
    return W::toScriptValue(engine, value);
}

QScriptValue type(QScriptContext* context, QScriptEngine*)
{
    return W::thisValue(context).variantName();
}

QScriptValue algorithm(QScriptContext* context, QScriptEngine*)
{
    return W::thisValue(context).versionName();
}

// Not a ByteArray: a plain object whose data holds the bytes, which the
// byte-array conversion and the value rule both take.
QScriptValue toByteArray(QScriptContext* context, QScriptEngine* engine)
{
    VornUuid value;
    if (!subject(context, value))
        return QScriptValue();
    QScriptValue object = engine->newObject();
    // Internal data is out of reach for scripts, but readArgument() finds it and rebuilds the
    // value from the QByteArray.
    object.setData(engine->newVariant(QVariant(value.toByteArray())));
    return object;
}

QScriptValue isNull(QScriptContext* context, QScriptEngine*)
{
    VornUuid value;
    if (!subject(context, value))
        return QScriptValue();
    return value.isNil();
}

// Every value the rule yields is valid, nil included; a long text that is
// no UUID is not.
QScriptValue isValid(QScriptContext* context, QScriptEngine*)
{
    VornUuid value;
    // Calls readArgument() directly because fromScriptArgs() would throw for malformed text, which
    // has to give false here.
    switch (W::readArgument(context, 0, value)) {
    case W::Reading::Value:
        return true;
    case W::Reading::Malformed:
        return false;
    case W::Reading::Unsuitable:
        break;
    }
    // Reading the argument a second time serves to raise the TypeError: isValid(5) is unsuitable
    // again, and this call throws for it.
    W::fromScriptArgs(context, value, 0);
    return QScriptValue();
}

QScriptValue swap(QScriptContext* context, QScriptEngine* engine)
{
    VornUuid other;
    if (!W::fromScriptArgs(context, other, 0))
        return QScriptValue();
    // Nil also stands for a missing argument or a short text, so neither side is changed in these
    // cases.
    if (other.isNil())
        return false;
    // A QScriptValue is a handle to the object, so setData() on this copy changes the caller's
    // Uuid.
    QScriptValue given = context->argument(0);
    // The old value must be handed over before the return below overwrites it in the this-object.
    // Texts and byte objects get nothing back.
    if (W::holds(given))
        given.setData(engine->newVariant(W::variantOf(W::thisValue(context))));
    return W::toScriptValue(engine, other);
}

QScriptValue equals(QScriptContext* context, QScriptEngine*)
{
    VornUuid other;
    if (!W::fromScriptArgs(context, other, 0))
        return QScriptValue();
    return W::thisValue(context) == other;
}

// JSON.stringify calls this and serialises the plain record it returns, with keys in the order
// they are set here.
QScriptValue toJSON(QScriptContext* context, QScriptEngine* engine)
{
    const VornUuid value = W::thisValue(context);
    const QScriptValue self = context->thisObject();
    QScriptValue record = engine->newObject();
    record.setProperty(QStringLiteral("algorithm"), value.versionName());
    for (const char* label : {"base", "gen"}) {
        // Lookup by name gives an invalid value if the property is absent and undefined if the
        // label was cleared; both are left out.
        const QScriptValue text = self.property(QLatin1String(label));
        if (text.isValid() && !text.isUndefined())
            record.setProperty(QLatin1String(label), text);
    }
    record.setProperty(QStringLiteral("type"), value.variantName());
    record.setProperty(QStringLiteral("isNull"), value.isNil());
    record.setProperty(QStringLiteral("isValid"), !value.isNil());
    record.setProperty(QStringLiteral("uuid"), value.text());
    return record;
}

QScriptValue toString(QScriptContext* context, QScriptEngine*)
{
    return QStringLiteral("Uuid('%1')").arg(W::thisValue(context).text());
}

using M = VornValueMembers;
using G = VornUuidGenerators;
// The order of the entries is the order in which scripts enumerate the methods. The number is the
// length the function reports, not a limit: isNull has 0 and still accepts an argument.
const M::Member kMembers[] = {
    {"uuid", M::Property, uuid},
    {"type", M::Property, type},
    {"algorithm", M::Property, algorithm},
    {"toByteArray", M::Method, toByteArray, 0},
    {"isNull", M::Method, isNull, 0},
    {"isValid", M::Method, isValid, 1},
    {"swap", M::Method, swap, 1},
    {"equals", M::Method, equals, 1},
    {"genMt19937", M::Method, G::genMt19937, 0},
    {"genRandSsl", M::Method, G::genRandSsl, 0},
    {"genRanlux24", M::Method, G::genRanlux24, 0},
    {"genRanlux48", M::Method, G::genRanlux48, 0},
    {"genSystem", M::Method, G::genSystem, 0},
    {"genTime", M::Method, G::genTime, 0},
    {"genName", M::Method, G::genName, 1},
    {"toJSON", M::Hidden, toJSON},
    {"toString", M::Hidden, toString},
    {"toVariant", M::Hidden, W::toVariant},
};

} // namespace

QScriptValue UuidWrapper::newInstance(QScriptContext* context, QScriptEngine* engine)
{
    VornUuid value;
    if (!fromScriptArgs(context, value, 0))
        return QScriptValue();
    return toScriptValueNew(engine, value);
}

// Both failing readings end in the same TypeError. The index counts from zero and the message from
// one, so index 1 is reported as 2.
bool UuidWrapper::fromScriptArgs(QScriptContext* context, VornUuid& out, int index)
{
    if (readArgument(context, index, out) == Reading::Value)
        return true;
    throwArguments(context, QStringLiteral("%1 - (Uuid or String or ByteArray)").arg(index + 1));
    return false;
}

// Classifies the argument without throwing, so that callers can choose how to treat malformed
// text. A missing argument is a nil value, not a failure.
UuidWrapper::Reading UuidWrapper::readArgument(QScriptContext* context, int index, VornUuid& out)
{
    out = VornUuid();
    if (index >= context->argumentCount())
        return Reading::Value;
    const QScriptValue argument = context->argument(index);
    QString text;
    if (argument.isObject()) {
        const QVariant data = argument.data().toVariant();
        // Until the type is registered m_type is 0, which is also the type of an invalid variant.
        // Without the first test an object with no data would match, and the cast would read a
        // value that is not there.
        if (m_type != 0 && data.userType() == m_type) {
            out = *static_cast<const VornUuid*>(data.constData());
            return Reading::Value;
        }
        if (data.userType() == QMetaType::QByteArray) {
            out = VornUuid::fromBytes(data.toByteArray());
            return Reading::Value;
        }
        // An object may also carry its text as internal data; it then follows the same path as a
        // plain string.
        if (data.userType() != QMetaType::QString)
            return Reading::Unsuitable;
        text = data.toString();
    } else if (argument.isString()) {
        text = argument.toString();
    } else {
        return Reading::Unsuitable;
    }
    // Short texts are no error: they give nil.
    if (text.size() < 32)
        return Reading::Value;
    // With 32 characters or more the text is meant as a UUID, so a parse failure is reported
    // separately from an unsuitable type.
    return VornUuid::parse(text, out) ? Reading::Value : Reading::Malformed;
}

void UuidWrapper::attachMembers(QScriptEngine* engine, QScriptValue& object)
{
    VornValueMembers::attach(engine, object, kMembers);
}

// The placeholder is filled after translation, so the lookup key is the constant template.
QScriptValue UuidWrapper::throwArguments(QScriptContext* context, const QString& arguments)
{
    const QString text = QCoreApplication::translate("UuidWrapper", "некоректный вызов, ожидаются аргументы: %1");
    return context->throwError(QScriptContext::TypeError, text.arg(arguments));
}

// An invalid value would delete the property, so it is replaced by undefined and both labels exist
// after each call.
void UuidWrapper::setLabels(QScriptValue object, QScriptValue base, QScriptValue gen)
{
    object.setProperty(QStringLiteral("base"), base.isValid() ? base : undefined(), FuncWrapper::s_const);
    object.setProperty(QStringLiteral("gen"), gen.isValid() ? gen : undefined(), FuncWrapper::s_const);
}

QScriptValue UuidWrapper::result(QScriptContext* context, QScriptEngine* engine, const VornUuid& value,
                                 const QScriptValue& base, const QScriptValue& gen)
{
    // A nil object takes the generated value itself; one that holds a value stays as it is and a
    // new object is returned. The labels go to whichever was chosen, so an existing UUID keeps its
    // own.
    const QScriptValue target =
        thisValue(context).isNil() ? toScriptValue(engine, value) : toScriptValueNew(engine, value);
    setLabels(target, base, gen);
    return target;
}
