/*
 * Starts the relay, holds its device clients and stops it again. The constructor settles folders,
 * options and the instance lock, opens the WebSocket port and leaves the rest to all_start, which
 * outside file mode runs init: report, client, connections, pid file. Stopping goes through halt
 * or end, then final, then finished, with a timer step between them. The lock, the listening
 * socket, the client and the pid file share one port, so the options are applied before any of
 * them is made.
 */
#include "vornkepstreamer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLocale>
#include <QSettings>
#include <QTextCodec>
#include <QThread>
#include <QTimer>

#include <cstdlib>

#include "vornkepenvironment.h"
#include "vornkepidentity.h"
#include "vornkepinstancelock.h"
#include "vornkepoptions.h"
#include "vornkepreport.h"
#include "vornkepsnapshotbudget.h"
#include "vornkepstreamertcp.h"
#include "vornkepstreamerudp.h"
#include "vornkeptrace.h"
#include "vornlog.h"
#include "vornpidfile.h"
#include "websocketserver.h"

namespace {

// 0 means that no signal was recorded. Any other value becomes the exit status of the process, in
// the destructor and in qExit.
int g_stopSignal = 0;

constexpr int wakeUpperMs = 9999;
constexpr int stopStepMs = 25;
constexpr int failedStartMs = 50;
constexpr int iniWaitMs = 350;
constexpr int iniSliceMs = 10;
const char* const traceFunction = "VornKepStreamer";

// The two lines of a refused count option, with the default it keeps.
void traceCountRefusal(const char* option, const VornKepOptions::Refusal& refusal, int fallback)
{
    KEP_TRACE(traceFunction) << "\t" << qPrintable(QStringLiteral("err arg %1: ").arg(QLatin1String(option)))
                             << refusal.text << "(" << refusal.parsed << ")";
    KEP_TRACE(traceFunction) << "\t" << qPrintable(QStringLiteral("arg %1 default: ").arg(QLatin1String(option)))
                             << fallback;
}

QString dots()
{
    return QString(133, QLatin1Char('.'));
}

} // namespace

VornKepStreamer::VornKepStreamer(QObject* parent, bool startAtOnce)
    : QObject(parent)
    , m_snapshotLimit(VornKepOptions::defaultSnapshotLimit)
{
    const QString dir = QCoreApplication::applicationDirPath();
    if (VornKepEnvironment::programDir() != dir)
        VornKepEnvironment::setProgramDir(dir);
    // Queued connections look up argument types by the name written in the signal, so the two
    // integer types are registered under these names as well.
    qRegisterMetaType<qint64>("qintptr");
    qRegisterMetaType<quint64>("quintptr");

    VornKepEnvironment::setApplicationIdentity();
    initLogCodec();
    setLogDir(VornKepEnvironment::getAbsPath(QStringLiteral("../logs")));
    VornKepEnvironment::setAppPath();
    // Relative paths resolve from the program's folder from here on, wherever the process was
    // started; iniR leaves it for a while and comes back to it.
    QDir::setCurrent(dir);
    prepareTempDir();

    prepareConfigFile();
    setObjectName(QStringLiteral("server"));

    m_wakeUpper = new QTimer(this);
    m_wakeUpper->setObjectName(QStringLiteral("tmr_wakeUpper"));
    connect(m_wakeUpper, &QObject::destroyed, this, &VornKepStreamer::del);
    connect(m_wakeUpper, &QTimer::timeout, this, &VornKepStreamer::slotTimerOneSecond);
    m_wakeUpper->setInterval(wakeUpperMs);

    // Made before the options are applied: applyOptions sets the limits of its snapshot budget,
    // and takeLock gives it the recording to play.
    m_wsServer = new WebSocketServer(this, 0);
    const VornKepOptions options = VornKepOptions::parse(QCoreApplication::arguments());
    m_wsServer->setBindAddress(QHostAddress(options.wsAddress));
    if (options.given) {
        applyOptions(options);
        // Leaving here keeps an instance without the lock from opening the port or starting a
        // client; failStart has by then scheduled the exit.
        if (!takeLock()) {
            failStart();
            return;
        }
        // The UDP link needs both ports: 5000 and 0 become 0 and 0, and createConnect then opens
        // no UDP socket.
        if (m_udp1 == 0 || m_udp2 == 0)
            m_udp1 = m_udp2 = 0;
    }
    listen();
    // listen clears the pointer when the port could not be opened, so this is the test for
    // success.
    if (m_wsServer) {
        if (startAtOnce)
            all_start();
        else
            QTimer::singleShot(failedStartMs, this, &VornKepStreamer::all_start);
    }
}

VornKepStreamer::~VornKepStreamer()
{
    if (m_wakeUpper)
        m_wakeUpper->stop();
    // Deleted by hand instead of being left to the parent's cleanup, so that the server is gone
    // before the closing log lines and the release of the lock.
    delete m_wsServer.data();
    delete m_watcher;
    m_watcher = nullptr;
    logLine("~VornKepStreamer", tr("завершение работы сервера %1").arg(QStringLiteral(VORN_KEP_PROGRAM)), 1, true);
    // Called for its log lines and the flush of the held-back series. The final step it schedules
    // has this object as receiver and is dropped with it.
    halt();
    logLine("~VornKepStreamer", tr("приложение завершено"), 1, true);
    logLine("~VornKepStreamer", QString(133, QLatin1Char('-')), 1, false);
    if (logThreshold() > 4)
        logLine("~VornKepStreamer",
                QStringLiteral("destruct - %1").arg(g_stopSignal ? QString::number(g_stopSignal) : QStringLiteral("Ok")),
                4, true);
    // Released by hand because std::exit does not return: the members of this object would not be
    // destroyed after it.
    m_lock.reset();
    if (g_stopSignal != 0)
        std::exit(g_stopSignal);
    QCoreApplication::exit(0);
}

int VornKepStreamer::stopSignal()
{
    return g_stopSignal;
}

void VornKepStreamer::setStopSignal(int number)
{
    g_stopSignal = number;
}

WebSocketServer* VornKepStreamer::wsServer() const
{
    return m_wsServer;
}

// The file and line passed on are those of this helper, so the function name is what tells where a
// message comes from. Texts are built by the caller even when the level does not pass.
void VornKepStreamer::logLine(const char* function, const QString& text, int level, bool collapse)
{
    if (logPasses(level))
        logMsg(this, __FILE__, __LINE__, function, text, level, collapse);
}

// Tries three things in turn: the temp folder as it is, creating it, and a folder near the
// program, to which TMP and TEMP are then pointed.
void VornKepStreamer::prepareTempDir()
{
    const QString temp = QDir::tempPath();
    if (VornKepEnvironment::isDir(temp))
        return;
    if (!temp.isEmpty() && VornKepEnvironment::makePath(temp))
        return;
    // Two levels above the program's folder: /opt/kep/bin gives /opt/temp.
    const QString fallback = QDir::cleanPath(VornKepEnvironment::programDir() + QStringLiteral("/../../temp"));
    VornKepEnvironment::envSet(QStringLiteral("TMP"), fallback);
    VornKepEnvironment::envSet(QStringLiteral("TEMP"), fallback);
    if (!VornKepEnvironment::isDir(fallback))
        VornKepEnvironment::makePath(fallback);
    // The path Qt names after the change need not be the fallback, so it is looked up again and
    // created in its own right.
    const QString now = QDir::tempPath();
    if (!now.isEmpty() && !VornKepEnvironment::isDir(now))
        VornKepEnvironment::makePath(now);
}

void VornKepStreamer::prepareConfigFile()
{
    const QString configDir = VornKepEnvironment::programDir() + QStringLiteral("/../etc");
    QDir().mkpath(configDir);
    const QString program = QFileInfo(QCoreApplication::arguments().value(0)).fileName();
    // Cut at the first dot, so relay.x86.bin gives relay.ini. Without a dot indexOf returns -1,
    // for which left returns the whole name.
    const QString base = program.left(program.indexOf(QLatin1Char('.')));
    m_configFile = QFileInfo(configDir + QLatin1Char('/') + base + QStringLiteral(".ini")).absoluteFilePath();
    m_configFile = QDir::cleanPath(m_configFile);
}

// Runs before the lock is taken and the port opened, since both use the address and port settled
// here. The configuration file already set by prepareConfigFile stays unless the options name
// another.
void VornKepStreamer::applyOptions(const VornKepOptions& options)
{
    m_noFile = options.noFile;
    m_address = options.address;
    WebSocketServer::setSendInterval(options.intervalMs);
    m_udp1 = options.udp1;
    m_udp2 = options.udp2;
    m_snapshotLimit = options.snapshotLimit;
    m_wsServer->snapshotBudget().setLimits(options.snapshotFiles, options.snapshotMiB);
    if (options.cfgGiven) {
        const QString configDir = VornKepEnvironment::programDir() + QStringLiteral("/../etc");
        // An absolute path is used as it stands, a relative one is taken from the etc folder:
        // sub/a.ini becomes etc/sub/a.ini beside the program's folder.
        if (QFileInfo(options.cfg).isAbsolute()) {
            m_configFile = options.cfg;
        } else {
            QDir().mkpath(configDir);
            m_configFile = QDir::cleanPath(QDir(configDir).absoluteFilePath(options.cfg));
        }
    }
    if (options.thresholdGiven)
        setLogThreshold(options.threshold);
    if (options.logDirGiven) {
        const QString resolved = VornKepEnvironment::getAbsPath(options.logDir);
        if (!resolved.isEmpty()) {
            setLogDir(resolved);
            // Tells init to leave the folder alone; without the flag it would go back to ../logs.
            m_logDirGiven = true;
        }
    }
    // A codec name Qt does not know is passed over, and the one set by initLogCodec stays in use.
    if (!options.codec.isEmpty() && QTextCodec::codecForName(options.codec.toLatin1()))
        setLogCodec(options.codec);
    traceRefusals(options);

    m_port = options.port;
    // 0 and 65535 are replaced by the default here, before the port goes into the lock's name and
    // the listening socket.
    if (m_port == 0 || m_port == 65535)
        m_port = VornKepOptions::defaultPort;
    if (m_address.isEmpty())
        m_address = QStringLiteral(VORN_KEP_DEVICE_ADDRESS);
    // A name that is no existing file leaves the relay in live mode, connecting to the device
    // address.
    m_fileMode = !options.file.isEmpty() && QFileInfo(options.file).isFile();
    if (m_fileMode) {
        m_playbackFile = options.file;
        // The recording's name up to its first dot stands in for the address: run.one.kep on port
        // 4000 makes the lock name run_4000.
        m_address = QFileInfo(options.file).baseName();
    }
}

// Each refusal gives two lines, the rejected text and then the value used instead. The defaults
// are read from the constants or options where possible, so the log follows a change of them.
void VornKepStreamer::traceRefusals(const VornKepOptions& options)
{
    using Refusal = VornKepOptions::Refusal;
    for (const Refusal& refusal : options.refusals) {
        switch (refusal.option) {
        case Refusal::Interval:
            KEP_TRACE(traceFunction) << "\t" << "err arg interval_ms: " << refusal.text << "(" << refusal.parsed << ")";
            KEP_TRACE(traceFunction) << "\t" << "arg interval_ms default: " << VornKepOptions::defaultIntervalMs
                                     << " ms";
            break;
        case Refusal::Udp1:
        case Refusal::Udp2: {
            const bool first = refusal.option == Refusal::Udp1;
            KEP_TRACE(traceFunction) << "\t" << (first ? "err arg udp1: " : "err arg udp2: ") << refusal.text << "("
                                     << 0 << ")";
            KEP_TRACE(traceFunction) << "\t"
                                     << (first ? "arg udp port 1 default: 0" : "arg udp port 2 default: disable");
            break;
        }
        case Refusal::WsAddress:
            KEP_TRACE(traceFunction) << "\t" << "err arg wsaddr: " << refusal.text;
            // The constructor has already bound the server to this address, so the line shows the
            // one in effect.
            KEP_TRACE(traceFunction) << "\t" << "arg wsaddr default: " << options.wsAddress;
            break;
        case Refusal::SnapshotLimit:
            traceCountRefusal("snapshots", refusal, VornKepOptions::defaultSnapshotLimit);
            break;
        case Refusal::SnapshotFiles:
            traceCountRefusal("snapfiles", refusal, VornKepSnapshotBudget::defaultFiles);
            break;
        case Refusal::SnapshotMiB:
            traceCountRefusal("snapmib", refusal, VornKepSnapshotBudget::defaultMiB);
            break;
        }
    }
}

// In file mode the lock is keyed by the recording's name; the recording is
// loaded only by the instance that holds it.
bool VornKepStreamer::takeLock()
{
    const QString target = QStringLiteral("%1:%2").arg(m_address).arg(m_port);
    if (!m_fileMode)
        KEP_TRACE(traceFunction) << "\t" << "KEP-2: " << target;
    // Address and port together form the key, so relays for different devices or ports take
    // different locks.
    m_lock.reset(new VornKepInstanceLock(QStringLiteral("%1_%2").arg(m_address).arg(m_port)));
    switch (m_lock->take()) {
    case VornKepInstanceLock::Taken:
        break;
    case VornKepInstanceLock::Held:
        logLine("lock", tr("Экземпляр приложания уже загружен. Множественный запуск"), -1, true);
        return false;
    case VornKepInstanceLock::Failed:
        KEP_TRACE("lock") << "\t" << "no create";
        return false;
    }
    if (m_fileMode) {
        KEP_TRACE(traceFunction) << "\t" << m_playbackFile;
        m_wsServer->setFileNm(m_playbackFile);
    }
    return true;
}

void VornKepStreamer::listen()
{
    // The port number is the one the device client connects to as well: clients of the relay and
    // the relay itself use the same number on different hosts or addresses.
    if (m_wsServer->startListening(m_port)) {
        KEP_TRACE(traceFunction) << "\t" << "listen ws port" << m_wsServer->listeningPort();
        return;
    }
    KEP_TRACE(traceFunction) << "\t" << "no listen ws port" << m_port;
    m_wsServer->deleteLater();
    // Cleared at once, as deleteLater waits for the event loop while the constructor tests the
    // pointer right after this call.
    m_wsServer = nullptr;
    failStart();
}

// A relay that cannot serve ends with a failure status, so that a service
// manager sees it and can start it again.
void VornKepStreamer::failStart()
{
    // exit has no effect before the event loop runs, and the constructor may come before it, hence
    // the timer. The application is the receiver, so the exit still happens if this object is
    // deleted meanwhile.
    QTimer::singleShot(failedStartMs, QCoreApplication::instance(), [] { QCoreApplication::exit(1); });
}

// In file mode init is skipped as a whole: no device client, no pid file and no running wake-up
// timer.
void VornKepStreamer::all_start()
{
    if (!m_fileMode)
        init();
}

bool VornKepStreamer::init()
{
    if (!m_logDirGiven)
        setLogDir(VornKepEnvironment::getAbsPath(QStringLiteral("../logs")));
    setLogQueueCapacity(0);
    m_language = QStringLiteral("ru");
    VornKepEnvironment::setLocale(this, QStringLiteral("ru-RU"));
    m_language = QLocale::system().name();
    logLine("init", VornKepReport::separator('-'), 1, false);
    if (m_language.compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0)
        m_language = QLocale::system().name();
    VornKepEnvironment::installTranslator(this, QStringLiteral("qt"), m_language);
    VornKepEnvironment::installTranslator(this, QStringLiteral("qtbase"), m_language);
    // The Qt catalogues above are asked for by the full name, the program's own by two letters:
    // de_DE becomes de.
    if (m_language.size() > 2)
        m_language = m_language.left(2);
    // The texts in the source are Russian already, so only another language needs a catalogue.
    if (m_language.compare(QLatin1String("ru"), Qt::CaseInsensitive) != 0)
        VornKepEnvironment::installTranslator(this, QStringLiteral("Vorn"), m_language);
    writeReport();
    // Must come before createConnect, which connects just the clients it finds in the map.
    ensureClient();
    createConnect();
    logLine("init", VornKepReport::separator('~'), 1, false);
    // The file name contains the port, which ensureClient has settled by now if it was still 0.
    VornPidFile::write(pidFilePath());
    if (m_wakeUpper)
        m_wakeUpper->start(wakeUpperMs);
    logLine("init", tr("инициализация завершена"), 1, true);
    logLine("init", VornKepReport::separator('-'), 1, false);
    return true;
}

void VornKepStreamer::writeReport()
{
    const auto lines = VornKepReport::lines(logThreshold(), WebSocketServer::sendInterval());
    for (const VornKepReport::Line& line : lines)
        logLine("init", line.text, 1, line.collapse);
}

void VornKepStreamer::ensureClient()
{
    if (m_port == 0)
        m_port = VornKepOptions::defaultPort;
    // The map is keyed by the checked port: 4000 stays 4000, while anything outside 2 to 65534 is
    // filed under 0.
    const quint16 port = m_port >= 2 && m_port <= 65534 ? m_port : 0;
    VornKepStreamerTcp* client = port != 0 ? m_clients.value(port).data() : nullptr;
    // True for a port not yet in the map and for a client deleted since, whose entry is then
    // replaced. A live client is kept, so a second init does not add another for the same port.
    if (!client) {
        client = new VornKepStreamerTcp(this, m_wsServer, m_address, port);
        connect(client, &QObject::destroyed, this, &VornKepStreamer::del);
        m_clients.insert(port, client);
    }
    // Set on a kept client too, so that it follows the current options.
    client->noFile = m_noFile;
    client->snapshotLimit = m_snapshotLimit;
}

QString VornKepStreamer::pidFilePath() const
{
    // The port keeps relays on one machine apart. Writing and removing both come here for the
    // path, so the port must not change in between.
    return QDir::tempPath() + QStringLiteral("/%1-%2.pid").arg(QStringLiteral(VORN_KEP_PROGRAM)).arg(m_port);
}

void VornKepStreamer::restart()
{
    end();
    init();
}

void VornKepStreamer::createConnect()
{
    for (const QPointer<VornKepStreamerTcp>& client : qAsConst(m_clients)) {
        if (client)
            client->connectToServer();
    }
    if (m_udp1 != 0 && m_udp2 != 0) {
        // Owned by this object as its parent; no other pointer to it is kept here.
        auto* udp = new VornKepStreamerUdp(this, m_udp1, m_udp2, m_wsServer);
        udp->trace = true;
        udp->bindAddress = QHostAddress(QHostAddress::AnyIPv4);
        if (!udp->bind()) {
            logLine("createConnect", tr("init() завершено с ошибкой"), -1, true);
            // Put off until init has returned: called directly, halt would stop the wake-up timer
            // and init would then start it again.
            QTimer::singleShot(1, this, &VornKepStreamer::halt);
        }
    }
    // Cleared so that a later init, as restart makes, does not try to bind the same ports twice.
    m_udp1 = m_udp2 = 0;
}

// The clients stay in the map, so createConnect can connect the same objects again.
void VornKepStreamer::suspendConnections()
{
    for (const QPointer<VornKepStreamerTcp>& client : qAsConst(m_clients)) {
        if (client)
            client->closeConnection();
    }
    VornPidFile::removeOwn(pidFilePath());
}

void VornKepStreamer::flushSeries()
{
    // With nothing held back, the framing lines are left out as well.
    if (!logHasSeries())
        return;
    logLine("flush", tr("сбросить в лог накопившиеся сообщения"), 1, true);
    logLine("flush", dots(), 1, false);
    logFlushSeries();
    logLine("flush", dots(), 1, false);
    logLine("flush", tr("фильтр сообщений сброшен"), 1, true);
}

void VornKepStreamer::halt()
{
    logLine("halt", VornKepReport::separator('-'), 1, false);
    logLine("halt", tr("приступил к останову приложения"), 1, true);
    if (m_wakeUpper)
        m_wakeUpper->stop();
    flushSeries();
    logClearSeries();
    // The timer fires from the event loop, so the line below is logged first. final follows after
    // 25 ms and finished after another 25, about 50 ms in all.
    QTimer::singleShot(stopStepMs, this, &VornKepStreamer::final);
    logLine("halt", tr("к останову приложения готов"), 1, true);
}

void VornKepStreamer::end()
{
    if (m_wakeUpper)
        m_wakeUpper->stop();
    logLine("end", VornKepReport::separator('-'), 1, false);
    logLine("end", tr("приступил к останову постов"), 1, true);
    flushSeries();
    logClearSeries();
    logLine("end", QString(54, QLatin1Char('#')), -1, true);
    // Ends in the same two steps as halt, so finished is emitted after this path too.
    QTimer::singleShot(stopStepMs, this, &VornKepStreamer::final);
    logLine("end", tr("завершения работы постов окончено"), 1, true);
}

void VornKepStreamer::final()
{
    logLine("final", tr("остановка приложения"), 1, true);
    QTimer::singleShot(stopStepMs, this, &VornKepStreamer::finished);
}

QString VornKepStreamer::tempPath()
{
    return QDir::tempPath();
}

void VornKepStreamer::slotTimerOneSecond()
{
}

void VornKepStreamer::del(QObject* obj)
{
    if (logThreshold() > 5) {
        // The destroyed signal comes from QObject's own destructor, when the derived part is
        // already gone: only QObject's members may be used, and an unnamed object is logged as
        // QObject.
        const QString name = obj->objectName().isEmpty() ? QString::fromLatin1(obj->metaObject()->className())
                                                         : obj->objectName();
        logLine("del", tr("удален объект '%1'").arg(name), 5, true);
    }
    if (obj == m_wakeUpper.data())
        m_wakeUpper = nullptr;
}

void VornKepStreamer::qExit(QObject*)
{
    if (g_stopSignal != 0)
        std::exit(g_stopSignal);
}

void VornKepStreamer::iniR(const QString& path)
{
    // The wait below handles events, among them a further change of the file, which would enter
    // this method again before it is done.
    if (m_iniBusy)
        return;
    const QString programDir = VornKepEnvironment::programDir();
    if (!VornKepEnvironment::setCurrentDir(this, programDir + QStringLiteral("/../etc")))
        return;
    m_iniBusy = true;
    logClearSeries();
    logLine("iniR", VornKepReport::separator('~'), 1, false);
    logLine("iniR",
            path.isEmpty() ? tr("считываются локальные ip-адреса и файл конфигурации")
                           : tr("конфигурационный файл был изменен"),
            1, true);
    const QString file = path.isEmpty() ? m_configFile : path;
    {
        QSettings settings(file, QSettings::IniFormat);
        settings.setIniCodec("System");
        settings.beginGroup(QStringLiteral("domains"));
        settings.endGroup();
        settings.sync();
    }
    QElapsedTimer waited;
    waited.start();
    // Events go on being handled during the 350 ms. A round is up to 10 ms of events and 10 ms of
    // sleep, so about 18 to 35 rounds unless a handler runs long.
    while (waited.elapsed() < iniWaitMs) {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, iniSliceMs);
        QThread::msleep(iniSliceMs);
    }
    // Made once, on the first pass, and kept for the file of that pass. Its signal carries the
    // path, which is how a call for a changed file differs from the first one with an empty path.
    if (!m_watcher) {
        m_watcher = new QFileSystemWatcher(QStringList{file}, this);
        connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &VornKepStreamer::iniR);
    }
    // Back to the folder the constructor chose, on which relative paths elsewhere depend.
    VornKepEnvironment::setCurrentDir(this, programDir);
    logLine("iniR", VornKepReport::separator('~'), 1, false);
    m_iniBusy = false;
}
