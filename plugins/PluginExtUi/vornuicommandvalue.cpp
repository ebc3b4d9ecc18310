/*
 * Converts a script value to a QVariant by walking arrays and plain objects itself and leaving
 * other kinds to the engine's conversion.
 */
#include "vornuicommandvalue.h"

#include <QScriptValue>
#include <QScriptValueIterator>

namespace {

// The loader reads no frame nested deeper; below this the engine converts.
constexpr int kMaxDepth = 64;

bool isPlainObject(const QScriptValue& value)
{
    return value.isObject() && !value.isArray() && !value.isQObject() && !value.isFunction() && !value.isDate()
        && !value.isRegExp() && !value.isVariant();
}

} // namespace

QVariant VornUiCommandValue::fromScript(const QScriptValue& value)
{
    return convert(value, 0);
}

QVariant VornUiCommandValue::convert(const QScriptValue& value, int depth)
{
    // Must come first, or an object that carries a variant could be walked as a map.
    if (value.isObject() && value.data().isVariant())
        return value.data().toVariant();
    // Also ends the recursion for an object that contains itself.
    if (depth >= kMaxDepth || (!value.isArray() && !isPlainObject(value)))
        return value.toVariant();
    if (value.isArray()) {
        QVariantList list;
        const quint32 length = value.property(QStringLiteral("length")).toUInt32();
        for (quint32 i = 0; i < length; ++i)
            list << convert(value.property(i), depth + 1);
        return list;
    }
    QVariantMap map;
    QScriptValueIterator it(value);
    while (it.hasNext()) {
        it.next();
        // The iterator also visits non-enumerable properties, which a script's own for-in loop
        // would skip.
        if (!(it.flags() & QScriptValue::SkipInEnumeration))
            map.insert(it.name(), convert(it.value(), depth + 1));
    }
    return map;
}
