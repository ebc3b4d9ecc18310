#ifndef UUIDWRAPPER_H
#define UUIDWRAPPER_H

#include "vornuuid.h"
#include "vornvaluewrapper.h"

// The script type `Uuid`. Values come from texts, 16-byte arrays and other
// Uuid objects; the generators label what they make with `gen` (how) and
// `base` (the namespace of a name-based value). Unsuitable arguments are
// TypeErrors.
class UuidWrapper : public VornValueWrapper<UuidWrapper, VornUuid>
{
public:
    static constexpr const char* kName = "Uuid";
    static constexpr int kLength = 1;

    enum class Reading { Value, Unsuitable, Malformed };

    static QScriptValue newInstance(QScriptContext* context, QScriptEngine* engine);
    // The value the argument at index gives (nil without one); false after
    // the argument's TypeError was thrown.
    static bool fromScriptArgs(QScriptContext* context, VornUuid& out, int index);
    // The same, without throwing.
    static Reading readArgument(QScriptContext* context, int index, VornUuid& out);
    static void attachMembers(QScriptEngine* engine, QScriptValue& object);

    static QScriptValue throwArguments(QScriptContext* context, const QString& arguments);
    // `base`, then `gen`, read-only; an invalid value counts as undefined.
    static void setLabels(QScriptValue object, QScriptValue base, QScriptValue gen);
    // A new value goes into a nil this-object, else into a new instance;
    // the labels go where the value went.
    static QScriptValue result(QScriptContext* context, QScriptEngine* engine, const VornUuid& value,
                               const QScriptValue& base, const QScriptValue& gen);
};

#endif
