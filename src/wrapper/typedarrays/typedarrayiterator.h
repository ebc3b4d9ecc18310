#ifndef TYPEDARRAYITERATOR_H
#define TYPEDARRAYITERATOR_H

#include <QScriptValue>

class QScriptContext;
class QScriptEngine;

// keys(), values() and entries(): a new iterator over the this-object's
// elements, whose next() hands out {done, value} objects, each element
// read when it is asked for. Undefined for an object that is no typed
// array. Where scripts have defined a global Symbol with an "iterator"
// member, the iterator also holds next under that member's text.
QScriptValue typedArrayKeys(QScriptContext* context, QScriptEngine* engine);
QScriptValue typedArrayValues(QScriptContext* context, QScriptEngine* engine);
QScriptValue typedArrayEntries(QScriptContext* context, QScriptEngine* engine);

#endif
