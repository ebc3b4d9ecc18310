#ifndef VORNPOST_H
#define VORNPOST_H

#include <QDateTime>
#include <QDomElement>
#include <QPointer>
#include <QScriptContext>
#include <QScriptValue>
#include <QVariant>

#include <memory>

#include "vornhttphandler.h"
#include "vornpostcontext.h"
#include "vornpostmenu.h"
#include "vornpostscripthooks.h"
#include "vornpoststages.h"
#include "vornscriptwrappers.h"
#include "vornxmlextendableobject.h"

class VornHttpConnection;
class VornPostCmdHandler;
class VornPostEngineSetup;
class VornPostErrorReport;
class VornPostHost;
class VornPostLifecycle;
class VornPostObjectRegistry;
class VornPostPlugins;
class VornPostProfiling;
class VornPostScriptLoader;
class VornPostScriptLog;
class VornPostTemplates;

// A named script container: one per `post` element of the main configuration,
// a child of the server. It owns one script engine (made by init), is the
// global `post` of that engine and runs the init, cmd and end handlers. It
// forwards to its collaborators: the life cycle, the engine set-up, the
// script loader, the script log, the error report, the object registry and
// the cmd handler. They read its state through one context (VornPostContext)
// and return outcomes that the post applies; what they need of the post
// itself they reach through the small interfaces it implements (its menu,
// its script hooks, the stages of its life cycle), never through VornPost.
class VornPost : public VornXmlExtendableObject,
                 public VornHttpHandler,
                 public VornPostMenu,
                 public VornPostScriptHooks,
                 public VornPostStages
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
    qint8 profilingLevel() const { return m_profilingLevel; }
    void setProfilingLevel(qint8 level);
    // Puts the profiler's agent on the engine (level above 0) or takes it off.
    void profilingEnable(qint8 level);
    void logProfilerReport();
    QString postName() const { return objectName(); }
    bool isInitialized() const;
    QString defDirs() const { return m_defDirsText; }
    void setDefDirs(QString dirs);

    // The server's status slot keeps this flag.
    bool isStopped() const { return m_stopped; }
    void setStopped(bool stopped) { m_stopped = stopped; }
    QScriptEngine* scriptEngine() const { return engine.data(); }
    QDomElement element() const { return m_configElement; }
    // Null once the server is gone.
    VornPostHost* host() const;
    QObject* serverObject() const { return serverRef.data(); }
    // The engine a script value belongs to, else the post's.
    QScriptEngine* engineOf(const QScriptValue& value) const;
    // What the post's collaborators read of it.
    const VornPostContext& context() const { return m_context; }

    // Reports and clears an uncaught exception of the engine of result (or
    // of the post); a failing stop script ends the host.
    QScriptValue hasUncaughtException(QString fileName, QScriptValue result);
    void logJs(QScriptEngine* engine, QString text, int level);

    QVariantList pushLoadedScript(QScriptEngine* engine, const QString& fullPath);
    void popLoadedScript(QScriptEngine* engine, QVariantList& list);

    QString stringifyArgs();
    void updSysTime(qint64 msecs);
    bool isEvaluating() const;

    // Edition hook: the desktop edition detaches its debugger window.
    void detachDebugger();
    // Edition hook: install's "Q" names outside the host's table; the
    // desktop edition has GUI classes among them, the service edition none.
    bool installGuiClass(const QScriptValue& varClassName);
    // Edition hook: lets a script halted in the debugger run on; true while
    // the post is still busy.
    bool resumeDebugger();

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
    // The window travels as a QObject: the service build has no widgets.
    void sig_debugger_add(QObject*, QString);
    void sig_debugger_rem(QString);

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
    // The server's plug-in unloading reaches it by name.
    void deletePluginObjects(QString pluginName);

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
    // Inside a running script the value itself (in the variant); called
    // while the engine is at rest (a page over the web channel, which cannot
    // carry a script value) the value as plain data.
    Q_INVOKABLE QVariant eval(QString scr, QString fileName = QString());
    Q_INVOKABLE QString findSpecialFileName(QString sname, bool* ok = nullptr, QDateTime* dt = nullptr);
    Q_INVOKABLE bool isExistObject(QString name);
    // Scripts' form: `how` is a boolean (true logs the stack first) or an
    // error kind of QScriptContext::Error (SyntaxError without one). One
    // member, as the engine cannot choose between a boolean form and a
    // kind form for a number.
    Q_INVOKABLE QScriptValue throwScript(QScriptValue var, QScriptValue how = QScriptValue());
    // Host code's form.
    QScriptValue throwScript(QScriptValue var, QScriptContext::Error err);
    Q_INVOKABLE QString genName(QString prefix);
    Q_INVOKABLE void insertObject(QString objName, QObject* obj);
    Q_INVOKABLE int deleteObject(QScriptValue name1, QScriptValue name2 = QScriptValue(),
                                 QScriptValue name3 = QScriptValue(), QScriptValue name4 = QScriptValue());
    Q_INVOKABLE QScriptValue setGlobalObject(QScriptValue varName, QScriptValue var = QScriptValue());
    Q_INVOKABLE QScriptValue globalObject();
    Q_INVOKABLE QScriptValue loadPlugin(QScriptValue varPluginName);
    Q_INVOKABLE bool unloadPlugin(QString pluginName);
    Q_INVOKABLE bool isLoadedPlugin(QString pluginName);
    bool removeObject(QObject* obj);
    Q_INVOKABLE QString stringify(QVariant value, QScriptValue replacer = QScriptValue(), uint space = 0);
    Q_INVOKABLE static QString type(QScriptValue v);
    Q_INVOKABLE QStringList profilingResultsGetList(int sortBy = 0, bool full = false);
    Q_INVOKABLE QString profilingResultsGetStrn(int sortBy = 0, bool full = false);
    Q_INVOKABLE QString templateProc(QScriptValue templateByteArr, QString sname = QString());
    Q_INVOKABLE QString procTmplFile(QString sname, bool* ok = nullptr);
    QString processTemplate(QString& text, const QString& fileName);
    // Every cmd run starts as a static answer.
    void clearTemplateDynamic();
    // Value types, QDir and QFileInfo by name, into the engine of the name.
    Q_INVOKABLE bool install(QScriptValue varClassName, bool forse = false);
    // Edition hooks: the companion value types into an engine that lacks
    // them; a GUI class by name.
    Q_INVOKABLE void setRelatedFunc(QScriptEngine* eng);
    Q_INVOKABLE bool install_gui(QScriptValue varClassName);

private:
    // install_gui's first steps in both editions: the engine (null without
    // one or without a name) and whether the class is there, after the
    // related value types were installed.
    QScriptEngine* guiInstallEngine(const QScriptValue& varClassName, bool& present);

    void menuClear(int index) override;
    void menuSeparator(int index) override;
    void menuAdd(const QString& icoFile, const QString& text, const QScriptValue& func) override;
    QScriptValue reportUncaught(const QString& fileName, const QScriptValue& result) override;
    void debuggerRequested() override;

    void statusChanged(int status) override;
    void stopBegun() override;
    void startedUp() override;
    void workEnded() override;
    void profilingLevelTaken(qint8 level) override;
    void engineTaken(QScriptEngine* newEngine) override;
    void defaultDirsOpen() override;
    void debuggerConfigured(bool on) override;
    void debuggerDetaching() override;
    void engineGoing() override;
    QString specialDirText(const QString& dirs) const;

    QPointer<QObject> serverRef;
    VornPostHost* m_host = nullptr;
    QString m_defDirsText;
    QDomElement m_configElement;
    QString m_configFile;
    bool m_stopped = true;
    bool m_debugging = false;
    qint8 m_profilingLevel = 0;
    const VornPostContext m_context;

    std::unique_ptr<VornPostEngineSetup> m_engineSetup;
    std::unique_ptr<VornPostScriptLoader> m_scripts;
    std::unique_ptr<VornPostScriptLog> m_scriptLog;
    std::unique_ptr<VornPostErrorReport> m_errors;
    std::unique_ptr<VornPostObjectRegistry> m_objects;
    std::unique_ptr<VornPostTemplates> m_templates;
    std::unique_ptr<VornPostPlugins> m_plugins;
    std::unique_ptr<VornPostProfiling> m_profiling;
    std::unique_ptr<VornPostCmdHandler> m_cmd;
    std::unique_ptr<VornPostLifecycle> m_lifecycle;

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
};

#endif
