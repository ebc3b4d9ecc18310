#ifndef PLUGIN_PING_H
#define PLUGIN_PING_H

#include <QScriptValue>

#include "plugin_base.h"

class QScriptEngine;

// The ping plug-in's global object: installs the PingTaskWrap constructor
// into an engine. The dispatcher and the queues it serves are shared by
// every post and script thread of the process.
class PluginPing : public Plugin_base
{
    Q_OBJECT
public:
    PluginPing(QObject* parent, QScriptEngine* engine);

    Q_INVOKABLE QScriptValue install(const QScriptValue& obj);
};

#endif
