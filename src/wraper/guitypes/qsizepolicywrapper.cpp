/*
 * Lets scripts build, read and change size policies, with enum values shown as key names. Qt's
 * meta-object for QSizePolicy does the translation: keyOf turns a number into its key, and valueOf
 * turns a key or number back. The accessors work on a local copy of the script's policy and return
 * that copy when given an argument. Values that cannot be read as a policy fall back to
 * zeroPolicy, which is also where the constructor starts.
 */
#include "qsizepolicywrapper.h"

#include <QMetaEnum>

#include "qpalettewrapper.h"

namespace {

using W = QSizePolicyWrapper;

// The starting policy for newInstance and the fallback of fromScriptValue: Fixed in both
// directions with the default control type.
QSizePolicy zeroPolicy()
{
    QSizePolicy policy;
    policy.setHorizontalPolicy(QSizePolicy::Fixed);
    policy.setVerticalPolicy(QSizePolicy::Fixed);
    policy.setControlType(QSizePolicy::DefaultType);
    return policy;
}

// A number that has no key in the enum gives an empty string, since valueToKey then returns null.
QString keyOf(const char* enumName, int value)
{
    const QMetaObject& meta = QSizePolicy::staticMetaObject;
    const QMetaEnum metaEnum = meta.enumerator(meta.indexOfEnumerator(enumName));
    return QLatin1String(metaEnum.valueToKey(value));
}

// A key name of the enum, or a number; -1 when the argument is neither.
int valueOf(const char* enumName, const QScriptValue& argument)
{
    if (argument.isNumber())
        return argument.toInt32();
    if (!argument.isString())
        return -1;
    const QMetaObject& meta = QSizePolicy::staticMetaObject;
    const QMetaEnum metaEnum = meta.enumerator(meta.indexOfEnumerator(enumName));
    // For text that is no key, keyToValue returns -1, the same answer as for an argument of the
    // wrong type, so callers need one check only.
    return metaEnum.keyToValue(argument.toString().toLatin1().constData());
}

// One native for both directions: the getter and setter are template arguments, so each
// instantiation is a plain function that fits the member table.
template <QSizePolicy::Policy (QSizePolicy::*Get)() const, void (QSizePolicy::*Set)(QSizePolicy::Policy)>
QScriptValue policyField(QScriptContext* context, QScriptEngine* engine)
{
    QSizePolicy policy = W::thisValue(context);
    if (context->argumentCount() == 0)
        return keyOf("Policy", (policy.*Get)());
    const int value = valueOf("Policy", context->argument(0));
    // A negative value means the argument was not understood, and the policy is returned unchanged
    // without an error. For example 'Expanding' gives 7 and is set, while 'Wide' gives -1 and is
    // skipped.
    if (value >= 0)
        (policy.*Set)(QSizePolicy::Policy(value));
    return W::toScriptValue(engine, policy);
}

QScriptValue controlType(QScriptContext* context, QScriptEngine* engine)
{
    QSizePolicy policy = W::thisValue(context);
    if (context->argumentCount() == 0)
        return keyOf("ControlType", policy.controlType());
    const int value = valueOf("ControlType", context->argument(0));
    if (value >= 0)
        policy.setControlType(QSizePolicy::ControlType(value));
    return W::toScriptValue(engine, policy);
}

QScriptValue toString(QScriptContext* context, QScriptEngine*)
{
    return W::text(W::thisValue(context));
}

const VornValueMembers::Member kMembers[] = {
    {"horizontalPolicy", VornValueMembers::Accessor,
     policyField<&QSizePolicy::horizontalPolicy, &QSizePolicy::setHorizontalPolicy>},
    {"verticalPolicy", VornValueMembers::Accessor,
     policyField<&QSizePolicy::verticalPolicy, &QSizePolicy::setVerticalPolicy>},
    {"controlType", VornValueMembers::Accessor, controlType},
    {"toString", VornValueMembers::Hidden, toString},
    {"toVariant", VornValueMembers::Hidden, W::toVariant},
};

} // namespace

// The three keys go into a single arg() call, so they are put in together and no inserted text is
// searched for place markers again.
QString QSizePolicyWrapper::text(const QSizePolicy& policy)
{
    return QStringLiteral("QSizePolicy('%1','%2','%3')")
        .arg(keyOf("Policy", policy.horizontalPolicy()), keyOf("Policy", policy.verticalPolicy()),
             keyOf("ControlType", policy.controlType()));
}

// Gives out a defined value in every case: when read fails, out is overwritten with the zero
// policy and no error is thrown.
void QSizePolicyWrapper::fromScriptValue(const QScriptValue& value, QSizePolicy& out)
{
    if (!read(value, out))
        out = zeroPolicy();
}

// A QSizePolicy, or the horizontal and vertical policy with an optional
// control type, as numbers.
QScriptValue QSizePolicyWrapper::newInstance(QScriptContext* context, QScriptEngine* engine)
{
    QSizePolicy policy = zeroPolicy();
    const int count = context->argumentCount();
    // An existing policy is tried first, so numbers are looked at only when the first argument is
    // not one. No arguments at all keep the zero policy without an error.
    if (count > 0 && !read(context->argument(0), policy)) {
        // Both directions are needed: QSizePolicy(7, 0) is Expanding across and Fixed down, while
        // QSizePolicy(7) is a usage error.
        if (count >= 2 && context->argument(0).isNumber() && context->argument(1).isNumber()) {
            policy.setHorizontalPolicy(QSizePolicy::Policy(context->argument(0).toInt32()));
            policy.setVerticalPolicy(QSizePolicy::Policy(context->argument(1).toInt32()));
            // A third argument that is not a number is ignored, and the control type stays at its
            // default.
            if (count > 2 && context->argument(2).isNumber())
                policy.setControlType(QSizePolicy::ControlType(context->argument(2).toInt32()));
        } else {
            QPaletteWrapper::usageError(context, "QSizePolicy(), QSizePolicy(horizontal, vertical[, type])");
        }
    }
    return toScriptValueNew(engine, policy);
}

void QSizePolicyWrapper::attachMembers(QScriptEngine* engine, QScriptValue& object)
{
    VornValueMembers::attach(engine, object, kMembers);
}

void QSizePolicyWrapper::addConstructorProperties(QScriptEngine* engine, QScriptValue& ctor)
{
    FuncWrapper::setEnums(engine, ctor, QSizePolicy::staticMetaObject, "Policy");
    FuncWrapper::setEnums(engine, ctor, QSizePolicy::staticMetaObject, "ControlType");
}
