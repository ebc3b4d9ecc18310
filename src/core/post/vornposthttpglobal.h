#ifndef VORNPOSTHTTPGLOBAL_H
#define VORNPOSTHTTPGLOBAL_H

#include <QPointer>
#include <QScriptValue>

class QScriptContext;
class QScriptEngine;

// The `http` global of a post's engine: a getter on the global object,
// read-only, undeletable and hidden like the other host globals, answering
// the wrapper of the request being answered. Setting the wrapper and taking
// it away again then writes nothing to the global object, where each write
// replaced the property and cost as much as a small script.
class VornPostHttpGlobal
{
public:
    static constexpr char kName[] = "http";

    // Installs the getter in an engine the first time it is set there.
    void set(QScriptEngine* engine, const QScriptValue& wrapper, QObject* connection);
    void clear();
    bool holds(const QObject* connection) const { return connection && m_connection.data() == connection; }

private:
    static QScriptValue read(QScriptContext* context, QScriptEngine* engine, void* self);
    static QScriptValue ignoreAssignment(QScriptContext* context, QScriptEngine* engine);
    void install(QScriptEngine* engine);

    // Invalid once the engine it was installed in is deleted.
    QScriptValue m_getter;
    QScriptValue m_value;
    QPointer<QObject> m_connection;
};

#endif
