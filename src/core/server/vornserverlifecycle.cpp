/*
 * Takes the server through start, stop, restart and destruction, working on the shared
 * VornServerParts and reporting to the host. The status in m_parts.state decides which call is
 * accepted: init() needs Stopped or PostsStopped, end() needs Initialized, and halt() also takes a
 * server that is already stopped. A start reads the configuration, opens the listeners, applies
 * the settings, and then creates and initialises the posts. A stop ends the posts, waits for them
 * against one clock, and leaves it to final() to settle the closing status. restart() is end()
 * followed by init(), with the restarting flag keeping the port bound in between.
 */
#include "vornserverlifecycle.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QPointer>
#include <QSysInfo>
#include <QTimer>

#include <cstdlib>

#include "vornconnectionsettings.h"
#include "vornevalaborter.h"
#include "vornfilelimit.h"
#include "vornhttpconnection.h"
#include "vornhttpdeadline.h"
#include "vornlifecyclehost.h"
#include "vornpidfile.h"
#include "vornpost.h"
#include "vornpostloader.h"
#include "vornprocess.h"
#include "vornserialhooks.h"
#include "vornserverlog.h"
#include "vornserverparts.h"
#include "vornserverprocess.h"
#include "vornstartupbanner.h"
#include "vorntext.h"
#include "vornxmlfile.h"

namespace {

// The delayed steps go through the event loop, so the function that schedules them returns to its
// caller before they run.
constexpr int kFinalDelayMs = 25;
constexpr int kInitializedDelayMs = 25;
constexpr int kNotListenDelayMs = 25;
constexpr int kRestartRetryMs = 10;
constexpr int kPostResetDelayMs = 50;
constexpr int kPostStatusLevel = 4;
constexpr int kObjectLogLevel = 6;
constexpr int kDestructedLevel = 5;
// Lines of the serial stop are built from this level on.
constexpr int kSerialStopLevel = 3;

} // namespace

// The owner is the context of the timers, which lapse when it is destroyed, and its children are
// what deleteChildrenInOrder() deletes. The timer lambdas capture this, so this object must live
// as long as a timer of the owner can still fire. wirePost is called for each post that gets
// registered.
VornServerLifecycle::VornServerLifecycle(QObject* owner, VornLifecycleHost& host, VornServerParts& parts,
                                         PostWiring wirePost)
    : m_owner(owner), m_host(host), m_parts(parts), m_wirePost(std::move(wirePost))
{
}

// Success is judged by the status, not by the result of init(). After a failure the server stays
// paused, and the host hears of it only once start() has returned.
bool VornServerLifecycle::start()
{
    m_parts.state.paused = true;
    // Raised before init(), because applyConnectionSettings() works from the file limit in force
    // at that moment.
    const VornFileLimit::Raise files = VornFileLimit::raiseToHard();
    VLOG_OWNER(tr("предел открытых файлов: %1 (был %2)").arg(files.after).arg(files.before), 1);
    // Set ahead of init(), so that the default cannot overwrite a value given while the server is
    // starting.
    VornServerProcess::instance().setTimeoutEnd(VornServerProcess::kDefaultTimeoutEndMs);
    init();
    if (m_parts.state.status != VornStatus::Stopped) {
        m_parts.state.paused = false;
        return true;
    }
    QTimer::singleShot(kNotListenDelayMs, m_owner, [this] { m_host.announceNotListening(); });
    VLOG_OWNER(tr("выход из приложения"), -1);
    return false;
}

// A call during Initializing is a nested one and gets its own message; the other refusals mean
// that the server is running or on its way down. PostsStopped is let through because that is where
// end() leaves the server for a restart.
bool VornServerLifecycle::initGuard(const char* call)
{
    const int status = m_parts.state.status;
    if (status == VornStatus::Initializing) {
        VLOG_OWNER(tr("повторный вызов %1: %2").arg(QLatin1String(call), tr("отмена")), 0);
        return false;
    }
    if (status != VornStatus::Stopped && status != VornStatus::PostsStopped) {
        VLOG_OWNER(tr("вызов %1 на рабочем сервере: %2").arg(QLatin1String(call), tr("отмена")), 0);
        return false;
    }
    return true;
}

// A failure after the guard leaves the status at Stopped, which start() relies on. A refusal by
// the guard leaves the status as it was.
bool VornServerLifecycle::init()
{
    if (!initGuard("init()"))
        return false;
    // Set without an announcement, before any real work: from here on the guard turns away a
    // nested call.
    setStatus(VornStatus::Initializing, false);
    // During a restart the held listener must survive, since closing it would give up the port.
    // The default log folder is put in place before the configuration is read, unless the command
    // line named one.
    if (m_parts.listeners.isListening() && !m_parts.state.restarting) {
        close();
        VLOG_OWNER(tr("закрыл прослушивающий порт"), 1);
    } else if (!m_parts.state.givenByCommandLine.dir) {
        setLogDir(VornServerSettings::absoluteForm(QStringLiteral("../logs")));
    }
    VornServerSettings settings(m_parts.config, m_owner);
    if (!loadConfiguration(settings) || !openListeners(settings))
        return false;
    // Both groups of settings are applied before startListening(), so the first connection already
    // meets the new limits and authorization.
    applySettings(settings);
    applyConnectionSettings();
    // Must come before loadCookies(): done later, it would wipe the variables just loaded.
    m_parts.cookies.clearVars();
    startListening();
    loadCookies();
    settings.logConfigDump();
    vornLogSeparator(m_owner, QLatin1Char('*'));

    // startListening() may have begun opening the command channel, so the failure path has to
    // finish that opening as well.
    if (!createPosts()) {
        finishOpeningChannel();
        return false;
    }
    // A second pass, after all posts have been created: while one post initialises, the others are
    // already in the registry.
    m_parts.posts.forEachLive(VornPostRegistry::Order::Forward, [](VornPost* post) {
        post->init();
        return true;
    });
    finishOpeningChannel();
    // Without a listener there is no PID file, as nothing is being served under the port its name
    // can carry.
    if (m_parts.listeners.isListening())
        writePidFile();
    m_parts.wakeUpper->start();
    setStatus(VornStatus::Initialized, true);
    VLOG_OWNER(tr("инициализация завершена"), 1);
    vornLogSeparator(m_owner);
    QTimer::singleShot(kInitializedDelayMs, m_owner, [this] { m_host.announceInitialized(); });
    return true;
}

// The file, then the settings of the log, the locale and the language, in
// this order: what follows is logged as they say.
bool VornServerLifecycle::loadConfiguration(VornServerSettings& settings)
{
    // A file that cannot be opened ends the start with no message from here, while one with broken
    // syntax goes to failSyntax(), which also shows the error through the host.
    const VornXmlFile file = settings.readFile(m_parts.state.cfgFile);
    if (file.outcome() == VornXmlFile::Outcome::NotOpened) {
        setStatus(VornStatus::Stopped, false);
        return false;
    }
    if (!file.parsed())
        return failSyntax(file);
    settings.setGivenByCommandLine(m_parts.state.givenByCommandLine);
    settings.locateServerElement();
    settings.applyLoggingSettings();
    settings.applyLocale();
    m_parts.state.language = settings.installTranslations();
    VornStartupBanner::write(m_owner);
    VLOG_OWNER(tr("имя компьютера '%1'").arg(QSysInfo::machineHostName()), 1);
    const QDir current = QDir::current();
    VLOG_OWNER(tr("главный конфиг '%1'").arg(current.relativeFilePath(current.absoluteFilePath(m_parts.state.cfgFile))),
               1);
    return true;
}

// Serves the main configuration and the files of the posts alike. It returns false in every case,
// so a caller can return its result directly.
bool VornServerLifecycle::failSyntax(const VornXmlFile& file)
{
    const QString text = file.syntaxErrorText(tr("выход"));
    VLOG_OWNER(text, -1);
    m_host.showStartError(text);
    setStatus(VornStatus::Stopped, false);
    return false;
}

// The HTTP port is settled between the two halves of the main settings: the
// forwarding rules name it when they leave it out.
bool VornServerLifecycle::openListeners(VornServerSettings& settings)
{
    settings.applyMainSettingsHead(m_parts.state.language);
    // portText is filled by the first half of the settings, so this cannot move above it. The
    // second half then receives the port that was actually settled.
    m_parts.listeners.settleHttpPort(settings.portText);
    if (!m_parts.listeners.openHttpListener()) {
        setStatus(VornStatus::Stopped, false);
        return false;
    }
    settings.applyMainSettingsTail(m_parts.listeners.httpPort());
    return true;
}

// The settings object is a local of init(), so what has to outlast the start is handed to the
// parts here.
void VornServerLifecycle::applySettings(const VornServerSettings& settings)
{
    m_parts.specialFiles.setDefaultFiles(settings.defFiles);
    m_parts.state.compressor = settings.compressor;
    m_parts.dispatch.setAuth(settings.authType, settings.authToken);
    m_parts.state.ignoreSelfSignSsl = settings.ignoreSelfSignSsl;
    m_parts.updates.setHosts(settings.updateHosts);
    m_parts.listeners.setForwarding(settings.forwarding);
    m_parts.listeners.setUpHttps(m_parts.config, settings.sslEnabled);
}

void VornServerLifecycle::applyConnectionSettings()
{
    VornConnectionSettings settings(m_parts.config, m_owner);
    // The limits read below are worked out by this call against the number of files the process
    // may open now, so it has to come first.
    settings.apply(VornFileLimit::current());
    m_parts.listeners.setConnectionLimit(settings.maxConnections);
    m_parts.listeners.setAddressLimit(settings.maxConnectionsPerAddress);
    // These three setters are static: they act on the whole process and not on this server alone.
    VornHttpConnection::setIdleTimeoutMs(settings.idleTimeoutMs);
    VornHttpDeadline::setHeadTimeoutMs(settings.headTimeoutMs);
    VornHttpDeadline::setBodyMinRate(settings.bodyMinRate);
}

// Each post the loader hands over goes through registerPost(). A syntax error in a post's file is
// shown like one in the main file; any other failure just sets Stopped.
bool VornServerLifecycle::createPosts()
{
    VornPostLoader loader(m_owner, m_parts.specialFiles, m_parts.posts);
    const QString mainConfig = QDir::current().absoluteFilePath(m_parts.state.cfgFile);
    const QDomElement root = m_parts.config.document().documentElement();
    if (loader.createPosts(root, mainConfig, [this](VornPost* post) { registerPost(post); }))
        return true;
    if (loader.failure().outcome() == VornXmlFile::Outcome::SyntaxError)
        return failSyntax(loader.failure());
    setStatus(VornStatus::Stopped, false);
    return false;
}

// The post is wired before it joins the registry, so code that walks the registry does not meet an
// unwired one.
void VornServerLifecycle::registerPost(VornPost* post)
{
    m_host.announcePostAdded(post->objectName());
    m_wirePost(post);
    m_parts.posts.append(post);
}

// Opens the port outside init(). Both halves of the channel opening run here, so the channel has
// been dealt with by the time this returns.
bool VornServerLifecycle::listen()
{
    const bool listening = startListening();
    finishOpeningChannel();
    return listening;
}

// The command channel opens in its own thread meanwhile; the start waits
// for it only once the posts have started.
bool VornServerLifecycle::startListening()
{
    const bool listening = m_parts.listeners.listen();
    // An id of 0 means there is no instance port to open a channel for, and the step is skipped.
    const quint16 id = m_parts.listeners.instancePort();
    if (m_parts.channel && id != 0)
        m_parts.channel->beginOpening(id);
    return listening;
}

void VornServerLifecycle::finishOpeningChannel()
{
    if (m_parts.channel)
        m_parts.channel->finishOpening();
}

void VornServerLifecycle::close()
{
    m_parts.listeners.close();
    removePidFile();
}

// A named service uses its own name; any other process uses application name and port, so that
// instances on different ports do not share a file. An application "demo" on port 8080 gives
// Vorn-demo-8080.pid in the temporary folder.
QString VornServerLifecycle::pidFileName() const
{
    QString instance;
    if (VornProcess::isService() && !VornProcess::appOrServiceName().isEmpty()) {
        instance = VornProcess::appOrServiceName();
    } else {
        const QString app = QCoreApplication::applicationName();
        instance = QStringLiteral("%1-%2")
                       .arg(app.isEmpty() ? QStringLiteral("VornGui") : app)
                       .arg(m_parts.listeners.instancePort());
    }
    // A slash in the name would point into a subfolder that may not exist: "a/b" becomes "a_b".
    instance.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    return QDir::tempPath() + QStringLiteral("/%1-%2.pid").arg(QStringLiteral("Vorn"), instance);
}

// The path is remembered only if the write succeeded; an empty path tells removePidFile() that
// there is nothing to remove.
void VornServerLifecycle::writePidFile()
{
    const QString path = pidFileName();
    m_parts.state.pidFile = VornPidFile::write(path) ? path : QString();
}

// Uses the remembered path and does not build it anew, because the port in the name may have
// changed since. Clearing it makes a second call do nothing.
void VornServerLifecycle::removePidFile()
{
    QString& pidFile = m_parts.state.pidFile;
    if (!pidFile.isEmpty())
        VornPidFile::removeOwn(pidFile);
    pidFile.clear();
}

// The HTTPS port wins: it names the folder of the host's cookies.
quint16 VornServerLifecycle::cookiePort() const
{
    const VornListenerSet& listeners = m_parts.listeners;
    return listeners.httpsPort() != 0 ? listeners.httpsPort() : listeners.httpPort();
}

// A listener on another port than the one asked for belongs to no store.
void VornServerLifecycle::saveCookies()
{
    if (m_parts.listeners.httpPortChosen())
        return;
    // The prefix has to be set before the store is written, and loadCookies() sets it in the same
    // way before reading, so that both sides agree.
    m_parts.cookieFiles.setPasswordPrefix(VornServerSettings::cookiePasswordPrefix(m_parts.config));
    m_parts.cookieFiles.save(cookiePort());
}

// Has the same guard as saveCookies(): a listener that may not write the store does not read it
// either.
void VornServerLifecycle::loadCookies()
{
    if (m_parts.listeners.httpPortChosen())
        return;
    m_parts.cookieFiles.setPasswordPrefix(VornServerSettings::cookiePasswordPrefix(m_parts.config));
    m_parts.cookieFiles.load(cookiePort());
}

// Writes out the collected messages between two dotted lines if there are any. The series is
// cleared in either case, so the next run starts with an empty one.
void VornServerLifecycle::flushLogSeries()
{
    if (logHasSeries()) {
        VLOG_OWNER(tr("сбросить в лог накопившиеся сообщения"), 1);
        vornLogSeparator(m_owner, QLatin1Char('.'));
        logFlushSeries();
        vornLogSeparator(m_owner, QLatin1Char('.'));
        VLOG_OWNER(tr("фильтр сообщений сброшен"), 1);
    }
    logClearSeries();
}

void VornServerLifecycle::stopListening()
{
    if (!m_parts.listeners.isListening())
        return;
    // Across a restart the clients keep their connections: what they ask
    // meanwhile is answered 503, and none is cut before its answer. The
    // port stays bound, new clients wait in its queue.
    if (m_parts.state.restarting) {
        // The PID file goes even though the port stays bound; init() writes a new one when the
        // restart succeeds.
        m_parts.listeners.holdListeners();
        removePidFile();
        VLOG_OWNER(tr("прием соединений приостановлен до конца перезапуска"), 1);
        return;
    }
    close();
    VLOG_OWNER(tr("закрыл прослушивающий порт"), 1);
}

// With no posts the Stopped set here is only passing: end() and halt() put their own status over
// it shortly afterwards, and final() settles the outcome.
void VornServerLifecycle::endPosts()
{
    if (m_parts.posts.count() == 0) {
        setStatus(VornStatus::Stopped, false);
        return;
    }
    m_parts.posts.endAll();
}

// Measures against the clock started by beginStopClock(), so time already spent in the end scripts
// is not granted again.
void VornServerLifecycle::waitPostsEnding()
{
    m_parts.posts.waitForEnd(m_parts.state.stopClock, [this](const QString& name) { m_host.announcePostRemoved(name); });
}

// Stops the posts but not the application: the outcome is PostsStopped, from which init() or
// halt() can go on. A call in any state but Initialized is logged and dropped.
void VornServerLifecycle::end()
{
    const int status = m_parts.state.status;
    if (status == VornStatus::StopBegun) {
        VLOG_OWNER(tr("повторный вызов %1: %2").arg(QStringLiteral("end()"), tr("отмена")), 0);
        return;
    }
    if (status != VornStatus::Initialized) {
        VLOG_OWNER(tr("вызов %1 на не запущенном сервере: %2").arg(QStringLiteral("end()"), tr("отмена")), 0);
        return;
    }
    m_parts.wakeUpper->stop();
    setStatus(VornStatus::StopBegun, true);
    beginStopClock();
    vornLogSeparator(m_owner);
    VLOG_OWNER(tr("приступил к останову постов"), 1);
    clearElevator();
    flushLogSeries();
    // Comes before endPosts(), so no new connection is taken in while the posts are being told to
    // end.
    stopListening();
    endPosts();
    setStatus(VornStatus::Stopping, true);
    VLOG_OWNER(QString(54, QLatin1Char('#')), -1);
    waitPostsEnding();
    // Saved after the wait, so that what the posts change while ending is included, and before
    // clearVars(), which would leave nothing to save.
    saveCookies();
    m_parts.cookies.clearVars();
    // With no post left nobody calls final(): settle the stop now, so that a
    // restart can initialise again at once.
    if (!m_parts.posts.anyLive())
        final();
    else
        QTimer::singleShot(kFinalDelayMs, m_owner, [this] { final(); });
    // The deadline belongs to this stop only. Left armed, it could abort a script of the next run
    // after a restart.
    VornEvalAborter::instance().disarm();
    VLOG_OWNER(tr("завершения работы постов окончено"), 1);
}

// Ends the application. From Stopped it quits directly; from Initialized or PostsStopped it goes
// through the whole stop, and announceFinished() is called from final(); in other states the call
// is logged and refused.
void VornServerLifecycle::halt()
{
    VornServerState& state = m_parts.state;
    state.paused = true;
    if (state.status == VornStatus::Stopped) {
        VLOG_OWNER(tr("завершение программы"), 1);
        // Without an application object there is no event loop to leave, so the process is ended
        // directly.
        if (QCoreApplication::instance())
            QCoreApplication::quit();
        else
            ::exit(0);
        return;
    }
    if (state.status == VornStatus::AppStopBegun) {
        VLOG_OWNER(tr("повторный вызов %1: %2").arg(QStringLiteral("halt()"), tr("отмена")), 0);
        return;
    }
    // A server whose posts were stopped by end() can still be halted; it
    // would otherwise never finish.
    if (state.status != VornStatus::Initialized && state.status != VornStatus::PostsStopped) {
        VLOG_OWNER(tr("вызов %1 на не запущенном сервере: %2").arg(QStringLiteral("halt()"), tr("отмена")), 0);
        return;
    }
    setStatus(VornStatus::AppStopBegun, true);
    beginStopClock();
    m_host.announceStop();
    vornLogSeparator(m_owner);
    VLOG_OWNER(tr("приступил к останову приложения"), 1);
    m_parts.wakeUpper->stop();
    clearElevator();
    flushLogSeries();
    // Here, unlike in end(), the posts are told to end before the port is closed.
    endPosts();
    stopListening();
    setStatus(VornStatus::AppStopping, true);
    waitPostsEnding();
    saveCookies();
    // postFinished() may already have settled the stop by the time this fires. final() then finds
    // Stopped, takes its default branch and announces no second finish.
    QTimer::singleShot(kFinalDelayMs, m_owner, [this] { final(); });
    VornEvalAborter::instance().disarm();
    VLOG_OWNER(tr("к останову приложения готов"), 1);
}

// The end scripts and the wait for the posts share one timeout_end: a script
// still running when it has passed is aborted.
void VornServerLifecycle::beginStopClock()
{
    // Clock and abort deadline start together from the same timeout_end. If it is 5000 ms and the
    // end scripts take 2000, the wait for the posts has 3000 left.
    m_parts.state.stopClock.start();
    const int timeoutEnd = VornServerProcess::instance().timeoutEnd;
    VornEvalAborter& aborter = VornEvalAborter::instance();
    aborter.settle();
    aborter.armDeadline(timeoutEnd, tr("истекло время останова timeout_end (%1 мс)").arg(timeoutEnd));
}

// Asked from a script, the restart waits until that script has returned:
// its post cannot end while its own handler runs.
void VornServerLifecycle::restart()
{
    VornServerState& state = m_parts.state;
    state.paused = true;
    if (m_parts.posts.anyEvaluating()) {
        // The retry comes round every 10 ms while a script runs; the flag keeps the message to one
        // line for the whole wait.
        if (!state.restartDeferred)
            VLOG_OWNER(tr("перезапуск после завершения скрипта"), 1);
        state.restartDeferred = true;
        QTimer::singleShot(kRestartRetryMs, m_owner, [this] { restart(); });
        return;
    }
    state.restartDeferred = false;
    // Has to be set before end(), where it makes stopListening() hold the port, and may be cleared
    // only after init() and releaseListeners(), since init() would otherwise close the held
    // listener.
    state.restarting = true;
    // init() accepts the server only in PostsStopped or Stopped; end() reaches PostsStopped before
    // returning when no live post remains.
    end();
    init();
    m_parts.listeners.releaseListeners();
    state.restarting = false;
    state.paused = false;
}

void VornServerLifecycle::resetPost(const QString& postName)
{
    VornPost* post = m_parts.posts.countRestart(postName);
    if (!post) {
        VLOG_OWNER(tr("пост '%1' %2").arg(postName, tr("не найден")), 1);
        return;
    }
    VLOG_OWNER(tr("перегрузить пост %1").arg(postName), 1);
    flushLogSeries();
    // The post itself is the timer's context: if it is destroyed within the 50 ms, reset() is not
    // called.
    QTimer::singleShot(kPostResetDelayMs, post, &VornPost::reset);
}

// Direct ports first, then the task queues.
void VornServerLifecycle::clearElevator()
{
    const VornSerialHooks& serial = VornSerialHooks::installed();
    const QString stopping = tr("отдана команда остановки обмена: %1 %2");
    // A hook that is not installed counts as zero ports, and the halt is then skipped. The queues
    // below follow the same rule and also need an elevator.
    const int ports = serial.openPortsCount ? serial.openPortsCount() : 0;
    if (ports != 0) {
        serial.haltAllOpenPorts();
        if (logThreshold() > kSerialStopLevel)
            VLOG_OWNER(stopping.arg(QStringLiteral("SerialPorts")).arg(ports), kSerialStopLevel);
    }
    const int queues = m_parts.elevator && serial.queueCount ? serial.queueCount() : 0;
    if (queues != 0) {
        serial.deleteAllQueues();
        if (logThreshold() > kSerialStopLevel)
            VLOG_OWNER(stopping.arg(QStringLiteral("SerialQueues")).arg(queues), kSerialStopLevel);
    }
}

// Reached from end(), from the timers and from postFinished(), possibly more than once in one
// stop. The status alone decides what is left to do, so after end() has settled on PostsStopped a
// late call simply returns.
void VornServerLifecycle::final()
{
    switch (m_parts.state.status) {
    case VornStatus::Initialized:
    case VornStatus::PostsStopped:
        // Posts stopped by end() stay stopped until the next init.
        return;
    case VornStatus::StopBegun:
    case VornStatus::Stopping:
        setStatus(VornStatus::PostsStopped, true);
        return;
    case VornStatus::AppStopBegun:
    case VornStatus::AppStopping:
        // Set before announceFinished(), so a host that reacts to it by asking for the status
        // finds Stopped.
        setStatus(VornStatus::Stopped, true);
        VLOG_OWNER(tr("остановка приложения"), 1);
        m_host.announceFinished();
        return;
    default:
        setStatus(VornStatus::Stopped, true);
    }
}

// Stores first and announces afterwards, so the host can rely on the stored code. Steps that
// should stay unseen from outside, such as Initializing, pass false.
void VornServerLifecycle::setStatus(int code, bool announce)
{
    m_parts.state.status = code;
    if (announce)
        m_host.announceStatus(code);
}

void VornServerLifecycle::postStatusChanged(QObject* source, int code)
{
    if (!source || !source->inherits("VornXmlExtendableObject"))
        return;
    const QString name = source->objectName();
    VLOG_OWNER(tr("пост %1: Статус '%2'").arg(name, VornStatus::text(code)), kPostStatusLevel);
    if (code == VornStatus::Initialized) {
        // The status says that the initialisation is over, and this property says how it went; a
        // failure is logged at level -1.
        const bool ok = source->property("isInitialized").toBool();
        VLOG_OWNER(tr("пост %1: инициализия '%2'").arg(name, ok ? tr("успешно") : tr("с ошибкой")), ok ? 1 : -1);
    }
    if (auto* post = qobject_cast<VornPost*>(source))
        post->setStopped(code == VornStatus::Stopped);
    // The account check a post registered goes with the post.
    if (code == VornStatus::AppStopBegun || code == VornStatus::Stopped)
        m_parts.authCallback.forgetPost(source);
}

void VornServerLifecycle::postFinished(VornPost* post)
{
    if (!post)
        return;
    VornPostRegistry& posts = m_parts.posts;
    // Copied now, because the last log line needs the name after the post has been handed over for
    // deletion.
    const QString name = post->objectName();
    m_parts.authCallback.forgetPost(post);
    VLOG_OWNER(tr("пост '%1' %2").arg(name, tr("завершил работу")), 2);
    VLOG_OWNER(tr("всего постов %1  -------------  Поиск поста %2").arg(posts.count()).arg(name), 2);
    // Only the call that takes the post out of the registry announces and deletes it, so a post
    // already taken is not removed twice.
    if (posts.take(post)) {
        m_host.announcePostRemoved(name);
        VLOG_OWNER(tr("удаление %1").arg(name), 1);
        // Not a plain delete: this can be running in answer to the post's own signal, with its
        // code still on the stack.
        VornPostRegistry::deleteWhenIdle(post);
    }
    VLOG_OWNER(tr("всего постов %1  -------------  Удален пост %2").arg(posts.count()).arg(name), 2);
    vornLogSeparator(m_owner, QLatin1Char('*'));
    // The last post to stop settles the stop at once, without waiting for the timer. If the server
    // is not stopping, final() sees Initialized and does nothing.
    if (posts.allStopped())
        final();
}

// The order matters: serial exchange and the account check go first, then halt() ends the posts
// while plugins and child objects still exist, and only then are these unloaded and deleted. The
// object given as keep is spared.
void VornServerLifecycle::stopForDestruction(QObject* keep)
{
    VLOG_OWNER(tr("destruct: status='%1'").arg(VornStatus::text(m_parts.state.status)), kObjectLogLevel);
    if (m_parts.wakeUpper)
        m_parts.wakeUpper->stop();
    m_parts.updates.clear();
    clearElevator();
    m_parts.authCallback.clear();
    if (m_parts.state.status != VornStatus::Stopped) {
        VLOG_OWNER(tr("завершение работы сервера %1").arg(QStringLiteral("Vorn")), 1);
        halt();
    }
    m_parts.plugins.unloadAll();
    deleteChildrenInOrder(keep);
    VLOG_OWNER(tr("приложение завершено"), 1);
    vornLogSeparator(m_owner);
    VLOG_OWNER(tr("destruct - %1").arg(QStringLiteral("Ok")), kDestructedLevel);
}

void VornServerLifecycle::deleteChildrenInOrder(QObject* keep)
{
    // Walks the list backwards, so children added last, which may depend on earlier ones, go
    // first. It is a copy, so deletions do not shift the indexes.
    const QObjectList list = m_owner->children();
    for (int i = list.size() - 1; i >= 0; --i) {
        QPointer<QObject> child = list.at(i);
        if (!child || child == keep)
            continue;
        const QString name = child->objectName();
        // Left in place as a child, so it goes later, with the owner's own destructor.
        if (name == QLatin1String("loaderPluginQuaZip"))
            continue;
        if (name == QLatin1String("loaderPluginWebkit")) {
            // Without a parent it is not deleted along with the owner and stays loaded.
            child->setParent(nullptr);
            continue;
        }
        VLOG_OWNER(tr("удалить объект %1").arg(VornText::objectLabel(child)), kObjectLogLevel);
        // Deleting a QLibrary does not unload what it loaded, so that has to be asked for first.
        if (auto* library = qobject_cast<QLibrary*>(child.data()))
            library->unload();
        delete child.data();
    }
}
