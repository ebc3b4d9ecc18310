#ifndef TYPEDARRAYLOOPSCRIPT_H
#define TYPEDARRAYLOOPSCRIPT_H

#include <QScriptValue>

class QScriptEngine;

// The script functions that call back per element for forEach, map,
// filter and the reductions: a script loop calls a script function for a
// small part of what a call from native code costs. Each step is called
// with a state object as this and (callback, this for the callback, first,
// array, passed), calls the callback for state.elements, the elements from
// index `first` on, and returns how many callbacks it made: all, or fewer
// when state.elements was cut short (a write into the buffer, see
// ArrayBufferWatch) or, for a callback called through its call, when that
// is no longer the engine's. passed is -1 for a callback called through
// call with the this given, else the number of arguments, from the first,
// that a plain call passes it (directArguments). The steps that keep
// results leave them in state.results and, while apply is the engine's, as
// text in state.packed; the reductions carry state.accumulator.
class TypedArrayLoopScript
{
public:
    TypedArrayLoopScript() = delete;

    // What a step keeps of each callback's result: nothing, the
    // accumulator, the low 16 bits of its ToInt32 (one code unit), all 32
    // (two units, low first), its number, or its verdict (one bit, sixteen
    // to a unit, the lowest bit first).
    enum class Step { ForEach, Reduce, ReduceRight, MapLow16, MapInt32, MapNumber, Filter };

    // Called by the installation, before any script runs: keeps the
    // engine's Function.prototype.call, apply and toString and
    // String.fromCharCode in the shared prototype's data, which scripts do
    // not see.
    static void keepEngineFunctions(QScriptEngine* engine, QScriptValue& sharedPrototype);

    // An object holding the steps and the kept toString, evaluated in a
    // context of its own, so that nothing of the caller's scope reaches
    // them.
    static QScriptValue make(QScriptEngine* engine);

    static QScriptValue step(const QScriptValue& made, Step step);

    // What a plain call of callback passes it (see the steps), or -1 where
    // only a call through call with the this given does what a call from
    // native code does: a plain call gives the engine's own global as this
    // rather than the host's, and the fewer arguments a callback is passed,
    // up to those it names, the less the call costs. So a script function
    // whose source names neither this nor eval is passed those of `all`
    // that it names, or all of them when its source names arguments.
    static int directArguments(QScriptEngine* engine, const QScriptValue& made, const QScriptValue& callback, int all);
};

#endif
