#ifndef PLUGIN_PROCESS_H
#define PLUGIN_PROCESS_H

#include <QMutex>
#include <QScriptValue>
#include <QVariant>

#include "plugin_base.h"

class QScriptContext;
class QScriptEngine;

// The process plug-in's global object: installs the VORN_Proc constructor
// into an engine and carries the plug-in-wide tag, one value that the
// plug-in object and every VORN_Proc of the process read and write.
class Plugin_Proc : public Plugin_base
{
    Q_OBJECT
public:
    Plugin_Proc(QObject* parent, QScriptEngine* engine);

    Q_INVOKABLE QScriptValue install(const QScriptValue& obj);
    Q_INVOKABLE QString objects() const;

    // Getter and setter of the accessor "tag", in any engine of any thread.
    static QScriptValue js_tag(QScriptContext* context, QScriptEngine* engine);
    static void registerProcessMetaTypes();

private:
    static QVariant s_tag;
    static QMutex m_mutexTag;
};

#endif
