#ifndef VORNSERVER_H
#define VORNSERVER_H

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QScriptValue>
#include <QScriptable>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtNetwork/QLocalSocket>

#include <functional>
#include <memory>

#include "vornhttphost.h"
#include "vornlifecyclehost.h"
#include "vornposthost.h"

class QAbstractSocket;
class QScriptContext;
class QScriptEngine;
class VornHttpConnection;
class VornPluginInterface;
class VornPost;
class VornServerPrivate;
struct VornUpdateOffer;

// The one host object of a process (object name "server", script global
// "server"). Scripts and plug-ins reach it by member name only, so the names
// below are its script interface. It forwards to its collaborators
// (vornserver_p.h): the life cycle, the command answers, the information
// queries and the parts they share (the post registry, the listener set, the
// special file names, the request dispatch, the plug-in loader, the cookie
// store), and to the environment, text and file functions. The life cycle
// reaches back through VornLifecycleHost alone, which turns its steps into
// the signals below.
// QScriptable: a call from a script thread that the edition refuses becomes
// that script's error.
class VornServer : public QObject, public QScriptable, public VornHttpHost, public VornPostHost,
                   private VornLifecycleHost
{
    Q_OBJECT
    Q_PROPERTY(int maxPendingConnections READ maxPendingConnections WRITE setMaxPendingConnections NOTIFY maxPendingConnectionsChanged)
    Q_PROPERTY(int timeout_end READ timeout_end WRITE setTimeout_end NOTIFY timeout_endChanged)
    Q_PROPERTY(QString language READ language NOTIFY languageChanged)
    Q_PROPERTY(bool supportsSsl READ supportsSsl NOTIFY supportsSslChanged)
    Q_PROPERTY(qlonglong etimer_ms READ etimer_ms WRITE setEtimer NOTIFY etimerChanged)
    Q_PROPERTY(qlonglong etimer_us READ etimer_us WRITE setEtimer NOTIFY etimerChanged)
    Q_PROPERTY(qlonglong etimer_ns READ etimer_ns WRITE setEtimer NOTIFY etimerChanged)
    Q_PROPERTY(int delayAnsMs READ delayAnsMs WRITE setDelayAnsMs NOTIFY delayAnsMsChanged)
    Q_PROPERTY(int http_port READ http_port NOTIFY http_portChanged)
    Q_PROPERTY(int https_port READ https_port NOTIFY https_portChanged)
    Q_PROPERTY(bool https READ https NOTIFY httpsChanged)
    Q_PROPERTY(QString auth READ auth NOTIFY authChanged)
    Q_PROPERTY(bool authOS READ authOS NOTIFY authOSChanged)
    Q_PROPERTY(QString cfgFile READ cfgFile NOTIFY cfgFileChanged)
    Q_PROPERTY(QString favicon READ favicon NOTIFY faviconChanged)
    Q_PROPERTY(int maxSizeBodyPOST READ maxSizeBodyPOST WRITE setMaxSizeBodyPOST NOTIFY maxSizeBodyPOSTChanged)
    Q_PROPERTY(int statFileCacheSec READ statFileCacheSec WRITE setStatFileCacheSec NOTIFY statFileCacheSecChanged)
    Q_PROPERTY(int liveTimeNotUseCookieSec READ liveTimeNotUseCookieSec WRITE setLiveTimeNotUseCookieSec NOTIFY liveTimeNotUseCookieSecChanged)
    Q_PROPERTY(bool compressor READ compressor WRITE setCompressor NOTIFY compressorChanged)
    Q_PROPERTY(bool ignoreSelfSignSsl READ ignoreSelfSignSsl NOTIFY ignoreSelfSignSslChanged)
    Q_PROPERTY(QString sysArchBuild READ sysArchBuild NOTIFY sysArchBuildChanged)
    Q_PROPERTY(QString serviceName READ serviceName NOTIFY serviceNameChanged)
    Q_PROPERTY(QString serviceNameExt READ serviceNameExt NOTIFY serviceNameExtChanged)
    Q_PROPERTY(bool isService READ isService NOTIFY isServiceChanged)
    Q_PROPERTY(QString sysType READ sysType CONSTANT)
    Q_PROPERTY(QString sysArch READ sysArch CONSTANT)
    Q_PROPERTY(bool gui READ gui CONSTANT)
    Q_PROPERTY(int logTrsh READ logTrsh WRITE setLogTrsh NOTIFY logTrshChanged)

public:
    // At once: init() runs inside the constructor; else from the event loop.
    enum StartMode { StartNow, StartFromEventLoop };
    // A service runs under the name given to the constructor, an application
    // under the application name.
    enum RunMode { RunAsApplication, RunAsService };

    VornServer(QObject* parent, StartMode start, RunMode run, const QString& serviceName = QString());
    ~VornServer() override;

    // How often each post was restarted, kept across server objects.
    static QList<int>& postRestartCounters();

    // Status table shared with the posts.
    Q_INVOKABLE static QString statusStr(int code);

    int postCount() const;
    // The live post of that name, else the first live post.
    VornPost* postByName(const QString& name);
    bool postsEvaluating();
    // Case-insensitive, as names must differ for the file system.
    bool postNameTaken(const QString& name);

    bool isListening() const;
    bool listen();
    void close();
    QString pidFileName() const;

    // Flags read by the service edition and the posts.
    bool requestPause() const;
    void setRequestPause(bool on);
    bool serviceStopping() const override;
    void setServiceStopping(bool on);

    // Property accessors.
    int maxPendingConnections() const;
    void setMaxPendingConnections(int value);
    int timeout_end() const override;
    void setTimeout_end(int ms);
    QString language() const;
    bool supportsSsl() const;
    qlonglong etimer_ms() const;
    qlonglong etimer_us() const;
    qlonglong etimer_ns() const;
    void setEtimer(qlonglong);
    int delayAnsMs() const;
    void setDelayAnsMs(int ms);
    int http_port() const;
    int https_port() const;
    bool https() const;
    QString auth() const;
    bool authOS() const;
    QString cfgFile() const;
    QString favicon() const;
    int maxSizeBodyPOST() const;
    void setMaxSizeBodyPOST(int bytes);
    int statFileCacheSec() const;
    void setStatFileCacheSec(int sec);
    int liveTimeNotUseCookieSec() const;
    void setLiveTimeNotUseCookieSec(int sec);
    bool compressor() const;
    void setCompressor(bool on);
    bool ignoreSelfSignSsl() const;
    QString sysArchBuild() const;
    QString sysType() const;
    QString sysArch() const;
    int logTrsh() const;
    void setLogTrsh(int level);

    // Edition layer (desktop or console), one implementation per edition.
    QString serviceName() const;
    QString serviceNameExt() const;
    bool isService() const;
    bool gui() const;
    void dialogCritical(const QString& text, const QString& title) override;
    void connectGuiSignals(VornPost* post);
    void deleteTray();
    static QScriptValue js_dialog(QScriptContext* context, QScriptEngine* engine);
    static QScriptValue js_trayMessage(QScriptContext* context, QScriptEngine* engine);
    // Desktop edition: the choosers' answer outside the GUI thread.
    void refuseOutsideGuiThread(const char* function);
    // Desktop edition: lets halted debuggers run on; the posts still busy.
    int resumeDebuggers();

    // What posts need of the server.
    QScriptValue installServerObject(QScriptEngine* engine) override;

    // The plug-in loader (pluginExist is a script method too).
    QObject* loadPlugin(const QString& pluginName, bool* loaded = nullptr) override;
    QObject* pluginObject(const QString& pluginName) override;
    bool unloadPlugin(const QString& pluginName) override;
    VornPluginInterface* pluginInterface(const QString& pluginName);

    // The cookie store's expiry and the variables' end.
    void clearLongNotUseCookies();
    void clearVars();
    // The socket of the command channel, empty until it is open.
    QString commandChannelPath() const;

    // Utility services of other host code.
    bool setSslPrivateKey(QAbstractSocket* socket);
    void log(QObject* sender, const QString& text, int level);
    bool isTcpPortUsed(quint16 port) const;
    bool isUdpPortUsed(quint16 port) const;
    // The operating-system account check: the callback a post's script
    // registered answers it; without one the answer is -1 and the standard
    // authentication is switched back on.
    QVariant authOS(const QString& user, const QString& password);
    void registerAuthCallback(const QScriptValue& thisObject, const QScriptValue& function, QScriptEngine* engine);

    // What listeners and connections need of the server.
    VornHttpSettings httpSettings() const override;
    bool httpSetSslPrivateKey(QAbstractSocket* socket) override;
    const VornHttpHandler* httpPostOfSession(const QString& session) override;
    QString httpParseSpecialFileName(const QString& name) override;
    QString httpFindSpecialFileName(const QString& name, bool* found) override;
    bool httpSpecialFileNameExist(const QString& name) override;
    bool httpIsTcpPortUsed(quint16 port) override;
    void httpAddConnection(QObject* socket) override;
    bool httpAdmitForwarded(QObject* socket) override;

signals:
    void sig_status(int status);
    void finished();
    void stop();
    void initialized();
    void not_listen();
    void sig_post_add(const QString& postName);
    void sig_post_rem(const QString& postName);
    void sig_menu_clear(QObject*, int);
    void sig_menu_add(QObject*, const QString&, const QString&, const QScriptValue&);
    void sig_menu_sep(QObject*, int);
    // The window travels as a QObject: the service build has no widgets.
    void sig_debugger_add(QObject*, const QString&);
    void sig_debugger_rem(const QString&);
    void maxPendingConnectionsChanged(int);
    void timeout_endChanged(int);
    void defDirsChanged(const QString&);
    void supportsSslChanged(bool);
    void languageChanged(const QString&);
    void etimerChanged(qlonglong);
    void delayAnsMsChanged(int);
    void http_portChanged(int);
    void https_portChanged(int);
    void httpsChanged(bool);
    void authChanged(const QString&);
    void authOSChanged(bool);
    void cfgFileChanged(const QString&);
    void faviconChanged(const QString&);
    void maxSizeBodyPOSTChanged(int);
    void statFileCacheSecChanged(int);
    void liveTimeNotUseCookieSecChanged(int);
    void compressorChanged(bool);
    void ignoreSelfSignSslChanged(bool);
    void sysArchBuildChanged(const QString&);
    void serviceNameChanged(const QString&);
    void serviceNameExtChanged(const QString&);
    void isServiceChanged(bool);
    void logTrshChanged(int);
    void update_finder(const QVariant& offer);
    void serialQueue_idle(const QString& port);

public slots:
    void mess_fromPost(const QVariant& data, const QString& resiverPostName);
    void halt();
    bool init();
    void end();
    void restart();
    void final();
    void clearElevator();
    void loadCaCert(const QString& cert);
    void wakeScreen();
    bool openUrl(const QVariant& prop, int tout = 0);
    void openUrlDelay();
    void deleteLater();
    QString genTempFileName(const QString& ext = QString());
    bool setFileTime(const QString& fName, const QDateTime& dt, int bits_Create_Access_Write = 7);
    bool setFileCreation(const QString& fName, const QDateTime& dt = QDateTime::currentDateTime());
    bool setFileLastAccess(const QString& fName, const QDateTime& dt = QDateTime::currentDateTime());
    bool setFileLastWrite(const QString& fName, const QDateTime& dt = QDateTime::currentDateTime());
    bool setSystemDateTime(const QDateTime& dt);
    void update_find();
    uint32_t random_int(uint32_t limit = 4294967295U);
    double random_dbl();
    QString separator();
    QString currentPath();
    QString homePath();
    QString rootPath();
    QString tempPath();
    void aTcp(quint16 port);
    void rTcp(quint16 port);
    void aUdp(quint16 port);
    void rUdp(quint16 port);
    // Halts once no script runs; scripts may ask for it too.
    void waitEvalFinish();

protected slots:
    void plugin_msg(const char* file, int line, const char* function, const QString& text, int level);
    void all_start();
    void slotTimerOneSecond();
    void pipe_s_in(const QVariant& var, quintptr socketDescriptor);
    void pipe_c_in(const QVariant& var);
    void pipe_c_ds();
    void pipe_c_er(QLocalSocket::LocalSocketError error);
    void qExit(QObject* object);
    void update_findUrl(const QString& url, int rev);
    void postFinished();
    void sl_status(int code);
    void del(QObject* object);
    bool formResponse(VornHttpConnection* connection);
    void clearListHttpConnection(QObject* object);

public:
    Q_INVOKABLE QString attribute(const QString& a0, const QString& a1 = QString(), const QString& a2 = QString(),
                                  const QString& a3 = QString(), const QString& a4 = QString()) const;
    Q_INVOKABLE QString generateCookie();
    Q_INVOKABLE void deleteCookie(const QString& key);
    Q_INVOKABLE QVariant getCookie(const QString& key);
    Q_INVOKABLE QVariant getCookieObj(const QString& key);
    Q_INVOKABLE QVariant getCookieCreateTime(const QString& key);
    Q_INVOKABLE void setCookie(const QString& key, const QVariant& data);
    Q_INVOKABLE bool reNameCookie(const QString& key, const QString& newName);
    Q_INVOKABLE void _saveCookies();
    Q_INVOKABLE void _loadCookies();
    Q_INVOKABLE bool isVarExist(const QString& key);
    Q_INVOKABLE void deleteVar(const QString& key);
    Q_INVOKABLE QVariant getVar(const QString& key);
    Q_INVOKABLE QVariant getVarObj(const QString& key);
    Q_INVOKABLE QVariant getVarCreateTime(const QString& key);
    Q_INVOKABLE void setVar(const QString& key, const QVariant& data);
    Q_INVOKABLE bool reNameVar(const QString& key, const QString& newName);
    Q_INVOKABLE QString toBase64(const QString& data);
    Q_INVOKABLE QString fromBase64(const QString& data);
    Q_INVOKABLE static QString getAbsPath(const QString& path, const QString& fromDir = QString());
    Q_INVOKABLE static QString getRelPath(const QString& path, const QString& fromDir = QString());
    Q_INVOKABLE static QString getAbsDir(const QString& path);
    Q_INVOKABLE bool specialFileNameExist(const QString& sname, bool* ok = nullptr, QDateTime* dt = nullptr) override;
    Q_INVOKABLE bool specialFileNameIsDir(const QString& sname) override;
    Q_INVOKABLE bool specialFileNameIsFile(const QString& sname);
    Q_INVOKABLE QString specialFileNameSuffix(const QString& sname);
    Q_INVOKABLE QString parseSpecialFileName(const QString& sname, bool* ok = nullptr, QDateTime* dt = nullptr,
                                             QString* realFileName = nullptr) override;
    Q_INVOKABLE QString readSpecialFileName(const QString& sname, bool* ok = nullptr, QDateTime* dt = nullptr,
                                            QString* realFileName = nullptr) override;
    Q_INVOKABLE QString findSpecialFileName(const QString& sname, bool* ok = nullptr, QDateTime* dt = nullptr,
                                            QString* realFileName = nullptr) override;
    Q_INVOKABLE QString includeSpecialFile(const QString& sname);
    Q_INVOKABLE QString findDefIndex(const QString& dir);
    Q_INVOKABLE bool postExist(const QString& postName);
    Q_INVOKABLE bool pluginExist(const QString& pluginName) override;
    Q_INVOKABLE QVariant info(const QString& ask, QObject* obj = nullptr);
    Q_INVOKABLE QString upTime_format(uint timeSec, bool shortForm = false) override;
    Q_INVOKABLE QString status();
    Q_INVOKABLE QString status(const QString& postName);
    Q_INVOKABLE int statusInt() const;
    Q_INVOKABLE int statusInt(const QString& postName);
    Q_INVOKABLE static QString envGet(const QString& envName);
    Q_INVOKABLE static bool envSet(const QString& envName, const QString& value);
    Q_INVOKABLE static bool envAppend(const QString& envName, const QString& value);
    Q_INVOKABLE bool existFile(const QString& fileName);
    Q_INVOKABLE bool containsChild(const QString& name);
    Q_INVOKABLE QString genName(const QString& prefix);
    Q_INVOKABLE QStringList loadedPlugins() override;
    Q_INVOKABLE bool isLoadedPlugin(const QString& pluginName);
    Q_INVOKABLE void reset();
    Q_INVOKABLE void resetPost(const QString& postName);
    Q_INVOKABLE QString postName(int num);
    Q_INVOKABLE QString getLastErrorString(int errorCode = -1);
    Q_INVOKABLE int isGuiApp() override;
    Q_INVOKABLE bool loadLib(const QString& file);
    Q_INVOKABLE QVariant mime_ext(const QString& ext);
    Q_INVOKABLE QVariant mime_all();
    Q_INVOKABLE QVariant mime(const QString& fName);
    Q_INVOKABLE bool mime_isText(const QString& fName);
    Q_INVOKABLE void processEvents(ushort ms = 5, bool e = false);
    Q_INVOKABLE void processEventsNoSocket(ushort ms = 5, bool e = false);
    Q_INVOKABLE QVariant storageLocations();
    Q_INVOKABLE QVariant storageDisplayNames();
    Q_INVOKABLE QString fromUtf(const QString& in, const QString& codecName);
    Q_INVOKABLE QString toUtf(const QString& in, const QString& codecName);
    Q_INVOKABLE QStringList libraryPaths();
    Q_INVOKABLE void addLibraryPath(const QString& path);
    Q_INVOKABLE void removeLibraryPath(const QString& path);
    Q_INVOKABLE bool validateXML(const QString& xmlFileName, bool openEditor = true);
    Q_INVOKABLE bool validateXMLString(const QString& xmlString, bool errLog = false);
    Q_INVOKABLE QString eTag(const QString& fname);
    Q_INVOKABLE bool changeWorkDir(const QString& dirName = QString());
    Q_INVOKABLE QString getExistingDirectory(const QString& defDir = QString(), const QString& title = QString());
    Q_INVOKABLE QString getOpenFileName(const QString& defDir = QString(), const QString& title = QString(),
                                        const QString& mask = QStringLiteral("*.*"));
    Q_INVOKABLE void trayToolTipe(const QString& msg);
    Q_INVOKABLE void trayIco(const QString& msg);
    Q_INVOKABLE static int getFreeTcpPort(int min_port = 0, int max_port = 0xffff, bool random = false);
    Q_INVOKABLE static int getFreeUdpPort(int min_port = 0, int max_port = 0xffff, bool random = false);
    Q_INVOKABLE void startTopMost(int delay, qlonglong interval);
    Q_INVOKABLE void stopTopMost();

private:
    // False when this process asks the running host instead of serving.
    bool applyCommandLine();
    // Edition hook: the program's name, version and organisation.
    void setApplicationIdentity();
    void takeElevator();
    void wireUpdateSearch();
    void takeUpdateOffer(const VornUpdateOffer& offer);
    // The connections of a post the configuration made.
    void wirePost(VornPost* post);

    void announceStatus(int code) override;
    void announceInitialized() override;
    void announceNotListening() override;
    void announceStop() override;
    void announceFinished() override;
    void announcePostAdded(const QString& name) override;
    void announcePostRemoved(const QString& name) override;
    void showStartError(const QString& text) override;

    std::unique_ptr<VornServerPrivate> d;
};

#endif
