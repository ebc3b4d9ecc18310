#ifndef VORNNESTINGGUARD_H
#define VORNNESTINGGUARD_H

#include <QScriptValue>

class QScriptContext;
class QScriptEngine;

// A native function in front of every method (not the signals) of a host
// object's wrapper that takes a QVariant, a QVariantList or a QVariantMap:
// the engine converts such an argument before the method runs, so the
// function refuses an argument nested deeper than VornValueNesting's limit
// with a RangeError and hands the others to the method as they came.
class VornNestingGuard
{
public:
    VornNestingGuard() = delete;

    // The engine looks up a wrapper's meta-object members before the
    // properties it was given with attributes, so the functions go in
    // without any, as a script's assignment would put them.
    static void guardMethods(QScriptEngine* engine, QScriptValue& wrapper);

private:
    static QScriptValue callChecked(QScriptContext* context, QScriptEngine* engine);
};

#endif
