#ifndef VORNPOSTSCRIPTHOOKS_H
#define VORNPOSTSCRIPTHOOKS_H

#include <QScriptValue>
#include <QString>

// What evaluating a script needs of its post: the report of an uncaught
// exception, which raises the post's _exception signal, and the debugger a
// script asks for. The post implements it.
class VornPostScriptHooks
{
public:
    virtual ~VornPostScriptHooks() = default;

    // Reports and clears the uncaught exception of the engine of result;
    // returns result.
    virtual QScriptValue reportUncaught(const QString& fileName, const QScriptValue& result) = 0;
    // A program whose first line starts with "debug" runs under the debugger.
    virtual void debuggerRequested() = 0;
};

#endif
