#ifndef PLUGIN_JV8_H
#define PLUGIN_JV8_H

#include <QMutex>
#include <QScriptContext>
#include <QScriptValue>
#include <QVariant>

#include "plugin_base.h"

class QScriptEngine;

// The QML/JS bridge plug-in's global object: installs the Jv8 constructor
// into an engine and carries the tag that every engine of the process
// shares, on itself and on every bridge object.
class Plugin_Jv8 : public Plugin_base
{
    Q_OBJECT
public:
    Plugin_Jv8(QObject* parent, QScriptEngine* engine);
    ~Plugin_Jv8() override;

    Q_INVOKABLE QScriptValue install(const QScriptValue& obj);
    Q_INVOKABLE QString objects() const;

    static QScriptValue js_tag(QScriptContext* context, QScriptEngine* engine);

private:
    static QVariant s_tag;
    static QMutex m_mutexTag;
};

#endif
