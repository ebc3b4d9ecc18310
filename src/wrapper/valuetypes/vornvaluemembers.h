#ifndef VORNVALUEMEMBERS_H
#define VORNVALUEMEMBERS_H

#include <QScriptEngine>
#include <QScriptValue>

// The own members of a value-type instance, set from one table per type.
// Every instance gets its own function objects, so a native always finds
// the value in its call's this-object.
class VornValueMembers
{
public:
    VornValueMembers() = delete;

    enum Kind {
        // A hidden accessor and its enumerable set method, one function.
        Accessor,
        // A hidden accessor without a set method; a native that only reads
        // ignores what is assigned.
        Property,
        // An enumerable method; with a length it also carries `name` and
        // `length`.
        Method,
        // A method hidden from enumeration (`toString`, `toVariant` ...).
        Hidden,
        // Two enumerable methods "get" and "set" + Name, one function.
        Pair,
    };

    struct Member
    {
        const char* name;
        Kind kind;
        QScriptEngine::FunctionSignature native;
        int length = -1;
    };

    template <int N>
    static void attach(QScriptEngine* engine, QScriptValue& object, const Member (&members)[N])
    {
        attach(engine, object, members, N);
    }
    static void attach(QScriptEngine* engine, QScriptValue& object, const Member* members, int count);
};

#endif
