#ifndef PLUGIN_MEM_H
#define PLUGIN_MEM_H

#include <QElapsedTimer>
#include <QMap>
#include <QVariant>

#include "plugin_base.h"

class QScriptEngine;

// The memory plug-in's global object, itself the script object: the host
// process's status figures from the kernel, read again only when the last
// reading is older than `period` ms, so scripts may ask often.
class PluginMEM : public Plugin_base
{
    Q_OBJECT
    Q_PROPERTY(QString allKeys READ getAllKeys)
    Q_PROPERTY(QVariant map READ getMap)
    Q_PROPERTY(int period READ getPeriod WRITE setPeriod)
public:
    PluginMEM(QObject* parent, QScriptEngine* engine);

public slots:
    QVariant procInfoValByKey(QString key);
    bool existProcInfoKey(QString key);
    QString getAllKeys();
    QVariant getMap();
    int getPeriod();
    void setPeriod(int v);

private slots:
    void getProcRevision();
    void deinit();

private:
    void resetTimeSysProcRevision();

    int period = 1000;
    QMap<QString, QVariant> map;

    static QElapsedTimer s_timeSysProcRevision;
};

#endif
