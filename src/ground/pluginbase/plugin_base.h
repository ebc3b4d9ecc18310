#ifndef PLUGIN_BASE_H
#define PLUGIN_BASE_H

#include <QObject>
#include <QScriptContext>
#include <QScriptValue>
#include <QStringList>

#include "vornloglevel.h"

class QScriptEngine;

// Base of every plug-in's global object and script-creatable plug-in class.
// Reaches the host only by object and class names, never by linking.
class Plugin_base : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool traceLog READ traceLog WRITE setTraceLog)
public:
    Plugin_base(QObject* parent, QScriptEngine* engine);

    bool traceLog() const { return m_traceLog; }
    void setTraceLog(bool on);

    static void connect_msg(QObject* obj);
    static void connect_msg(QObject* sender, QObject* receiver);

    QScriptValue getScriptValueThis(QScriptEngine* engine);
    QScriptValue throwScript(const QString& text, QScriptContext::Error kind = QScriptContext::TypeError);
    bool loadLib(QObject* server, const QString& name);
    bool isGuiApp();

    // The engine that a script hands to install(scriptEngine); anything else
    // is reported and gives null.
    QScriptEngine* installEngine(const QScriptValue& arg);

    QScriptEngine* engine() const { return m_engine; }
    const QStringList& scriptConstructorNames() const { return m_ctorNames; }

    static QObject* findServer();

signals:
    void s_msg(const char* file, int line, const char* function, const QString& text, int level);

public slots:
    bool setScriptValueThis(const QScriptValue& scriptValue);

protected slots:
    void msg(const char* fl, int ln, const char* fn, const QString& msg, int val);

public:
    Q_INVOKABLE void disableTraceLog();
    Q_INVOKABLE void enableTraceLog(bool trace);
    Q_INVOKABLE void enableTraceLog();

protected:
    QStringList m_ctorNames;

private:
    QScriptValue m_scriptThis;
    bool m_traceLog = false;
    QScriptEngine* m_engine = nullptr;
    bool m_libLoaded = false;

    static int m_isGuiApp;
};

// Emits s_msg with the caller's position.
#define PLUGIN_MSG(text, level) emit s_msg(__FILE__, __LINE__, __FUNCTION__, (text), (level))

#endif
