#ifndef VORNPOSTHTTPOBJECT_H
#define VORNPOSTHTTPOBJECT_H

#include <QPointer>
#include <QScriptString>
#include <QScriptValue>
#include <QVector>

#include <array>

class QScriptEngine;
class VornHttpConnection;

// Makes the script object `http` of a request: a fresh wrapper of the
// connection every time, so what a script adds to it is gone by the next
// request. mapName and toString come from one prototype per engine. The
// answer methods most handlers call are native functions bound to the
// connection and put where the wrapper looks first: the engine's own methods
// scan the connection's meta-object on a fresh wrapper and resolve their
// overloads on every call.
class VornPostHttpObject
{
public:
    QScriptValue wrap(QScriptEngine* engine, VornHttpConnection* http);
    // The text of the script whose handler gets the wrappers.
    void noteHandlerText(const QString& text);

private:
    void prepare(QScriptEngine* engine, VornHttpConnection* http);
    QVector<QScriptValue> boundMethods(QScriptEngine* engine, VornHttpConnection* http) const;

    QPointer<QScriptEngine> m_engine;
    QScriptValue m_prototype;
    QVector<QScriptString> m_methodNames;
    // By the order of the native methods.
    std::array<bool, 2> m_unnamed{};
};

#endif
