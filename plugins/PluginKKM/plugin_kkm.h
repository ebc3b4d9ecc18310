#ifndef PLUGIN_KKM_H
#define PLUGIN_KKM_H

#include <QScriptValue>

#include "plugin_base.h"

class QScriptEngine;

// The fiscal register plug-in's global object: installs the Fptr10
// constructor into an engine.
class PluginKKM : public Plugin_base
{
    Q_OBJECT
public:
    PluginKKM(QObject* parent, QScriptEngine* engine);

public slots:
    QScriptValue install(const QScriptValue& obj);
    QString objects() const;
};

#endif
