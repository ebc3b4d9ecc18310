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
// set(index, value), or set(source[, start]) and set(start, source) to copy
// the numbers of a script array or the elements of a typed array in from
// start on; a RangeError when they do not fit there.
QScriptValue set(QScriptContext* context, QScriptEngine* engine);
// subarray(begin[, end]) and slice(begin[, end]): a view of the same
// buffer, and a copy with a buffer of its own. Negative bounds count from
// the end, and both are clamped to the view.
QScriptValue subarray(QScriptContext* context, QScriptEngine* engine);
QScriptValue slice(QScriptContext* context, QScriptEngine* engine);

} // namespace TypedArrayMethods

#endif
