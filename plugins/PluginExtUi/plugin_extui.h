#ifndef PLUGIN_EXTUI_H
#define PLUGIN_EXTUI_H

#include <QScriptValue>

#include "plugin_base.h"

// The external UI plug-in's global object: installs the VORNUiExt
// constructor and the value types forms use into an engine.
class Plugin_ExtUi : public Plugin_base
{
    Q_OBJECT
public:
    Plugin_ExtUi(QObject* parent, QScriptEngine* engine);

    Q_INVOKABLE QScriptValue install(QObject* obj);
    Q_INVOKABLE QString objects() const;

private:
    void runSetupScript(QScriptEngine* engine) const;
};

#endif
