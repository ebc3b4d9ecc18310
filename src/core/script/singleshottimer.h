#ifndef SINGLESHOTTIMER_H
#define SINGLESHOTTIMER_H

#include <QByteArray>
#include <QScriptValue>
#include <QScriptValueList>

class QScriptEngine;

// One pending call of a single-shot timer.
class SingleShotTimer
{
public:
    int delay = 0;
    int line = -1;
    QScriptEngine* owner = nullptr;
    QScriptValue thisObject;
    QScriptValue function;
    QScriptValueList arguments;
    QByteArray source;
    QByteArray file;
    QByteArray functionName;

    // "singleShot(%1)%2: id %3" put into the action's form ("%1 [make]" ...).
    QString describe(int id, const char* action) const;
    void clear();
};

#endif
