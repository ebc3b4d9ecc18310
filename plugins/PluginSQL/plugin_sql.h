#ifndef PLUGIN_SQL_H
#define PLUGIN_SQL_H

#include <QMutex>
#include <QScriptContext>
#include <QScriptValue>
#include <QVariant>

#include "plugin_base.h"

class QScriptEngine;

// The SQL plug-in's global object: installs the VORN_SQL constructor into an
// engine and offers what all connections of the process share, the counter
// listing and one tag any script of any post can set and read.
class Plugin_SQL : public Plugin_base
{
    Q_OBJECT
public:
    Plugin_SQL(QObject* parent, QScriptEngine* engine);
    ~Plugin_SQL() override;

    Q_INVOKABLE QScriptValue install(const QScriptValue& obj);
    Q_INVOKABLE QString objects() const;

    static QScriptValue counters(QScriptContext* context, QScriptEngine* engine);
    static QScriptValue js_tag(QScriptContext* context, QScriptEngine* engine);
    // The listing under `countersName` and the tag accessor on `target`.
    static void defineShared(QScriptEngine* engine, const QScriptValue& target, const QString& countersName);

private:
    static QVariant s_tag;
    static QMutex m_mutexTag;
    static QMutex m_mutexCntrs;
};

#endif
