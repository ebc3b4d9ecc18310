#ifndef TYPEDARRAYACCESS_H
#define TYPEDARRAYACCESS_H

#include <QScriptValue>

class QScriptContext;
class QScriptEngine;

// The element access of the shared typed array prototype. Each finds the
// element type of its this-object and does nothing for any other object.
namespace TypedArrayMethods {

// get(index): the element, or undefined past the end.
QScriptValue get(QScriptContext* context, QScriptEngine* engine);
// set(index, value), or set(array[, start]) and set(start, array) to copy
// the numbers of a script array in from start on.
QScriptValue set(QScriptContext* context, QScriptEngine* engine);
// subarray(begin[, end]): a view of the same buffer.
QScriptValue subarray(QScriptContext* context, QScriptEngine* engine);
// slice(begin[, end]): a copy with a buffer of its own, zero past the end.
QScriptValue slice(QScriptContext* context, QScriptEngine* engine);

} // namespace TypedArrayMethods

#endif
