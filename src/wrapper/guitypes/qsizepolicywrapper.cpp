/*
 * Translates between Qt size policies and script arguments, which may be numbers or enum key
 * names. Arguments pass through enumArgument, where -1 stands for a failed reading, and are then
 * narrowed by policyOf or lowestType before they reach a QSizePolicy. The accessors skip a failed
 * reading, while the constructor path throws. Reading goes the other way, from the stored value to
 * its key name.
 */
#include "qsizepolicywrapper.h"

#include <QMetaEnum>

#include "jsenums.h"
#include "qlocalewrapper.h"
#include "qpalettewrapper.h"

namespace {

using W = QSizePolicyWrapper;

QMetaEnum policyEnum()
{
    return QMetaEnum::fromType<QSizePolicy::Policy>();
}

QMetaEnum controlTypeEnum()
{
    return QMetaEnum::fromType<JSEnums::ControlType>();
}

// valueToKey gives null for a value without a key, which becomes an empty string here.
QString keyOf(const QMetaEnum& metaEnum, int value)
{
    return QLatin1String(metaEnum.valueToKey(value));
}

// A policy keeps one control type, the lowest set bit; none is DefaultType.
QSizePolicy::ControlType lowestType(int value)
{
    // The and with the negative clears all but the lowest set bit: 12 (binary 1100) gives 4.
    const int bit = value & -value;
    return bit == 0 ? QSizePolicy::DefaultType : QSizePolicy::ControlType(bit);
}

// One looks the whole text up as a single key; Joined splits it at "|" and combines the values.
enum class Names { One, Joined };

// A number, or a key name of the enum (policies take one, control types
// several joined by "|"); -1 for an unknown name or another kind of argument.
int enumArgument(const QScriptValue& argument, const QMetaEnum& metaEnum, Names names)
{
    // The 16-bit conversion keeps numbers from 0 to 65535, so a number can't be mistaken for the
    // -1 of a failed reading: a script's -1 arrives as 65535.
    if (argument.isNumber())
        return argument.toUInt16();
    if (!argument.isString())
        return -1;
    // The bytes need a named variable, since the lookup below reads through a pointer into them.
    const QByteArray name = argument.toString().toLocal8Bit();
    return names == Names::Joined ? metaEnum.keysToValue(name.constData()) : metaEnum.keyToValue(name.constData());
}

int policyArgument(const QScriptValue& argument)
{
    return enumArgument(argument, policyEnum(), Names::One);
}

int controlTypeArgument(const QScriptValue& argument)
{
    return enumArgument(argument, controlTypeEnum(), Names::Joined);
}

QSizePolicy::Policy policyOf(int value)
{
    // A policy has four bits, so higher ones are dropped: 23 becomes 7, which is Expanding.
    return QSizePolicy::Policy(value & 0xF);
}

// An unknown name changes nothing.
template <QSizePolicy::Policy (QSizePolicy::*Get)() const, void (QSizePolicy::*Set)(QSizePolicy::Policy)>
QScriptValue policyField(QScriptContext* context, QScriptEngine* engine)
{
    // One body serves both directions, with the getter and setter fixed at compile time. Without
    // an argument the answer is the key name, not the number.
    QSizePolicy policy = W::thisValue(context);
    if (context->argumentCount() == 0)
        return keyOf(policyEnum(), (policy.*Get)());
    const int value = policyArgument(context->argument(0));
    if (value >= 0)
        (policy.*Set)(policyOf(value));
    return W::toScriptValue(engine, policy);
}

// Works like policyField, but joined names are accepted and then cut down to one type by
// lowestType.
QScriptValue controlType(QScriptContext* context, QScriptEngine* engine)
{
    QSizePolicy policy = W::thisValue(context);
    if (context->argumentCount() == 0)
        return keyOf(controlTypeEnum(), policy.controlType());
    const int value = controlTypeArgument(context->argument(0));
    if (value >= 0)
        policy.setControlType(lowestType(value));
    return W::toScriptValue(engine, policy);
}

QScriptValue toString(QScriptContext* context, QScriptEngine*)
{
    return W::text(W::thisValue(context));
}

// Each policy accessor must pair the getter and setter of the same direction, or a script would
// read one and write the other.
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

QString QSizePolicyWrapper::text(const QSizePolicy& policy)
{
    return QStringLiteral("QSizePolicy('%1','%2','%3')")
        .arg(keyOf(policyEnum(), policy.horizontalPolicy()), keyOf(policyEnum(), policy.verticalPolicy()),
             keyOf(controlTypeEnum(), policy.controlType()));
}

// A value that can't be read resets `out` to the default, unlike an argument error in
// fromScriptArgs.
void QSizePolicyWrapper::fromScriptValue(const QScriptValue& value, QSizePolicy& out)
{
    if (!read(value, out))
        out = QSizePolicy();
}

void QSizePolicyWrapper::fromScriptArgs(QScriptContext* context, QSizePolicy& policy, int first)
{
    // Counts from `first`: three arguments with `first` at 1 leave two, a horizontal and a
    // vertical policy.
    const int count = context->argumentCount() - first;
    if (count <= 0) {
        policy = QSizePolicy();
        return;
    }
    // A QSizePolicy object is tried before the pair, and arguments after it are ignored.
    if (read(context->argument(first), policy))
        return;
    if (count == 1) {
        QPaletteWrapper::usageError(context,
                                    "QSizePolicy(), QSizePolicy(QSizePolicy), QSizePolicy(horizontal, vertical[, type])");
        return;
    }
    // Both are read before the test, so one error covers either of them.
    const int horizontal = policyArgument(context->argument(first));
    const int vertical = policyArgument(context->argument(first + 1));
    if (horizontal < 0 || vertical < 0) {
        QLocaleWrapper::throwArgument(context, "QSizePolicy(horizontal,vertical[,type])", "horizontal or vertical",
                                      "string or bit mask from QSizePolicy.Policy");
        return;
    }
    int type = QSizePolicy::DefaultType;
    if (count >= 3) {
        type = controlTypeArgument(context->argument(first + 2));
        if (type < 0) {
            QLocaleWrapper::throwArgument(context, "QSizePolicy(horizontal,vertical,type)", "type",
                                          "string or bit mask from QSizePolicy.ControlType");
            return;
        }
    }
    // The policy is assigned in one step after all checks have passed, so no error can leave it
    // half set.
    policy = QSizePolicy(policyOf(horizontal), policyOf(vertical), lowestType(type));
}

QScriptValue QSizePolicyWrapper::newInstance(QScriptContext* context, QScriptEngine* engine)
{
    // An argument error returns with this default untouched, and it is what gets wrapped then.
    QSizePolicy policy = QSizePolicy();
    fromScriptArgs(context, policy, 0);
    return toScriptValueNew(engine, policy);
}

void QSizePolicyWrapper::attachMembers(QScriptEngine* engine, QScriptValue& object)
{
    VornValueMembers::attach(engine, object, kMembers);
}

// The two enums live in different meta-objects, the same ones policyEnum and controlTypeEnum use,
// so constants and accepted names agree.
void QSizePolicyWrapper::addConstructorProperties(QScriptEngine* engine, QScriptValue& ctor)
{
    FuncWrapper::setFlags(engine, ctor, QSizePolicy::staticMetaObject, "Policy");
    FuncWrapper::setFlags(engine, ctor, JSEnums::staticMetaObject, "ControlType");
}
