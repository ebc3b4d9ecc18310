#ifndef TYPEDARRAYTRANSFORM_H
#define TYPEDARRAYTRANSFORM_H

#include <QScriptValue>

class QScriptContext;
class QScriptEngine;

// The methods that call a script function per element: map and filter
// make a new typed array of the same element type, reduce and reduceRight
// fold the elements into one value. Each element is read when its turn
// comes, so the callback's own writes are seen; the first exception ends
// the method with undefined and reaches the caller. On an object that is
// no typed array they answer undefined.
QScriptValue typedArrayMap(QScriptContext* context, QScriptEngine* engine);
QScriptValue typedArrayFilter(QScriptContext* context, QScriptEngine* engine);
QScriptValue typedArrayReduce(QScriptContext* context, QScriptEngine* engine);
QScriptValue typedArrayReduceRight(QScriptContext* context, QScriptEngine* engine);

#endif
