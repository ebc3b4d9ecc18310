#ifndef TYPEDARRAYLOOPSCRIPT_H
#define TYPEDARRAYLOOPSCRIPT_H

#include <QScriptValue>

class QScriptEngine;

// The script functions that call back per element for forEach, map and
// filter ("collect"), reduce and reduceRight: the engine calls one script
// function from another for a small part of what a call from native code
// costs. Each is called with a state object as this and (callback, this
// for the callback, first, array), calls the callback for state.elements,
// which are the elements from index `first` on, and returns how many it
// took: all of them, or fewer when state.written turns true after a
// callback or the callback's "call" is no longer the engine's. collect
// leaves each result in state.out, as a number where state.numbers is true
// (map) and as a boolean else (filter); the reductions carry
// state.accumulator.
class TypedArrayLoopScript
{
public:
    TypedArrayLoopScript() = delete;

    // Called by the installation, before any script runs: keeps the
    // engine's Function.prototype.call as the shared prototype's data,
    // which scripts do not see.
    static void keepEngineCall(QScriptEngine* engine, QScriptValue& sharedPrototype);

    // An object holding the four functions, evaluated in a context of its
    // own, so that nothing of the caller's scope reaches them.
    static QScriptValue make(QScriptEngine* engine);
};

#endif
