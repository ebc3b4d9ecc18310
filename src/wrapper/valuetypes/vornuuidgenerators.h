#ifndef VORNUUIDGENERATORS_H
#define VORNUUIDGENERATORS_H

#include <QScriptValue>

class QScriptContext;
class QScriptEngine;

// The generator members of Uuid objects: the random engines, libuuid's
// system and time-based values, and name-based values from a namespace.
class VornUuidGenerators
{
public:
    VornUuidGenerators() = delete;

    static QScriptValue genMt19937(QScriptContext* context, QScriptEngine* engine);
    static QScriptValue genRandSsl(QScriptContext* context, QScriptEngine* engine);
    static QScriptValue genRanlux24(QScriptContext* context, QScriptEngine* engine);
    static QScriptValue genRanlux48(QScriptContext* context, QScriptEngine* engine);
    static QScriptValue genSystem(QScriptContext* context, QScriptEngine* engine);
    static QScriptValue genTime(QScriptContext* context, QScriptEngine* engine);
    // genName(name) from this object's value; genName(namespace, name), the
    // two in either order.
    static QScriptValue genName(QScriptContext* context, QScriptEngine* engine);
};

#endif
