#ifndef VORNPOST_H
#define VORNPOST_H

#include <QDateTime>
#include <QDomElement>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QScriptContext>
#include <QScriptValue>
#include <QTimer>
#include <QVariant>

#include "vornhttphandler.h"
#include "vornscriptwrappers.h"
#include "vornxmlextendableobject.h"

class VornHttpConnection;
class VornPostHost;

// A named script container: one per `post` element of the main configuration,
// a child of the server. It owns one script engine (made by init), is the
// global `post` of that engine and runs the init, cmd and end handlers.
class VornPost : public VornXmlExtendableObject, public VornHttpHandler
{
    Q_OBJECT
    Q_PROPERTY(bool isDebugging READ isDebugging NOTIFY isDebuggingChanged)
    Q_PROPERTY(bool isProfiling READ isProfiling NOTIFY isProfilingChanged)
    Q_PROPERTY(QString postName READ postName NOTIFY postNameChanged)
    Q_PROPERTY(bool isInitialized READ isInitialized NOTIFY isInitializedChanged)
    Q_PROPERTY(QString defDirs READ defDirs WRITE setDefDirs NOTIFY defDirsChanged)

public:
    VornPost(QObject* server, const QDomElement& element, const QDir& postDir, const QString& configFile);
    ~VornPost() override;

    bool isDebugging() const { return m_debugging; }
    bool isProfiling() const { return m_profilingLevel != 0; }
    QString postName() const { return objectName(); }
    bool isInitialized() const { return m_initialized; }
    QString defDirs() const { return m_defDirsText; }
    void setDefDirs(QString dirs);

    // The server's status slot keeps this flag.
    bool isStopped() const { return m_stopped; }
    void setStopped(bool stopped) { m_stopped = stopped; }
    QScriptEngine* scriptEngine() const { return engine.data(); }
    QDomElement element() const { return m_configElement; }

    // Reports and clears an uncaught exception of the engine of result (or
    // of the post); a failing start or stop script ends the host.
    QScriptValue hasUncaughtException(QString fileName, QScriptValue result);
    void logJs(QScriptEngine* engine, QString text, int level);

    QVariantList pushLoadedScript(QScriptEngine* engine, const QString& fullPath);
    void popLoadedScript(QScriptEngine* engine, QVariantList& list);

    QString stringifyArgs();
    QScriptValue jsonParse(const QString& text);
    void updSysTime(qint64 msecs);
    bool isEvaluating() const;
    QObject* findObject(const QString& name) const;

    // Edition hook: the desktop edition detaches its debugger window.
    void detachDebugger();

signals:
    void postNameChanged(QString);
    void isDebuggingChanged(bool);
    void isProfilingChanged(bool);
    void isInitializedChanged(bool);
    void defDirsChanged(QString);
    void sig_status(int);
    void stop();
    void initialized();
    void signalFinished();
    void _exception(QString);
    void message(QVariant data, QString senderPostName);
    void mess_toServer(QVariant data, QString resiverPostName);
    void sig_menu_clear(QObject*, int);
    void sig_menu_add(QObject*, QString, QString, QScriptValue);
    void sig_menu_sep(QObject*, int);

public slots:
    void send_toPost(QVariant data, QString resiverPostName = QString());
    void mess_fromSrv(QVariant data, QString senderPostName);
    void halt();
    void init();
    void end(bool isReboot = false);
    void reset();
    void finished();
    // Edition hook: the desktop edition attaches its debugger window.
    void debuger(bool on);

private slots:
    void finish();
    void finish_timeout();
    void scriptException(QScriptValue exception);
    void del(QObject* object);

protected slots:
    void plugin_msg(const char* file, int line, const char* func, QString text, int level);
    void garbageCollection();

public:
    Q_INVOKABLE void calcDefDirs();
    Q_INVOKABLE bool processEvents(ushort ms = 5, bool e = false);
    Q_INVOKABLE QVariant info(QString ask);
    Q_INVOKABLE QString status();
    Q_INVOKABLE int statusInt();
    Q_INVOKABLE QScriptValue log(QScriptValue varLvl, QScriptValue varMsg = QScriptValue());
    Q_INVOKABLE bool existScript(QString sname, bool* ok = nullptr, QDateTime* dt = nullptr);
    Q_INVOKABLE QString loadScript(QString sname, bool* ok = nullptr, QDateTime* dt = nullptr,
                                   QString* realFileName = nullptr);
    Q_INVOKABLE QScriptValue evalScript(QScriptValue varSname, bool* ok = nullptr, QDateTime* dt = nullptr);
    Q_INVOKABLE QScriptValue evalString(QScriptValue varProgram, QString sname = QString(), bool* ok = nullptr);
    Q_INVOKABLE QScriptValue eval(QString scr, QString fileName = QString());
    Q_INVOKABLE QString findSpecialFileName(QString sname, bool* ok = nullptr, QDateTime* dt = nullptr);
    Q_INVOKABLE bool isExistObject(QString name);
    Q_INVOKABLE QScriptValue throwScript(QScriptValue var, bool logSteck);
    Q_INVOKABLE QScriptValue throwScript(QScriptValue var, QScriptContext::Error err = QScriptContext::SyntaxError);
    Q_INVOKABLE QString genName(QString prefix);
    Q_INVOKABLE void insertObject(QString objName, QObject* obj);
    Q_INVOKABLE QString stringify(QVariant value, QScriptValue replacer = QScriptValue(), uint space = 0);
    Q_INVOKABLE static QString type(QScriptValue v);

private:
    void setStatus(int status);
    bool refuseFromScript(const char* call);
    void createEngine();
    void installGlobals();
    void applyConfiguration();
    void applyExternalSettings();
    bool runHandlerScript(const char* handler, const QString& name);
    void completeStartUp();
    void runEndHandler();
    void abrt();
    void releaseChildren();
    void deleteObjects();
    void deleteJSengine();
    void resetCmdCache();
    QString specialDirText(const QString& dirs) const;
    QList<QObject*> postObjects() const;
    void destroyObject(QObject* object);

    // Null once the server is gone.
    VornPostHost* host() const;

    QPointer<QObject> serverRef;
    VornPostHost* m_host = nullptr;
    QPointer<QObject> consoleObject;
    QPointer<QObject> currentConnection;
    QString m_defDirsText;
    QDomElement m_configElement;
    QString m_configFile;
    QDateTime m_startTime;
    qint32 m_status = 0;
    bool m_initialized = false;
    bool m_stopped = true;
    QList<QPointer<QObject>> m_objects;
    QElapsedTimer m_exceptionTimer;
    QScriptValue m_jsonParse;
    QScriptValue m_jsonStringify;
    QScriptValue m_globalObjectValue;
    QScriptValue m_serverObject;
    QScriptValue m_scriptEngineObject;
    // The cmd handler cache; a new start-up makes the next request read it again.
    QFileInfo m_cmdScriptFile;
    qint64 m_cmdScriptModified = -1;
    QString m_cmdScriptText;
    qint32 m_cmdFunctionState = 0;
    QPointer<QTimer> m_garbageTimer;
    bool m_finishing = false;
    QString m_currentScriptDir;
    QString m_savedScriptDir;
    bool m_debugging = false;
    qint8 m_profilingLevel = 0;

    // HTTP
public:
    bool cmd(VornHttpConnection* connection);
    void setCurrentConnection(QObject* http);
    Q_INVOKABLE QScriptValue moveConnectionToDelay(QString name = QString());
    Q_INVOKABLE QScriptValue removeDelayConnection(QScriptValue dconn);

    QScriptEngine* httpEngine() const override;
    void httpSetCurrentConnection(QObject* connection) override;
    void httpLogJs(const QString& text, int level) override;
    QString httpStringifyArgs() override;
    QScriptValue httpJsonParse(const QString& text) override;
    QString httpFindSpecialFileName(const QString& name, bool* found, QDateTime* lastModified) override;
    QString httpProcTmplFile(const QString& fileName, bool* ok) override;
    bool httpTemplateDynamic() const override;
    QString httpDefDirs() const override;

private:
    QScriptValue httpWrapper(VornHttpConnection* http);
    void setHttpGlobal(const QScriptValue& value);
    bool httpGlobalHolds(const QObject* http) const;
    bool isAnswered(const VornHttpConnection* http) const;
    void locateCmdScript();
    bool readCmdScript(VornHttpConnection* http);
    QScriptValue runCmdHandler(VornHttpConnection* http, const QScriptValue& wrapper, bool* ok);
    void reportCmdRun(VornHttpConnection* http, bool ok, const QScriptValue& result);
    QScriptValue removeDelayConnectionNamed(const QString& name);
    QScriptValue takeBackConnection(VornHttpConnection* http);

    QString m_cmdScriptName;
    QScriptValue m_cmdFunction;
    bool m_templateDynamic = false;
};

#endif
