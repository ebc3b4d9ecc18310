#ifndef PLUGIN_SETTING_H
#define PLUGIN_SETTING_H

#include <QScriptValue>

#include "plugin_base.h"

class QScriptEngine;

// The settings plug-in's global object: installs the VORN_ini constructor
// into an engine; the objects do all the work.
class Plugin_iniSetting : public Plugin_base
{
    Q_OBJECT
public:
    Plugin_iniSetting(QObject* parent, QScriptEngine* engine);

    Q_INVOKABLE QScriptValue install(const QScriptValue& obj);
    Q_INVOKABLE QString objects() const;
};

#endif
