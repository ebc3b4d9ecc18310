#include "vornposthttpglobal.h"

#include <QScriptEngine>

void VornPostHttpGlobal::set(QScriptEngine* engine, const QScriptValue& wrapper, QObject* connection)
{
    if (m_getter.engine() != engine)
        install(engine);
    m_value = wrapper;
    m_connection = connection;
}

void VornPostHttpGlobal::clear()
{
    m_value = QScriptValue();
    m_connection = nullptr;
}

// A getter set through QScriptValue takes no attributes: defined as a
// script defines it, it is neither enumerable nor configurable. Without a
// setter, an assignment through the engine's own global object would hide
// it; the setter keeps it as it is.
void VornPostHttpGlobal::install(QScriptEngine* engine)
{
    m_getter = engine->newFunction(read, this);
    QScriptValue global = engine->globalObject();
    QScriptValue descriptor = engine->newObject();
    descriptor.setProperty(QStringLiteral("get"), m_getter);
    descriptor.setProperty(QStringLiteral("set"), engine->newFunction(ignoreAssignment));
    QScriptValue define = global.property(QStringLiteral("Object")).property(QStringLiteral("defineProperty"));
    define.call(QScriptValue(), QScriptValueList{global, QLatin1String(kName), descriptor});
}

QScriptValue VornPostHttpGlobal::ignoreAssignment(QScriptContext*, QScriptEngine* engine)
{
    return engine->undefinedValue();
}

QScriptValue VornPostHttpGlobal::read(QScriptContext*, QScriptEngine* engine, void* self)
{
    const QScriptValue& value = static_cast<const VornPostHttpGlobal*>(self)->m_value;
    return value.engine() == engine ? value : engine->undefinedValue();
}
