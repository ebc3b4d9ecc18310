#ifndef TYPEDARRAYINSTALLER_H
#define TYPEDARRAYINSTALLER_H

#include <QScriptValue>
#include <QString>

class QScriptContext;
class QScriptEngine;

// Puts "TypedArray", the ten typed array constructors with their
// prototypes, "ArrayBuffer" and "DataView" on the engine's global object.
// A post's engine gets it once, before BigInt and BigUint.
void installTypedArrays(QScriptEngine* engine);

// "TypedArray" itself makes nothing.
QScriptValue abstractTypedArrayCtor(QScriptContext* context, QScriptEngine* engine);
// "[TypedArray Int8Array]" and so on, named through the this-object's
// constructor.
QScriptValue typedArrayToString(QScriptContext* context, QScriptEngine* engine);
// The global name of the constructor running now, or empty text.
QString typedArrayName(QScriptEngine* engine);

#endif
