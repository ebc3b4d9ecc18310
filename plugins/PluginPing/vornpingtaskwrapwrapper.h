#ifndef VORNPINGTASKWRAPWRAPPER_H
#define VORNPINGTASKWRAPWRAPPER_H

#include <QScriptContext>
#include <QScriptValue>

class QScriptEngine;

// The script constructor "PingTaskWrap", callable with or without `new`.
class VornPingTaskWrapWrapper
{
public:
    VornPingTaskWrapWrapper() = delete;

    static void registerWrapper(QScriptEngine* engine);
    static QScriptValue ctor(QScriptContext* context, QScriptEngine* engine);
};

#endif
