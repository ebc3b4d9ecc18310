#ifndef VORN_JV8WRAPPER_H
#define VORN_JV8WRAPPER_H

#include <QScriptContext>
#include <QScriptEngine>
#include <QScriptValue>

// The script constructor "Jv8" of the QML/JS bridge object.
class VORN_Jv8Wrapper
{
public:
    VORN_Jv8Wrapper() = delete;

    static void registerWrapper(QScriptEngine* engine);
    static QScriptValue ctor(QScriptContext* context, QScriptEngine* engine);
};

#endif
