#ifndef PLUGIN_WEBKIT_H
#define PLUGIN_WEBKIT_H

#include <QList>
#include <QScriptValue>

#include "plugin_base.h"

// The web view plug-in's global object: makes browser windows for the
// engine a script hands it and keeps them, in order of creation, until they
// go.
class PluginWebkit : public Plugin_base
{
    Q_OBJECT
public:
    PluginWebkit(QObject* parent, QScriptEngine* engine);
    ~PluginWebkit() override;

public slots:
    QScriptValue newBrowser(QObject* obj);
    QScriptValue newBrowser();

private slots:
    void sl_destroyed(QObject* obj);

private:
    static bool hasWidgets();

    QList<QObject*> m_windows;
};

#endif
