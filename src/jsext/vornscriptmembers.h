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
    // Puts a native function in place of a method whose first parameter is
    // a variant, which passes an object of a script class holding bytes
    // (a ByteArray) as the variant of those bytes. The engine would
    // otherwise hand the method a map of the object's indices, built byte
    // by byte; the method reads the same bytes either way.
    static void passBytesAsVariant(QScriptEngine* engine, QScriptValue& wrapper, const char* name);
};

#endif
