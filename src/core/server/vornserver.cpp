/*
 * Presents the whole server as one object to scripts and to the HTTP code, while the work is done
 * by the parts held in VornServerPrivate. Most methods pass their arguments to one part and return
 * its answer; what is left here is what needs a QObject: signal connections, sender() and timers.
 * Construction prepares the process, connects the parts and reads the command line, which decides
 * whether the process serves or only sends a command to a server. A request enters through
 * httpAddConnection, and its connection's response signal leads to formResponse, where the gate
 * and then the dispatch deal with it. Starting, stopping and restarting go through the lifecycle.
 */
#include "vornserver.h"
#include "vornserver_p.h"

#include <QCoreApplication>
#include <QScriptEngine>
#include <QThread>
#include <QtNetwork/QSslSocket>

#include "funcwrapper.h"
#include "vorn_sslcrypt.h"
#include "vorncertificatefiles.h"
#include "vorndesktophooks.h"
#include "vornenvironment.h"
#include "vorneventsteps.h"
#include "vornfiletimes.h"
#include "vornfreeports.h"
#include "vornhttpconnection.h"
#include "vornlog.h"
#include "vornpaths.h"
#include "vornpost.h"
#include "vornrequestgate.h"
#include "vornscriptwrappers.h"
#include "vornserialhooks.h"
#include "vornserverprocess.h"
#include "vornserverstartup.h"
#include "vorntext.h"
#include "vorntextfunctions.h"
#include "vornversion.h"
#include "vornxmlcheck.h"

namespace {

constexpr int kDefaultPendingConnections = 25;
constexpr int kDeferredStartMs = 50;
constexpr int kResetDelayMs = 50;
constexpr int kObjectLogLevel = 6;

} // namespace

VornServerPrivate::VornServerPrivate(VornServer* q, VornLifecycleHost& host, VornListenerSet::Watch watchListener,
                                     VornServerLifecycle::PostWiring wirePost)
    : parts(q, std::move(watchListener))
    , lifecycle(q, host, parts, std::move(wirePost))
    , info(q, parts)
    , answers(q, parts, info)
{
}

VornServer::VornServer(QObject* parent, StartMode start, RunMode run, const QString& serviceName)
    : QObject(parent)
    , d(new VornServerPrivate(
          this, *this, [this](QObject* listener) { connect(listener, &QObject::destroyed, this, &VornServer::del); },
          [this](VornPost* post) { wirePost(post); }))
{
    VornServerStartup::prepareProcess();
    VornServerStartup::installMimePackage();
    d->logger = createLogger(this);
    setApplicationIdentity();
    VornServerStartup::prepareEnvironment();
    // Elapsed time is counted from here, before the command line is read and the server started,
    // until a write through setEtimer restarts it.
    d->etimer.restart();
    VornServerStartup::settleRunMode(run == RunAsService, serviceName);
    setObjectName(QStringLiteral("server"));
    // The default goes in before applyCommandLine, which is handed the same listeners and so has
    // the last word on them.
    setMaxPendingConnections(kDefaultPendingConnections);

    connect(d->parts.wakeUpper, &QObject::destroyed, this, &VornServer::del);
    connect(d->parts.wakeUpper, &QTimer::timeout, this, &VornServer::slotTimerOneSecond);
    takeElevator();
    wireUpdateSearch();

    // On false the process has acted as a command client: it gets no command channel and starts no
    // server, though the object itself is complete and its pipe_c slots go on to receive the
    // answer.
    if (!applyCommandLine())
        return;
    d->parts.channel = new VornCommandChannel(this);
    // With StartNow the start runs inside the constructor, so signals it emits are gone before the
    // creator can connect to them. The deferred start needs a running event loop and comes 50 ms
    // later at the earliest.
    if (start == StartNow)
        all_start();
    else
        QTimer::singleShot(kDeferredStartMs, this, &VornServer::all_start);
}

VornServer::~VornServer()
{
    // The order matters: the lifecycle is handed the logger for its stop, so the logger may be
    // deleted only afterwards.
    d->lifecycle.stopForDestruction(d->logger);
    delete d->logger.data();
    deleteTray();
}

bool VornServer::applyCommandLine()
{
    QString command;
    if (VornServerStartup::applyCommandLine(d->parts.state, d->parts.listeners, &command)
        == VornServerStartup::Launch::Serve)
        return true;
    // Made only when a command is to be sent. In a serving process the pointer stays null, which
    // is why the pipe_c slots test it. The client reads the server's information through the
    // callback.
    d->commandClient.reset(new VornCommandClient(this, [this](const QString& key) { return info(key); }));
    d->commandClient->run(command);
    return false;
}

// Scripts see the removal of an idle serial queue as the server's signal.
void VornServer::takeElevator()
{
    const VornSerialHooks& serial = VornSerialHooks::installed();
    QPointer<QObject>& elevator = d->parts.elevator;
    // The hook itself may be unset, and a set hook may return null. In both cases the host has no
    // elevator and nothing is connected.
    elevator = serial.elevator ? serial.elevator() : nullptr;
    if (!elevator)
        return;
    connect(elevator, &QObject::destroyed, this, &VornServer::del);
    // The elevator is known here only as a QObject, so the signal has to be named by text. A
    // changed signature is then not caught by the compiler; Qt warns at run time and the signal no
    // longer arrives.
    connect(elevator, SIGNAL(serialQueue_idle(QString)), this, SIGNAL(serialQueue_idle(QString)));
}

void VornServer::wireUpdateSearch()
{
    VornUpdateSearch* search = &d->parts.updates;
    // The finder does not exist yet at this point, so its destroyed signal can be connected only
    // once finderMade hands it over.
    connect(search, &VornUpdateSearch::finderMade, this,
            [this](QObject* finder) { connect(finder, &QObject::destroyed, this, &VornServer::del); });
    connect(search, &VornUpdateSearch::offerFound, this, &VornServer::takeUpdateOffer);
}

// Scripts see the offers of the UDP search; this host installs none.
void VornServer::takeUpdateOffer(const VornUpdateOffer& offer)
{
    update_findUrl(offer.url, offer.rev);
    // The signal is held back for an offer without details, while the call above is made for any
    // offer.
    if (!offer.details.isEmpty())
        emit update_finder(offer.details);
}

void VornServer::wirePost(VornPost* post)
{
    connect(post, &QObject::destroyed, this, &VornServer::del);
    if (gui())
        connectGuiSignals(post);
    // The slots of these three connections ask sender() for the post that spoke. Called directly,
    // without a signal, they would not know which post is meant.
    connect(post, &VornPost::signalFinished, this, &VornServer::postFinished);
    connect(post, &VornPost::sig_status, this, &VornServer::sl_status);
    connect(post, &VornPost::mess_toServer, this, &VornServer::mess_fromPost);
}

void VornServer::announceStatus(int code)
{
    emit sig_status(code);
}

void VornServer::announceInitialized()
{
    emit initialized();
}

void VornServer::announceNotListening()
{
    emit not_listen();
}

void VornServer::announceStop()
{
    emit stop();
}

void VornServer::announceFinished()
{
    emit finished();
}

void VornServer::announcePostAdded(const QString& name)
{
    emit sig_post_add(name);
}

void VornServer::announcePostRemoved(const QString& name)
{
    emit sig_post_rem(name);
}

void VornServer::showStartError(const QString& text)
{
    // Without a GUI the text is not shown, so a caller must not count on the user having seen it.
    if (isGuiApp())
        dialogCritical(text, QStringLiteral("Vorn"));
}

// Connected to the destroyed signal of listeners, posts, connections' helpers and other watched
// objects. By then the object is already in QObject's destructor, so it can no longer be cast to
// its own class or asked for anything beyond what QObject still holds.
void VornServer::del(QObject* object)
{
    VLOG(tr("удален объект '%1'").arg(VornText::objectLabel(object)), kObjectLogLevel);
}

QScriptValue VornServer::installServerObject(QScriptEngine* engine)
{
    // The callback adds native functions to the wrapper made for this engine. Several script names
    // share one native function: the five dialogs go to js_dialog and the four tray messages to
    // js_trayMessage. It captures the engine by pointer, so it must not be called after the engine
    // is gone.
    return VornScriptWrappers::installServerObject(engine, this, [engine](QScriptValue& wrapper) {
        for (const char* name : {"dialogCritical", "dialogInformation", "dialogMessage", "dialogQuestion", "dialogWarning"})
            FuncWrapper::createFunc(engine, wrapper, name, js_dialog, 2);
        for (const char* name : {"trayCritical", "trayInformation", "trayMessage", "trayWarning"})
            FuncWrapper::createFunc(engine, wrapper, name, js_trayMessage, 3);
        FuncWrapper::createFunc(engine, wrapper, "authSystem", VornAuthCallback::js_authSystem, 2);
    });
}

void VornServer::all_start()
{
    d->lifecycle.start();
}

bool VornServer::init()
{
    return d->lifecycle.init();
}

void VornServer::end()
{
    d->lifecycle.end();
}

void VornServer::halt()
{
    d->lifecycle.halt();
}

void VornServer::restart()
{
    d->lifecycle.restart();
}

void VornServer::reset()
{
    // The restart runs from the event loop 50 ms later and not within this call, so the caller can
    // return first. Calls do not replace one another: two resets in quick succession give two
    // restarts.
    QTimer::singleShot(kResetDelayMs, this, &VornServer::restart);
}

void VornServer::final()
{
    d->lifecycle.final();
}

void VornServer::clearElevator()
{
    d->lifecycle.clearElevator();
}

void VornServer::sl_status(int code)
{
    d->lifecycle.postStatusChanged(sender(), code);
}

void VornServer::postFinished()
{
    // The cast gives null when the sender is not a post, and the lifecycle is then handed that
    // null.
    d->lifecycle.postFinished(qobject_cast<VornPost*>(sender()));
}

void VornServer::resetPost(const QString& postName)
{
    d->lifecycle.resetPost(postName);
}

bool VornServer::isListening() const
{
    return d->parts.listeners.isListening();
}

bool VornServer::listen()
{
    return d->lifecycle.listen();
}

void VornServer::close()
{
    d->lifecycle.close();
}

QString VornServer::pidFileName() const
{
    return d->lifecycle.pidFileName();
}

void VornServer::_saveCookies()
{
    d->lifecycle.saveCookies();
}

void VornServer::_loadCookies()
{
    d->lifecycle.loadCookies();
}

void VornServer::pipe_s_in(const QVariant& var, quintptr socketDescriptor)
{
    // The command is answered first, and the result says what is left to do. A restart is put off
    // by a timer, so this slot returns to the event loop before the server is taken down; a halt
    // goes to waitEvalFinish at once.
    switch (d->answers.answer(var, socketDescriptor)) {
    case VornCommandAnswers::Next::Halt:
        waitEvalFinish();
        return;
    case VornCommandAnswers::Next::Restart:
        QTimer::singleShot(VornCommandAnswers::kRestartDelayMs, this, &VornServer::restart);
        return;
    case VornCommandAnswers::Next::Nothing:
        return;
    }
}

void VornServer::pipe_c_in(const QVariant& var)
{
    // sender() is valid only in the slot a signal has called, so the socket is looked up here and
    // passed on to the client.
    if (d->commandClient)
        d->commandClient->answerArrived(var, sender());
}

void VornServer::pipe_c_ds()
{
    if (d->commandClient)
        d->commandClient->disconnected(sender());
}

void VornServer::pipe_c_er(QLocalSocket::LocalSocketError error)
{
    if (d->commandClient)
        d->commandClient->failed(error);
}

QString VornServer::commandChannelPath() const
{
    // The channel is made late in the constructor, and only when the process is to serve. Until
    // then the path is empty.
    return d->parts.channel ? d->parts.channel->socketPath() : QString();
}

QVariant VornServer::info(const QString& ask, QObject* obj)
{
    return d->info.answer(ask, obj);
}

VornHttpSettings VornServer::httpSettings() const
{
    return d->parts.httpSettings();
}

bool VornServer::httpSetSslPrivateKey(QAbstractSocket* socket)
{
    return d->parts.listeners.startEncryption(socket);
}

const VornHttpHandler* VornServer::httpPostOfSession(const QString& session)
{
    // The session's stored map names the path it belongs to, and its first part names the post:
    // "/shop/cart" gives "shop". A session without a path gives an empty name, for which
    // postByName can still fall back to the first live post.
    const QString path = d->parts.cookies.getCookie(session).toMap().value(QStringLiteral("path")).toString();
    return postByName(path.split(QLatin1Char('/'), Qt::SkipEmptyParts).value(0));
}

QString VornServer::httpParseSpecialFileName(const QString& name)
{
    // The methods with the http prefix offer the HTTP code a narrower form of the server's own
    // methods. Here the success flag, the file time and the real file name are left out, so a
    // failure shows in the returned text alone.
    return parseSpecialFileName(name);
}

QString VornServer::httpFindSpecialFileName(const QString& name, bool* found)
{
    return findSpecialFileName(name, found);
}

bool VornServer::httpSpecialFileNameExist(const QString& name)
{
    return specialFileNameExist(name);
}

bool VornServer::httpIsTcpPortUsed(quint16 port)
{
    return d->parts.listeners.isTcpPortUsed(port);
}

void VornServer::httpAddConnection(QObject* socket)
{
    VornHttpConnection* connection = d->parts.listeners.openConnection(socket);
    // Null means the listeners opened no connection for this socket, so there is nothing to
    // connect.
    if (!connection)
        return;
    connect(connection, &VornHttpConnection::response, this, &VornServer::formResponse);
    // Tells the listeners when the connection goes, so that they do not keep counting on an object
    // that no longer exists.
    connect(connection, &QObject::destroyed, this, &VornServer::clearListHttpConnection);
}

bool VornServer::httpAdmitForwarded(QObject* socket)
{
    return d->parts.listeners.admitForwarded(socket);
}

void VornServer::clearListHttpConnection(QObject* object)
{
    d->parts.listeners.forgetConnection(object);
}

bool VornServer::formResponse(VornHttpConnection* connection)
{
    // The order of the two matters: a request the gate refuses has already been answered there,
    // and the && keeps the dispatch from answering it a second time. False therefore means either
    // a refusal or that the dispatch returned false.
    return VornRequestGate::admit(d->parts.state, connection, this) && d->parts.dispatch.answer(connection);
}

QList<int>& VornServer::postRestartCounters()
{
    // The caller gets a reference and can change the counters themselves. They are reached without
    // a registry object, so they do not belong to one server alone.
    return VornPostRegistry::restartCounters();
}

QString VornServer::statusStr(int code)
{
    return VornStatus::text(code);
}

QString VornServer::status()
{
    return statusStr(d->parts.state.status);
}

int VornServer::statusInt() const
{
    return d->parts.state.status;
}

QString VornServer::status(const QString& postName)
{
    return d->parts.posts.statusText(postName);
}

int VornServer::statusInt(const QString& postName)
{
    return d->parts.posts.statusCode(postName);
}

int VornServer::postCount() const
{
    return d->parts.posts.count();
}

VornPost* VornServer::postByName(const QString& name)
{
    // An unknown name is not reported: the first live post stands in for it, and null is left for
    // the case that no post is live. Use postExist to learn whether the name itself is known.
    VornPost* post = d->parts.posts.livePostNamed(name);
    return post ? post : d->parts.posts.firstLive();
}

bool VornServer::postsEvaluating()
{
    return d->parts.posts.anyEvaluating();
}

bool VornServer::postNameTaken(const QString& name)
{
    return d->parts.posts.nameTaken(name);
}

bool VornServer::postExist(const QString& postName)
{
    // Asks the registry directly, because postByName would return another post for an unknown
    // name.
    return d->parts.posts.livePostNamed(postName) != nullptr;
}

QString VornServer::postName(int num)
{
    return d->parts.posts.nameAt(num);
}

QString VornServer::genName(const QString& prefix)
{
    return d->parts.posts.freeName(prefix);
}

void VornServer::mess_fromPost(const QVariant& data, const QString& resiverPostName)
{
    // The sending post is passed along with the data. A message that does not come from a post's
    // signal is dropped without a log line.
    if (auto* source = qobject_cast<VornPost*>(sender()))
        d->parts.posts.deliverFrom(source, data, resiverPostName);
}

bool VornServer::containsChild(const QString& name)
{
    // Grandchildren are not searched, so a name used deeper in the object tree does not count.
    return findChild<QObject*>(name, Qt::FindDirectChildrenOnly) != nullptr;
}

bool VornServer::requestPause() const
{
    return d->parts.state.paused;
}

void VornServer::setRequestPause(bool on)
{
    // Takes effect with the next request, because the gate reads the flag anew for each one. The
    // listeners are not touched: clients can still connect and get the refusal.
    d->parts.state.paused = on;
}

bool VornServer::serviceStopping() const
{
    return d->parts.state.serviceStopping;
}

void VornServer::setServiceStopping(bool on)
{
    d->parts.state.serviceStopping = on;
}

int VornServer::maxPendingConnections() const
{
    return d->parts.listeners.maxPendingConnections();
}

void VornServer::setMaxPendingConnections(int value)
{
    d->parts.listeners.setMaxPendingConnections(value);
}

// This value is kept by the process-wide VornServerProcess and not by the server, so a change
// holds for all server objects of the process. The answer delay, the body size limit and the cache
// time of static files are kept in the same way.
int VornServer::timeout_end() const
{
    return VornServerProcess::instance().timeoutEnd;
}

void VornServer::setTimeout_end(int ms)
{
    VornServerProcess::instance().setTimeoutEnd(ms);
}

QString VornServer::language() const
{
    return d->parts.state.language;
}

bool VornServer::supportsSsl() const
{
    // Tells whether Qt has working SSL support in this process, which says nothing about an HTTPS
    // port being configured; see https() for that.
    return QSslSocket::supportsSsl();
}

qlonglong VornServer::etimer_ms() const
{
    return d->etimer.ms();
}

qlonglong VornServer::etimer_us() const
{
    // Reads through etimer_ns, so it affects the timer exactly as a read in nanoseconds does. The
    // division drops the remainder: 1999 ns gives 1.
    return etimer_ns() / 1000;
}

qlonglong VornServer::etimer_ns() const
{
    return d->etimer.takeNs();
}

// The written value is not used; any write restarts the timer.
void VornServer::setEtimer(qlonglong)
{
    d->etimer.restart();
}

int VornServer::delayAnsMs() const
{
    return VornServerProcess::instance().delayAnsMs;
}

void VornServer::setDelayAnsMs(int ms)
{
    VornServerProcess::instance().setDelayAnsMs(ms);
}

int VornServer::http_port() const
{
    return d->parts.listeners.httpPort();
}

int VornServer::https_port() const
{
    return d->parts.listeners.httpsPort();
}

bool VornServer::https() const
{
    return d->parts.listeners.https();
}

QString VornServer::auth() const
{
    return d->parts.dispatch.authToken();
}

bool VornServer::authOS() const
{
    // This overload tells which kind of authentication is set. The one taking a user and a
    // password checks an account.
    return d->parts.dispatch.authType() == VornServerSettings::AuthType::Os;
}

QString VornServer::cfgFile() const
{
    return d->parts.state.cfgFile;
}

QString VornServer::favicon() const
{
    return d->parts.dispatch.favicon();
}

int VornServer::maxSizeBodyPOST() const
{
    return VornServerProcess::instance().maxSizeBodyPOST;
}

void VornServer::setMaxSizeBodyPOST(int bytes)
{
    VornServerProcess::instance().setMaxSizeBodyPOST(bytes);
}

int VornServer::statFileCacheSec() const
{
    return VornServerProcess::instance().statFileCacheSec;
}

void VornServer::setStatFileCacheSec(int sec)
{
    VornServerProcess::instance().setStatFileCacheSec(sec);
}

int VornServer::liveTimeNotUseCookieSec() const
{
    return d->parts.cookies.lifeSec();
}

void VornServer::setLiveTimeNotUseCookieSec(int sec)
{
    d->parts.cookies.setLifeSec(sec);
}

bool VornServer::compressor() const
{
    return d->parts.state.compressor;
}

void VornServer::setCompressor(bool on)
{
    d->parts.state.compressor = on;
}

bool VornServer::ignoreSelfSignSsl() const
{
    return d->parts.state.ignoreSelfSignSsl;
}

QString VornServer::sysArchBuild() const
{
    // Fixed when the program is compiled, so it describes the build and not the machine it runs
    // on.
    return QStringLiteral(VORN_BUILD_ARCH);
}

QString VornServer::sysType() const
{
    return QStringLiteral("unix");
}

QString VornServer::sysArch() const
{
    return QStringLiteral(VORN_ARCH_TAG);
}

// The setting itself, not the calling thread's quieter one: a script that
// keeps the value and sets it back (the JS bridge's install in a thread's
// set-up does) leaves the process-wide threshold as it was.
int VornServer::logTrsh() const
{
    return processLogThreshold();
}

void VornServer::setLogTrsh(int level)
{
    setLogThreshold(level);
}

void VornServer::aTcp(quint16 port)
{
    d->parts.listeners.addTcpPort(port);
}

void VornServer::rTcp(quint16 port)
{
    d->parts.listeners.removeTcpPort(port);
}

void VornServer::aUdp(quint16 port)
{
    d->parts.listeners.addUdpPort(port);
}

void VornServer::rUdp(quint16 port)
{
    d->parts.listeners.removeUdpPort(port);
}

bool VornServer::isTcpPortUsed(quint16 port) const
{
    return d->parts.listeners.isTcpPortUsed(port);
}

bool VornServer::isUdpPortUsed(quint16 port) const
{
    return d->parts.listeners.isUdpPortUsed(port);
}

int VornServer::getFreeTcpPort(int min_port, int max_port, bool random)
{
    return VornFreePorts::tcp(min_port, max_port, random);
}

int VornServer::getFreeUdpPort(int min_port, int max_port, bool random)
{
    return VornFreePorts::udp(min_port, max_port, random);
}

bool VornServer::setSslPrivateKey(QAbstractSocket* socket)
{
    // A null socket is turned away here, because httpSetSslPrivateKey passes its pointer on
    // untested.
    return socket && httpSetSslPrivateKey(socket);
}

void VornServer::loadCaCert(const QString& cert)
{
    VornCertificateFiles::loadCaCert(cert);
}

QString VornServer::attribute(const QString& a0, const QString& a1, const QString& a2, const QString& a3,
                              const QString& a4) const
{
    return d->parts.config.configAttribute(VornConfigDom::namePath({a0, a1, a2, a3, a4}));
}

bool VornServer::validateXML(const QString& xmlFileName, bool openEditor)
{
    const VornXmlCheck::Outcome outcome = VornXmlCheck::file(this, xmlFileName, openEditor);
    // Only a syntax error opens a dialog from here, and only in a GUI program. In other cases the
    // caller has the returned value to go by.
    if (!outcome.syntaxError.isEmpty() && isGuiApp())
        dialogCritical(outcome.syntaxError, QStringLiteral("Vorn"));
    return outcome.valid;
}

bool VornServer::validateXMLString(const QString& xmlString, bool errLog)
{
    return VornXmlCheck::text(xmlString, errLog);
}

QString VornServer::parseSpecialFileName(const QString& sname, bool* ok, QDateTime* dt, QString* realFileName)
{
    return d->parts.specialFiles.parse(sname, ok, dt, realFileName);
}

QString VornServer::findSpecialFileName(const QString& sname, bool* ok, QDateTime* dt, QString* realFileName)
{
    return d->parts.specialFiles.find(sname, ok, dt, realFileName);
}

QString VornServer::readSpecialFileName(const QString& sname, bool* ok, QDateTime* dt, QString* realFileName)
{
    return d->parts.specialFiles.read(sname, ok, dt, realFileName);
}

bool VornServer::specialFileNameExist(const QString& sname, bool* ok, QDateTime* dt)
{
    return d->parts.specialFiles.exists(sname, ok, dt);
}

bool VornServer::specialFileNameIsDir(const QString& sname)
{
    return d->parts.specialFiles.isDir(sname);
}

bool VornServer::specialFileNameIsFile(const QString& sname)
{
    return d->parts.specialFiles.isFile(sname);
}

QString VornServer::specialFileNameSuffix(const QString& sname)
{
    return d->parts.specialFiles.suffix(sname);
}

QString VornServer::findDefIndex(const QString& dir)
{
    return d->parts.specialFiles.defaultIndex(dir);
}

QString VornServer::includeSpecialFile(const QString& sname)
{
    return d->parts.specialFiles.include(sname);
}

QString VornServer::eTag(const QString& fname)
{
    return d->parts.specialFiles.eTag(fname);
}

QString VornServer::getAbsPath(const QString& path, const QString& fromDir)
{
    return VornEnvironment::absolutePath(path, fromDir);
}

QString VornServer::getRelPath(const QString& path, const QString& fromDir)
{
    return VornEnvironment::relativePath(path, fromDir);
}

QString VornServer::getAbsDir(const QString& path)
{
    return VornEnvironment::absoluteDir(path);
}

bool VornServer::existFile(const QString& fileName)
{
    return VornEnvironment::fileExists(fileName);
}

bool VornServer::changeWorkDir(const QString& dirName)
{
    return VornEnvironment::changeWorkDir(this, dirName);
}

QString VornServer::separator()
{
    return directorySeparator();
}

QString VornServer::currentPath()
{
    return currentDirPath();
}

QString VornServer::homePath()
{
    return homeDirPath();
}

QString VornServer::rootPath()
{
    return rootDirPath();
}

QString VornServer::tempPath()
{
    return tempDirPath();
}

QString VornServer::genTempFileName(const QString& ext)
{
    return VornEnvironment::tempFileName(ext);
}

bool VornServer::setFileTime(const QString& fName, const QDateTime& dt, int bits_Create_Access_Write)
{
    // The bits choose which of the file's times are set. The three setters that follow each pass a
    // single flag.
    return VornFileTimes::set(fName, dt, bits_Create_Access_Write);
}

bool VornServer::setFileCreation(const QString& fName, const QDateTime& dt)
{
    return setFileTime(fName, dt, VornFileTimes::Creation);
}

bool VornServer::setFileLastAccess(const QString& fName, const QDateTime& dt)
{
    return setFileTime(fName, dt, VornFileTimes::LastAccess);
}

bool VornServer::setFileLastWrite(const QString& fName, const QDateTime& dt)
{
    return setFileTime(fName, dt, VornFileTimes::LastWrite);
}

bool VornServer::setSystemDateTime(const QDateTime& dt)
{
    // A failed change is not announced, so posts do not adjust to a time that was not set.
    if (!VornFileTimes::setSystemClock(this, dt))
        return false;
    // The clock is read again instead of passing dt, so posts hear the time as it now stands, in
    // milliseconds since the epoch and thus free of any time zone.
    d->parts.posts.announceClockSet(QDateTime::currentMSecsSinceEpoch());
    return true;
}

QStringList VornServer::libraryPaths()
{
    return QCoreApplication::libraryPaths();
}

void VornServer::addLibraryPath(const QString& path)
{
    VornEnvironment::addLibraryPath(path);
}

void VornServer::removeLibraryPath(const QString& path)
{
    VornEnvironment::removeLibraryPath(path);
}

QString VornServer::envGet(const QString& envName)
{
    return VornEnvironment::get(envName);
}

bool VornServer::envSet(const QString& envName, const QString& value)
{
    return VornEnvironment::set(envName, value);
}

bool VornServer::envAppend(const QString& envName, const QString& value)
{
    return VornEnvironment::prepend(envName, value);
}

QString VornServer::toBase64(const QString& data)
{
    return VornTextFunctions::toBase64(data);
}

QString VornServer::fromBase64(const QString& data)
{
    return VornTextFunctions::fromBase64(data);
}

QString VornServer::fromUtf(const QString& in, const QString& codecName)
{
    return VornTextFunctions::fromUtf(in, codecName);
}

QString VornServer::toUtf(const QString& in, const QString& codecName)
{
    return VornTextFunctions::toUtf(in, codecName);
}

QString VornServer::getLastErrorString(int errorCode)
{
    return VornTextFunctions::lastErrorString(errorCode);
}

QString VornServer::upTime_format(uint timeSec, bool shortForm)
{
    return VornTextFunctions::upTime(timeSec, shortForm);
}

uint32_t VornServer::random_int(uint32_t limit)
{
    return VORN_SSLCrypt::random_uint32(limit);
}

double VornServer::random_dbl()
{
    return VORN_SSLCrypt::random_double();
}

bool VornServer::pluginExist(const QString& pluginName)
{
    return d->parts.plugins.exists(pluginName);
}

QObject* VornServer::loadPlugin(const QString& pluginName, bool* loaded)
{
    return d->parts.plugins.load(pluginName, loaded);
}

QObject* VornServer::pluginObject(const QString& pluginName)
{
    return d->parts.plugins.object(pluginName);
}

bool VornServer::unloadPlugin(const QString& pluginName)
{
    return d->parts.plugins.unload(pluginName);
}

VornPluginInterface* VornServer::pluginInterface(const QString& pluginName)
{
    return d->parts.plugins.pluginInterface(pluginName);
}

QStringList VornServer::loadedPlugins()
{
    return d->parts.plugins.names();
}

bool VornServer::isLoadedPlugin(const QString& pluginName)
{
    return d->parts.plugins.isLoaded(pluginName);
}

bool VornServer::loadLib(const QString& file)
{
    return d->parts.plugins.loadLibrary(file);
}

// Every plug-in object's s_msg ends here: its level decides as for any line.
void VornServer::plugin_msg(const char* file, int line, const char* function, const QString& text, int level)
{
    // The level is tested before the line is handed on. sender() names the plug-in object in the
    // line, which works only while one of its signals is calling this slot.
    if (logPasses(level))
        logMsg(sender(), file, line, function, text, level, true);
}

void VornServer::log(QObject* sender, const QString& text, int level)
{
    if (logPasses(level))
        logMsg(sender, "src/core/vornserver", 0, "log", text, level, true);
}

void VornServer::slotTimerOneSecond()
{
    // Runs at the pace of the wake-up timer, so a cookie can outlast its allowed idle time by up
    // to about one interval.
    clearLongNotUseCookies();
}

void VornServer::clearLongNotUseCookies()
{
    d->parts.cookies.clearLongNotUseCookies();
}

void VornServer::clearVars()
{
    // The variables are kept by the same part as the cookies, but through calls of their own.
    d->parts.cookies.clearVars();
}

QString VornServer::generateCookie()
{
    return d->parts.cookies.generateCookie();
}

void VornServer::deleteCookie(const QString& key)
{
    d->parts.cookies.deleteCookie(key);
}

QVariant VornServer::getCookie(const QString& key)
{
    return d->parts.cookies.getCookie(key);
}

QVariant VornServer::getCookieObj(const QString& key)
{
    return d->parts.cookies.getCookieObj(key);
}

QVariant VornServer::getCookieCreateTime(const QString& key)
{
    return d->parts.cookies.getCookieCreateTime(key);
}

void VornServer::setCookie(const QString& key, const QVariant& data)
{
    d->parts.cookies.setCookie(key, data);
}

bool VornServer::reNameCookie(const QString& key, const QString& newName)
{
    return d->parts.cookies.reNameCookie(key, newName);
}

bool VornServer::isVarExist(const QString& key)
{
    return d->parts.cookies.isVarExist(key);
}

void VornServer::deleteVar(const QString& key)
{
    d->parts.cookies.deleteVar(key);
}

QVariant VornServer::getVar(const QString& key)
{
    return d->parts.cookies.getVar(key);
}

QVariant VornServer::getVarObj(const QString& key)
{
    return d->parts.cookies.getVarObj(key);
}

QVariant VornServer::getVarCreateTime(const QString& key)
{
    return d->parts.cookies.getVarCreateTime(key);
}

void VornServer::setVar(const QString& key, const QVariant& data)
{
    d->parts.cookies.setVar(key, data);
}

bool VornServer::reNameVar(const QString& key, const QString& newName)
{
    return d->parts.cookies.reNameVar(key, newName);
}

void VornServer::registerAuthCallback(const QScriptValue& thisObject, const QScriptValue& function, QScriptEngine* engine)
{
    d->parts.authCallback.set(thisObject, function, engine);
}

QVariant VornServer::authOS(const QString& user, const QString& password)
{
    // A registered script callback gives the answer. Without one the question changes the server:
    // refuseOsAccounts brings the standard authentication back, so authOS() without arguments is
    // false from then on, and the caller gets -1.
    if (d->parts.authCallback.registered())
        return d->parts.authCallback.ask(user, password);
    return QVariant(d->parts.dispatch.refuseOsAccounts());
}

void VornServer::update_find()
{
    d->parts.updates.find();
}

void VornServer::update_findUrl(const QString&, int)
{
    // No address is opened here: whatever address and revision are given, the call ends in this
    // error line.
    VLOG_NS(tr("Автообновление не поддерживается вашей ОС"), LogError);
}

void VornServer::wakeScreen()
{
}

void VornServer::qExit(QObject*)
{
    // No operation of this host sets a non-zero exit status to end with.
}

// QObject::deleteLater is not virtual, so this version hides it only for calls made through
// VornServer. A call through a QObject pointer reaches Qt's own.
void VornServer::deleteLater()
{
    QCoreApplication* app = QCoreApplication::instance();
    // A call from another thread, or without an application object, is ignored and the server
    // lives on.
    if (app && QThread::currentThread() == app->thread())
        QObject::deleteLater();
}

bool VornServer::openUrl(const QVariant& prop, int tout)
{
    // Without a delay the result is that of the opening itself. With one, true says only that the
    // opening has been scheduled: openUrl(prop, 500) returns at once, and openUrlDelay opens what
    // was kept after about half a second.
    if (tout < 1)
        return VornUrlOpener::openNow(prop);
    d->urls.keep(prop);
    QTimer::singleShot(tout, this, &VornServer::openUrlDelay);
    return true;
}

void VornServer::openUrlDelay()
{
    d->urls.openKept();
}

QVariant VornServer::storageLocations()
{
    const VornDesktopHooks& desktop = VornDesktopHooks::installed();
    // A program that installed no desktop hook gets an invalid variant, which differs from a valid
    // but empty list.
    return desktop.storageLocations ? desktop.storageLocations() : QVariant();
}

QVariant VornServer::storageDisplayNames()
{
    const VornDesktopHooks& desktop = VornDesktopHooks::installed();
    return desktop.storageDisplayNames ? desktop.storageDisplayNames() : QVariant();
}

QVariant VornServer::mime_ext(const QString& ext)
{
    return VornHttpConnection::mime_ext(ext);
}

QVariant VornServer::mime_all()
{
    return VornHttpConnection::mime_all();
}

QVariant VornServer::mime(const QString& fName)
{
    return VornHttpConnection::mime(fName);
}

bool VornServer::mime_isText(const QString& fName)
{
    return VornHttpConnection::mime_isText(fName);
}

void VornServer::processEvents(ushort ms, bool e)
{
    // Other slots can run inside this call, among them those that answer requests or stop the
    // server, so the caller must expect the server's state to have changed on return.
    VornEventSteps::run(ms, e, QEventLoop::AllEvents);
}

void VornServer::processEventsNoSocket(ushort ms, bool e)
{
    // Qt holds socket events back during this run and delivers them in a later one, so nothing is
    // lost. Timers and posted events still run.
    VornEventSteps::run(ms, e, QEventLoop::ExcludeSocketNotifiers);
}
