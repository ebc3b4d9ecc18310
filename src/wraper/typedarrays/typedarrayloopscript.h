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
// leaves the results by state.kind (TypedArraySteps::Results): numbers in
// state.out, or 32-bit integers (two code units each, low first) or
// verdicts (one unit, 0 or 1) in the text state.packed, and in the array
// state.codes where packed is not text; the reductions carry
// state.accumulator.
class TypedArrayLoopScript
{
public:
    TypedArrayLoopScript() = delete;

    // Called by the installation, before any script runs: keeps the
    // engine's Function.prototype.call and apply and String.fromCharCode in
    // the shared prototype's data, which scripts do not see.
    static void keepEngineFunctions(QScriptEngine* engine, QScriptValue& sharedPrototype);

    // An object holding the four functions, evaluated in a context of its
    // own, so that nothing of the caller's scope reaches them.
    static QScriptValue make(QScriptEngine* engine);
};

#endif
