#ifndef PLUGIN_ADVANTECH_H
#define PLUGIN_ADVANTECH_H

#include <QMutex>
#include <QScriptValue>
#include <QVariant>

#include "plugin_base.h"

class QScriptContext;
class QScriptEngine;

// The Advantech plug-in's object: installs the Advantech constructor and
// carries the tag shared by it and every Advantech object of the process.
class Plugin_Advantech : public Plugin_base
{
    Q_OBJECT
public:
    Plugin_Advantech(QObject* parent, QScriptEngine* engine);

    Q_INVOKABLE QScriptValue install(QObject* obj);
    Q_INVOKABLE QString objects() const;

    static QScriptValue js_tag(QScriptContext* context, QScriptEngine* engine);
    // The tag accessor on `target`.
    static void defineTag(QScriptEngine* engine, const QScriptValue& target);

private:
    static QVariant s_tag;
    static QMutex m_mutexTag;
};

#endif
