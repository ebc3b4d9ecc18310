#ifndef PLUGIN_HID_H
#define PLUGIN_HID_H

#include <QScriptValue>

#include "plugin_base.h"

class QScriptEngine;

// The HID plug-in's object: installs the HID constructor into an engine.
class PluginHID : public Plugin_base
{
    Q_OBJECT
public:
    PluginHID(QObject* parent, QScriptEngine* engine);

public slots:
    QString objects() const;
    QScriptValue install(QObject* obj);
};

#endif
