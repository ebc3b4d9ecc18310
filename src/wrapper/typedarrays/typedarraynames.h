#ifndef TYPEDARRAYNAMES_H
#define TYPEDARRAYNAMES_H

#include <QScriptValue>
#include <QString>

// Property names the typed array types share with scripts.
namespace TypedArrayNames {

// The native object behind a buffer, typed array or DataView script object.
inline QString native() { return QStringLiteral("__native__"); }
// The global name of a typed array constructor, held by the constructor.
inline QString constructorName() { return QStringLiteral("__typedarray_name__"); }

// Refusals that keep every view inside its buffer, thrown as RangeError
// (but for memory, a plain Error). owner names the constructor that
// refuses.
inline QString lengthError(const QString& owner) { return owner + QStringLiteral(": invalid length"); }
inline QString offsetError(const QString& owner) { return owner + QStringLiteral(": byteOffset out of range"); }
inline QString rangeError(const QString& owner) { return owner + QStringLiteral(": length out of range"); }
inline QString memoryError(const QString& owner) { return owner + QStringLiteral(": out of memory"); }
// A set() whose source does not fit the array at the offset given.
inline QString fitError(const QString& owner) { return owner + QStringLiteral(": source does not fit at the offset"); }
// A DataView access that leaves the view.
inline QString positionError() { return QStringLiteral("DataView: position outside the view"); }

// A property read that looks along the prototype chain.
inline QScriptValue resolved(const QScriptValue& object, const QString& name)
{
    return object.property(name, QScriptValue::ResolvePrototype);
}

} // namespace TypedArrayNames

#endif
