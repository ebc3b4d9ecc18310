#ifndef VORNSCRIPTMEMBERS_H
#define VORNSCRIPTMEMBERS_H

#include <QScriptEngine>
#include <QScriptValue>

// Native functions in place of the meta-object methods of the same names on
// a host object's wrapper.
class VornScriptMembers
{
public:
    VornScriptMembers() = delete;

    // The engine looks up a wrapper's meta-object members before the
    // properties it was given with attributes, so the function goes in
    // without any: a script of the same engine could assign over it, as it
    // could over the method.
    static QScriptValue hideMethod(QScriptEngine* engine, QScriptValue& wrapper, const char* name,
                                   QScriptEngine::FunctionSignature function, int length);
};

#endif
