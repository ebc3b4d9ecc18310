/*
 * Moves the server through its life by changing d->status. init() leads from Stopped or
 * PostsStopped over Initializing to Initialized. end() stops the posts and leads to PostsStopped,
 * while halt() leads to Stopped and the end of the application. The last step of both is final(),
 * reached by a timer, directly from end(), or from postFinished() when the remaining posts have
 * stopped. restart() joins end() and init() and holds the listeners in between, so that clients
 * keep their connections.
 */
#include "vornserver.h"
#include "vornserver_p.h"
#include "vornserialhooks.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSysInfo>

#include "vornconnectionsettings.h"
#include "vornevalaborter.h"
#include "vornfilelimit.h"
#include "vornhttpconnection.h"
#include "vornhttpdeadline.h"
#include "vornpidfile.h"
#include "vornpost.h"
#include "vornpostloader.h"
#include "vornserverlog.h"
#include "vornserverprocess.h"
#include "vornstartupbanner.h"
#include "vornxmlfile.h"

namespace {

// Compared with the stored name in locateConfigFile() to tell whether another file was asked for.
const QString kDefaultConfig = QStringLiteral("../etc/vorn.xml");
// Lets end() or halt() return before final() settles the status.
constexpr int kFinalDelayMs = 25;
constexpr int kInitializedDelayMs = 25;
constexpr int kNotListenDelayMs = 25;
constexpr int kResetDelayMs = 50;
// How often restart() looks again while a script is still running.
constexpr int kRestartRetryMs = 10;
// The whole configuration goes to the log from this level on.
constexpr int kConfigDumpLevel = 7;
constexpr int kPostStatusLevel = 4;

} // namespace

void VornServer::all_start()
{
    // Stays set until init() has brought the server up; after a failed start it is not cleared.
    d->paused = true;
    // Has to precede init(), where applyConnectionSettings() derives its values from the current
    // file limit.
    const VornFileLimit::Raise files = VornFileLimit::raiseToHard();
    VLOG(tr("предел открытых файлов: %1 (был %2)").arg(files.after).arg(files.before), 1);
    setTimeout_end(VornServerProcess::kDefaultTimeoutEndMs);
    init();
    // The status decides here, not the result of init().
    if (d->status != VornStatus::Stopped) {
        d->paused = false;
        return;
    }
    // Delayed, so that not_listen is emitted from the event loop after this method has returned.
    QTimer::singleShot(kNotListenDelayMs, this, &VornServer::sl_not_listen);
    VLOG(tr("выход из приложения"), -1);
}

bool VornServer::initGuard(const char* call)
{
    if (d->status == VornStatus::Initializing) {
        VLOG(tr("повторный вызов %1: %2").arg(QLatin1String(call), tr("отмена")), 0);
        return false;
    }
    // PostsStopped is accepted because that is where end() leaves the server, and restart()
    // initialises from there.
    if (d->status != VornStatus::Stopped && d->status != VornStatus::PostsStopped) {
        VLOG(tr("вызов %1 на рабочем сервере: %2").arg(QLatin1String(call), tr("отмена")), 0);
        return false;
    }
    return true;
}

bool VornServer::init()
{
    if (!initGuard("init()"))
        return false;
    // Comes before the first real step, so that a nested init() is turned away by the guard.
    setStatus(VornStatus::Initializing, false);
    // During a restart the listeners are merely held and their ports stay bound, so they must not
    // be closed here.
    if (isListening() && !d->restarting) {
        close();
        VLOG(tr("закрыл прослушивающий порт"), 1);
    } else if (!d->givenByCommandLine.dir) {
        setLogDir(VornServerSettings::absoluteForm(QStringLiteral("../logs")));
    }
    // readConfigFile() has already logged the failure and set Stopped.
    if (!readConfigFile(locateConfigFile()))
        return false;

    VornServerSettings settings(d->config, this);
    settings.setGivenByCommandLine(d->givenByCommandLine);
    settings.locateServerElement();
    settings.applyLoggingSettings();
    setLocale(settings.localeName());
    installTranslations(settings);
    VornStartupBanner::write(this);
    VLOG(tr("имя компьютера '%1'").arg(QSysInfo::machineHostName()), 1);
    VLOG(tr("главный конфиг '%1'").arg(QDir::current().relativeFilePath(QDir::current().absoluteFilePath(d->cfgFile))),
         1);
    // Reads the language that installTranslations() stored a moment before.
    settings.applyMainSettingsHead(d->language);
    // The port has to be settled before the HTTP listener is opened with it.
    d->listeners.settleHttpPort(settings.portText);
    if (!d->listeners.openHttpListener()) {
        setStatus(VornStatus::Stopped, false);
        return false;
    }
    settings.applyMainSettingsTail(d->listeners.httpPort());
    // Forwarding, HTTPS and the connection limit go to the listeners in these two calls, before
    // listen() opens the ports.
    applySettings(settings);
    applyConnectionSettings();
    clearVars();
    listen();
    _loadCookies();
    logConfigDump();
    vornLogSeparator(this, QLatin1Char('*'));

    if (!createPosts())
        return false;
    // A second pass: by now the posts are created and registered, so one that looks for another
    // during its init() can find it.
    d->posts.forEachLive(VornPostRegistry::Order::Forward, [](VornPost* post) {
        post->init();
        return true;
    });
    if (isListening())
        writePidFile();
    d->wakeUpper->start();
    // Announced last, when the posts have been started and the pid file is written.
    setStatus(VornStatus::Initialized, true);
    VLOG(tr("инициализация завершена"), 1);
    vornLogSeparator(this);
    QTimer::singleShot(kInitializedDelayMs, this, &VornServer::initialized);
    return true;
}

QString VornServer::locateConfigFile()
{
    // A reference, so the rewritten name is stored and later used by init() and createPosts().
    QString& cfgFile = d->cfgFile;
    const bool given = !cfgFile.isEmpty() && cfgFile != kDefaultConfig;
    if (cfgFile.isEmpty())
        cfgFile = kDefaultConfig;
    else if (!cfgFile.contains(QLatin1Char('/')))
        cfgFile = QStringLiteral("../etc/") + cfgFile;
    const QString path = QDir::cleanPath(QDir::current().absoluteFilePath(cfgFile));
    // The default path is returned without a check; if the file is missing, readConfigFile()
    // reports it.
    if (!given || QFileInfo::exists(path))
        return path;
    vornLogSeparator(this);
    VLOG(tr("не найден файл '%1', будет использоваться дефолтный '%2'")
             .arg(QDir::current().relativeFilePath(path), kDefaultConfig),
         -1);
    cfgFile = kDefaultConfig;
    return QDir::cleanPath(QDir::current().absoluteFilePath(cfgFile));
}

bool VornServer::readConfigFile(const QString& path)
{
    const VornXmlFile file = VornXmlFile::read(path);
    if (file.outcome() == VornXmlFile::Outcome::NotOpened) {
        const QString name = d->cfgFile.isEmpty() ? QStringLiteral("vorn.xml") : d->cfgFile;
        VLOG(tr("невозможно открыть файл '%1': %2 (код %3) - выход")
                 .arg(name, file.openError())
                 .arg(file.openErrorCode()),
             -1);
        setStatus(VornStatus::Stopped, false);
        return false;
    }
    // The document is stored even if parsing failed; failSyntax() then resets the status and
    // supplies the false result.
    d->config.document() = file.document();
    return file.parsed() || failSyntax(file);
}

// False in every case, which lets callers return its result directly. A GUI application shows the
// text in a dialog as well.
bool VornServer::failSyntax(const VornXmlFile& file)
{
    const QString text = file.syntaxErrorText(tr("выход"));
    VLOG(text, -1);
    if (isGuiApp())
        dialogCritical(text, QStringLiteral("Vorn"));
    setStatus(VornStatus::Stopped, false);
    return false;
}

void VornServer::installTranslations(VornServerSettings& settings)
{
    vornLogSeparator(this);
    QString language = settings.language;
    installTranslator(QCoreApplication::instance(), QStringLiteral("qt"), language);
    installTranslator(QCoreApplication::instance(), QStringLiteral("qtbase"), language);
    // "en_US" is cut to "en" for the server's own catalogue and for d->language, after Qt's
    // catalogues were asked for with the full name.
    language = language.left(2);
    if (language.compare(QLatin1String("ru"), Qt::CaseInsensitive) != 0)
        installTranslator(QCoreApplication::instance(), QStringLiteral("Vorn"), language);
    d->language = language;
}

// Hands the values read from the configuration to the collaborators that use them. It has to run
// before listen().
void VornServer::applySettings(VornServerSettings& settings)
{
    d->specialFiles.setDefaultFiles(settings.defFiles);
    d->compressor = settings.compressor;
    d->dispatch.setAuth(settings.authType, settings.authToken);
    d->ignoreSelfSignSsl = settings.ignoreSelfSignSsl;
    d->updates.setHosts(settings.updateHosts);
    d->listeners.setForwarding(settings.forwarding);
    d->listeners.setUpHttps(d->config, settings.sslEnabled);
}

// The limit is worked out from the file limit in force now. The timeouts are set through static
// methods, so they are shared by the connections and not kept for one of them.
void VornServer::applyConnectionSettings()
{
    VornConnectionSettings settings(d->config, this);
    settings.apply(VornFileLimit::current());
    d->listeners.setConnectionLimit(settings.maxConnections);
    VornHttpConnection::setIdleTimeoutMs(settings.idleTimeoutMs);
    VornHttpDeadline::setHeadTimeoutMs(settings.headTimeoutMs);
    VornHttpDeadline::setBodyMinRate(settings.bodyMinRate);
}

void VornServer::logConfigDump()
{
    // The separators carry the level of the dump, so they appear and vanish together with it.
    vornLogSeparator(this, QLatin1Char('*'), kConfigDumpLevel);
    VLOG(tr("конфигурационный файл:") + QLatin1Char('\n') + d->config.dump(), kConfigDumpLevel);
    // The type table is long: only one level further.
    if (logThreshold() > kConfigDumpLevel) {
        vornLogSeparator(this, QLatin1Char('*'), kConfigDumpLevel);
        VLOG(tr("поддерживаемые типы (MIME):") + QLatin1Char('\n')
                 + VornHttpConnection::mime_all_lst().join(QLatin1Char('\n')),
             kConfigDumpLevel);
    }
    vornLogSeparator(this, QLatin1Char('*'), kConfigDumpLevel);
}

// The loader reports a created post through the callback, which connects and registers it. A
// syntax error is shown with its place in the file; other failures just set Stopped.
bool VornServer::createPosts()
{
    VornPostLoader loader(this, d->specialFiles, d->posts);
    const QString mainConfig = QDir::current().absoluteFilePath(d->cfgFile);
    const QDomElement root = d->config.document().documentElement();
    if (loader.createPosts(root, mainConfig, [this](VornPost* post) { registerPost(post); }))
        return true;
    if (loader.failure().outcome() == VornXmlFile::Outcome::SyntaxError)
        return failSyntax(loader.failure());
    setStatus(VornStatus::Stopped, false);
    return false;
}

// The post joins the registry last, so a directly connected receiver of sig_post_add does not yet
// find it there by name.
void VornServer::registerPost(VornPost* post)
{
    connect(post, &QObject::destroyed, this, &VornServer::del);
    emit sig_post_add(post->objectName());
    if (gui())
        connectGuiSignals(post);
    connect(post, &VornPost::signalFinished, this, &VornServer::postFinished);
    connect(post, &VornPost::sig_status, this, &VornServer::sl_status);
    connect(post, &VornPost::mess_toServer, this, &VornServer::mess_fromPost);
    d->posts.append(post);
}

void VornServer::writePidFile()
{
    const QString path = pidFileName();
    // The path is kept just when the write succeeded, so that removePidFile() leaves a file alone
    // that this server did not write.
    d->pidFile = VornPidFile::write(path) ? path : QString();
}

// Works with the stored path instead of asking pidFileName() again, since that name depends on the
// port. Clearing the path makes a second call do nothing.
void VornServer::removePidFile()
{
    if (!d->pidFile.isEmpty())
        VornPidFile::removeOwn(d->pidFile);
    d->pidFile.clear();
}

// Writes out collected messages between dotted lines, and clears the series whether or not there
// was something to write.
void VornServer::flushLogSeries()
{
    if (logHasSeries()) {
        VLOG(tr("сбросить в лог накопившиеся сообщения"), 1);
        vornLogSeparator(this, QLatin1Char('.'));
        logFlushSeries();
        vornLogSeparator(this, QLatin1Char('.'));
        VLOG(tr("фильтр сообщений сброшен"), 1);
    }
    logClearSeries();
}

// Does nothing if no listener is open. The pid file goes in either case, here during a restart and
// otherwise within close().
void VornServer::stopListening()
{
    if (!isListening())
        return;
    // Across a restart the clients keep their connections: what they ask
    // meanwhile is answered 503, and none is cut before its answer. The
    // port stays bound, new clients wait in its queue.
    if (d->restarting) {
        d->listeners.holdListeners();
        removePidFile();
        VLOG(tr("прием соединений приостановлен до конца перезапуска"), 1);
        return;
    }
    close();
    VLOG(tr("закрыл прослушивающий порт"), 1);
}

void VornServer::endPosts()
{
    if (d->posts.count() == 0) {
        setStatus(VornStatus::Stopped, false);
        return;
    }
    d->posts.endAll();
}

// Measures against the clock that beginStopClock() started, so that call must come first. The
// callback announces the removal of a post by its name.
void VornServer::waitPostsEnding()
{
    d->posts.waitForEnd(d->stopClock, [this](const QString& name) { emit sig_post_rem(name); });
}

// Works from Initialized alone; a second call during the stop is refused with its own message.
void VornServer::end()
{
    if (d->status == VornStatus::StopBegun) {
        VLOG(tr("повторный вызов %1: %2").arg(QStringLiteral("end()"), tr("отмена")), 0);
        return;
    }
    if (d->status != VornStatus::Initialized) {
        VLOG(tr("вызов %1 на не запущенном сервере: %2").arg(QStringLiteral("end()"), tr("отмена")), 0);
        return;
    }
    d->wakeUpper->stop();
    // Set before scripts or posts are touched, so that a further end() from one of them is
    // refused.
    setStatus(VornStatus::StopBegun, true);
    beginStopClock();
    vornLogSeparator(this);
    VLOG(tr("приступил к останову постов"), 1);
    clearElevator();
    flushLogSeries();
    // The ports are dealt with before the posts end, so new requests do not reach a post that is
    // stopping. halt() takes these two steps in the other order.
    stopListening();
    endPosts();
    setStatus(VornStatus::Stopping, true);
    VLOG(QString(54, QLatin1Char('#')), -1);
    waitPostsEnding();
    _saveCookies();
    clearVars();
    // With no post left nobody calls final(): settle the stop now, so that a
    // restart can initialise again at once.
    if (!d->posts.anyLive())
        final();
    else
        QTimer::singleShot(kFinalDelayMs, this, &VornServer::final);
    // Takes back the deadline armed in beginStopClock(); left in force, it could abort a script
    // that runs after the stop.
    VornEvalAborter::instance().disarm();
    VLOG(tr("завершения работы постов окончено"), 1);
}

// From Stopped it quits at once. Otherwise it stops the posts and leaves the rest to final(),
// which emits finished().
void VornServer::halt()
{
    d->paused = true;
    if (d->status == VornStatus::Stopped) {
        VLOG(tr("завершение программы"), 1);
        // Without an application object there is no event loop to leave, so the process ends
        // directly.
        if (QCoreApplication::instance())
            QCoreApplication::quit();
        else
            ::exit(0);
        return;
    }
    if (d->status == VornStatus::AppStopBegun) {
        VLOG(tr("повторный вызов %1: %2").arg(QStringLiteral("halt()"), tr("отмена")), 0);
        return;
    }
    // A server whose posts were stopped by end() can still be halted; it
    // would otherwise never finish.
    if (d->status != VornStatus::Initialized && d->status != VornStatus::PostsStopped) {
        VLOG(tr("вызов %1 на не запущенном сервере: %2").arg(QStringLiteral("halt()"), tr("отмена")), 0);
        return;
    }
    setStatus(VornStatus::AppStopBegun, true);
    beginStopClock();
    // Receivers hear of the stop while the posts are still there.
    emit stop();
    vornLogSeparator(this);
    VLOG(tr("приступил к останову приложения"), 1);
    d->wakeUpper->stop();
    clearElevator();
    flushLogSeries();
    endPosts();
    stopListening();
    setStatus(VornStatus::AppStopping, true);
    waitPostsEnding();
    _saveCookies();
    // Always through the timer, unlike in end(), so finished() is not emitted from inside this
    // call.
    QTimer::singleShot(kFinalDelayMs, this, &VornServer::final);
    VornEvalAborter::instance().disarm();
    VLOG(tr("к останову приложения готов"), 1);
}

// The end scripts and the wait for the posts share one timeout_end: a script
// still running when it has passed is aborted.
void VornServer::beginStopClock()
{
    // Started just before the deadline is armed, so both count from nearly the same moment.
    d->stopClock.start();
    VornEvalAborter& aborter = VornEvalAborter::instance();
    aborter.settle();
    aborter.armDeadline(timeout_end(), tr("истекло время останова timeout_end (%1 мс)").arg(timeout_end()));
}

// Asked from a script, the restart waits until that script has returned:
// its post cannot end while its own handler runs.
void VornServer::restart()
{
    d->paused = true;
    if (d->posts.anyEvaluating()) {
        // The flag keeps the message to one line, although this branch may run every 10 ms.
        if (!d->restartDeferred)
            VLOG(tr("перезапуск после завершения скрипта"), 1);
        d->restartDeferred = true;
        QTimer::singleShot(kRestartRetryMs, this, &VornServer::restart);
        return;
    }
    d->restartDeferred = false;
    // Must span end() and init(): stopListening() holds the listeners because of it, and init()
    // leaves them open.
    d->restarting = true;
    end();
    init();
    // Called whatever init() returned, so held listeners do not stay held.
    d->listeners.releaseListeners();
    d->restarting = false;
    d->paused = false;
}

// Runs restart() from the event loop, after the caller has returned.
void VornServer::reset()
{
    QTimer::singleShot(kResetDelayMs, this, &VornServer::restart);
}

// Direct ports first, then the task queues.
void VornServer::clearElevator()
{
    const VornSerialHooks& serial = VornSerialHooks::installed();
    const QString stopping = tr("отдана команда остановки обмена: %1 %2");
    // A hook that is not installed counts as 0, so the matching stop call is skipped.
    const int ports = serial.openPortsCount ? serial.openPortsCount() : 0;
    if (ports != 0) {
        serial.haltAllOpenPorts();
        if (logThreshold() > 3)
            VLOG(stopping.arg(QStringLiteral("SerialPorts")).arg(ports), 3);
    }
    // Queues are counted just when d->elevator is set as well.
    const int queues = d->elevator && serial.queueCount ? serial.queueCount() : 0;
    if (queues != 0) {
        serial.deleteAllQueues();
        if (logThreshold() > 3)
            VLOG(stopping.arg(QStringLiteral("SerialQueues")).arg(queues), 3);
    }
}

// Can be reached twice for one stop, by the timer and by the last post. After end() the second
// call finds PostsStopped and returns; after halt() it finds Stopped, so finished() is not emitted
// again.
void VornServer::final()
{
    switch (d->status) {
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
        setStatus(VornStatus::Stopped, true);
        VLOG(tr("остановка приложения"), 1);
        emit finished();
        return;
    default:
        setStatus(VornStatus::Stopped, true);
    }
}

void VornServer::setStatus(int code, bool announce)
{
    // Stored before the signal goes out, so a receiver that asks for the status sees the new
    // value.
    d->status = code;
    if (announce)
        emit sig_status(code);
}

// The reporting post is taken from sender(); a plain call, or a sender of another class, is
// ignored.
void VornServer::sl_status(int code)
{
    QObject* source = sender();
    if (!source || !source->inherits("VornXmlExtendableObject"))
        return;
    const QString name = source->objectName();
    VLOG(tr("пост %1: Статус '%2'").arg(name, statusStr(code)), kPostStatusLevel);
    if (code == VornStatus::Initialized) {
        // A post reports Initialized even when its start went wrong; this property tells the two
        // apart. If it is missing, the start counts as failed.
        const bool ok = source->property("isInitialized").toBool();
        VLOG(tr("пост %1: инициализия '%2'").arg(name, ok ? tr("успешно") : tr("с ошибкой")), ok ? 1 : -1);
    }
    // Codes other than Stopped clear the mark again, as when a post is started anew.
    if (auto* post = qobject_cast<VornPost*>(source))
        post->setStopped(code == VornStatus::Stopped);
    // The account check a post registered goes with the post.
    if (code == VornStatus::AppStopBegun || code == VornStatus::Stopped)
        d->authCallback.forgetPost(source);
}

void VornServer::sl_not_listen()
{
    emit not_listen();
}

void VornServer::postFinished()
{
    auto* post = qobject_cast<VornPost*>(sender());
    if (!post)
        return;
    // Copied now, because the name is still needed after the post has been handed over for
    // deletion.
    const QString name = post->objectName();
    d->authCallback.forgetPost(post);
    VLOG(tr("пост '%1' %2").arg(name, tr("завершил работу")), 2);
    VLOG(tr("всего постов %1  -------------  Поиск поста %2").arg(d->posts.count()).arg(name), 2);
    // False means that the registry no longer held the post, so it is not announced or deleted a
    // second time.
    if (d->posts.take(post)) {
        emit sig_post_rem(name);
        VLOG(tr("удаление %1").arg(name), 1);
        // Deletion is left to the registry, since the post is still emitting the signal that led
        // here.
        VornPostRegistry::deleteWhenIdle(post);
    }
    VLOG(tr("всего постов %1  -------------  Удален пост %2").arg(d->posts.count()).arg(name), 2);
    vornLogSeparator(this, QLatin1Char('*'));
    // If the posts finish while the server is Initialized, final() returns without changing the
    // status.
    if (d->posts.allStopped())
        final();
}
