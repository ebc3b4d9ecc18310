#ifndef VORNBYTEARRAYCALLS_H
#define VORNBYTEARRAYCALLS_H

#include <QScriptValue>

class QScriptContext;
class QScriptEngine;

// The ByteArray methods that loops call most, as native functions of a
// plain object in front of the prototype's slots. The engine finds and
// calls them without its QObject binding, which converts the name to
// Latin-1 for each look-up, walks the overloads and looks up every
// argument's and the result's type by name. A call on something without
// bytes is left to the slot of the same name, which says what is wrong.
class VornByteArrayCalls
{
public:
    // Puts the functions on `front`; `slotMethods` is the prototype's QObject.
    static void install(QScriptValue& front, const QScriptValue& slotMethods);

private:
    static QScriptValue append(QScriptContext* context, QScriptEngine* engine);
    static QScriptValue bySlot(QScriptContext* context, const char* name);
};

#endif
