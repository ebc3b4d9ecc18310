#ifndef PLUGIN_NETWORK_H
#define PLUGIN_NETWORK_H

#include <QScriptValue>

#include "plugin_base.h"

class QScriptEngine;

// The network plug-in's global object: installs the constructors of the
// socket classes into a script engine and names them.
class Plugin_Network : public Plugin_base
{
    Q_OBJECT
    Q_PROPERTY(bool webSocketEnabled READ webSocketEnabled)
public:
    Plugin_Network(QObject* parent, QScriptEngine* engine);

    Q_INVOKABLE QScriptValue install(const QScriptValue& obj);
    Q_INVOKABLE QString objects() const;

    bool webSocketEnabled() const { return true; }
};

#endif
