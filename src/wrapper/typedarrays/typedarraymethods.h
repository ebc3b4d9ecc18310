#ifndef TYPEDARRAYMETHODS_H
#define TYPEDARRAYMETHODS_H

#include <QScriptValue>

class QScriptContext;
class QScriptEngine;

// Methods that fill, move, search and print elements in place, for every
// element type; none runs script code between its reads and writes. On an
// object that is no typed array they answer undefined, -1 or false.
namespace TypedArrayMethods {

// fill(value[, start[, end]]) and copyWithin(target, start[, end]), the
// latter for overlapping ranges too: negative bounds count from the end,
// and every bound is clamped to the length.
QScriptValue fill(QScriptContext* context, QScriptEngine* engine);
QScriptValue copyWithin(QScriptContext* context, QScriptEngine* engine);
QScriptValue reverse(QScriptContext* context, QScriptEngine* engine);
// indexOf(value[, start]) and includes(value[, start]) compare the value
// unconverted: a number with the elements' numbers (BigInt objects too on
// the 64-bit types); includes alone finds NaN.
QScriptValue indexOf(QScriptContext* context, QScriptEngine* engine);
QScriptValue includes(QScriptContext* context, QScriptEngine* engine);
// The elements as text joined by commas.
QScriptValue toString(QScriptContext* context, QScriptEngine* engine);

} // namespace TypedArrayMethods

#endif
