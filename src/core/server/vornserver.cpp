#include "vornserver.h"
#include "vornserver_p.h"

#include <QLibrary>
#include <QLibraryInfo>
#include <QMetaType>
#include <QStandardPaths>
#include <QTextCodec>
#include <QTranslator>

#include "funcwrapper.h"
#include "vorncertificatefiles.h"
#include "vorncommandline.h"
#include "vornenvironment.h"
#include "vornhttpconnection.h"
#include "vornpost.h"
#include "vornprocess.h"
#include "vornscriptwrappers.h"
#include "vornserialhooks.h"
#include "vornserverlog.h"
#include "vornserverprocess.h"
#include "vorntext.h"

namespace {

constexpr int kDefaultPendingConnections = 25;
// The wake-up timer keeps the event loop turning while posts run.
constexpr int kWakeUpIntervalMs = 9999;
constexpr int kDeferredStartMs = 50;
// Translation loads are logged from this level on; from the next, with
// their folder and at that level.
constexpr int kTranslatorLevel = 5;
constexpr int kTranslatorDetailLevel = 6;
constexpr int kObjectLogLevel = 6;
constexpr int kServiceUnavailable = 503;

void copyBuiltInMimeDatabase()
{
    const QStringList dirs = QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QString(),
                                                       QStandardPaths::LocateDirectory);
    const QString source = QStringLiteral(":/qt-project.org/qmime/packages/freedesktop.org.xml");
    if (dirs.isEmpty() || !QFile::exists(source))
        return;
    const QString target = QDir(dirs.first()).absoluteFilePath(QStringLiteral("./mime/packages/vorn.mime.xml"));
    if (QFile::exists(target))
        return;
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile::copy(source, target);
}

} // namespace

VornServerPrivate::VornServerPrivate(VornServer* q, VornListenerSet::Watch watchListener)
    : posts(q, [q](const QString& name) { return q->containsChild(name); })
    , listeners(q, std::move(watchListener))
    , specialFiles(q, config)
    , dispatch(q, config, posts, specialFiles)
    , plugins(q, posts)
    , cookies(q, [this] {
        QList<QObject*> live;
        for (VornHttpConnection* connection : listeners.liveConnections())
            live << connection;
        return live;
    })
    , cookieFiles(q, cookies)
    , info(q, *this)
    , updates(q)
{
}

void installTranslator(QObject* parent, const QString& name, const QString& locale)
{
    const QString dir = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
    const QString fileName = name + QLatin1Char('_') + (locale.isEmpty() ? QLocale::system().name() : locale)
        + QLatin1String(".qm");
    auto* translator = new QTranslator(parent);
    const bool loaded = translator->load(fileName, dir);
    QCoreApplication::installTranslator(translator);
    if (!logPasses(kTranslatorLevel))
        return;
    const bool collapse = parent != QCoreApplication::instance();
    const QString outcome = loaded ? VornServer::tr("успешно") : VornServer::tr("с ошибкой");
    const QString head = VornServer::tr("установка файла трансляции");
    const QString tail = VornServer::tr("завершилась");
    if (!logPasses(kTranslatorDetailLevel))
        logMsg(parent, __FILE__, __LINE__, "installTranslator",
               QStringLiteral("%1 %2 %3 %4").arg(head, fileName, tail, outcome), loaded ? 0 : -1, collapse);
    else
        logMsg(parent, __FILE__, __LINE__, "installTranslator",
               QStringLiteral("%1 %2/%3 %4 %5").arg(head, dir, fileName, tail, outcome),
               loaded ? kTranslatorLevel : -1, collapse);
}

VornServer::VornServer(QObject* parent, StartMode start, RunMode run, const QString& serviceName)
    : QObject(parent)
    , d(new VornServerPrivate(this, [this](QObject* listener) {
        connect(listener, &QObject::destroyed, this, &VornServer::del);
    }))
{
    prepareProcess();
    copyBuiltInMimeDatabase();
    d->logger = createLogger(this);
    setApplicationIdentity();
    initLogCodec();
    const QString logs = getAbsPath(QStringLiteral("../logs"), QString());
    if (!logs.isEmpty() && QFileInfo(logs).isDir())
        setLogDir(logs);
    VornEnvironment::extendSearchPaths();
    VornEnvironment::ensureTempDir();
    VornCertificateFiles::loadRootCertificates();

    d->etimer.start();
    const bool asService = run == RunAsService;
    VornProcess::setService(asService);
    const QString appName = QCoreApplication::applicationName();
    VornProcess::setAppOrServiceName(asService && !serviceName.isEmpty() ? serviceName : appName);
    setObjectName(QStringLiteral("server"));
    setMaxPendingConnections(kDefaultPendingConnections);

    d->wakeUpper = new QTimer(this);
    d->wakeUpper->setObjectName(QStringLiteral("tmr_wakeUpper"));
    d->wakeUpper->setInterval(kWakeUpIntervalMs);
    connect(d->wakeUpper, &QObject::destroyed, this, &VornServer::del);
    connect(d->wakeUpper, &QTimer::timeout, this, &VornServer::slotTimerOneSecond);
    takeElevator();

    if (!applyCommandLine())
        return;
    d->channel = new VornCommandChannel(this);
    if (start == StartNow)
        all_start();
    else
        QTimer::singleShot(kDeferredStartMs, this, &VornServer::all_start);
}

VornServer::~VornServer()
{
    VLOG(tr("destruct: status='%1'").arg(status()), kObjectLogLevel);
    if (d->wakeUpper)
        d->wakeUpper->stop();
    d->updates.clear();
    clearElevator();
    d->authCallback.clear();
    if (d->status != VornStatus::Stopped) {
        VLOG(tr("завершение работы сервера %1").arg(QStringLiteral("Vorn")), 1);
        halt();
    }
    d->plugins.unloadAll();
    deleteChildrenInOrder();
    VLOG(tr("приложение завершено"), 1);
    vornLogSeparator(this);
    VLOG(tr("destruct - %1").arg(QStringLiteral("Ok")), 5);
    delete d->logger.data();
    deleteTray();
}

void VornServer::deleteChildrenInOrder()
{
    const QObjectList list = children();
    for (int i = list.size() - 1; i >= 0; --i) {
        QPointer<QObject> child = list.at(i);
        if (!child || child == d->logger)
            continue;
        const QString name = child->objectName();
        if (name == QLatin1String("loaderPluginQuaZip"))
            continue;
        if (name == QLatin1String("loaderPluginWebkit")) {
            child->setParent(nullptr);
            continue;
        }
        VLOG(tr("удалить объект %1").arg(VornText::objectLabel(child)), kObjectLogLevel);
        if (auto* library = qobject_cast<QLibrary*>(child.data()))
            library->unload();
        delete child.data();
    }
}

void VornServer::del(QObject* object)
{
    d->updates.forget(object);
    VLOG(tr("удален объект '%1'").arg(VornText::objectLabel(object)), kObjectLogLevel);
}

// Scripts see the removal of an idle serial queue as the server's signal.
void VornServer::takeElevator()
{
    const VornSerialHooks& serial = VornSerialHooks::installed();
    d->elevator = serial.elevator ? serial.elevator() : nullptr;
    if (!d->elevator)
        return;
    connect(d->elevator, &QObject::destroyed, this, &VornServer::del);
    connect(d->elevator, SIGNAL(serialQueue_idle(QString)), this, SIGNAL(serialQueue_idle(QString)));
}

void VornServer::prepareProcess()
{
    VornServerProcess& state = VornServerProcess::instance();
    if (state.timeoutEnd != 0)
        return;
    state.timeoutEnd = VornServerProcess::kDefaultTimeoutEndMs;
    VornProcess::settleDirectories();
    qRegisterMetaType<unsigned int>("uint32_t");
    qRegisterMetaType<unsigned long>("uint64_t");
    qRegisterMetaType<long long>("qintptr");
    qRegisterMetaType<unsigned long long>("quintptr");
}

bool VornServer::applyCommandLine()
{
    const VornCommandLine line = VornCommandLine::parse(QCoreApplication::arguments());
    const QDir programDir = VornProcess::programDir();
    if (line.cfgGiven)
        d->cfgFile = QDir::cleanPath(programDir.relativeFilePath(programDir.absoluteFilePath(line.cfgFile)));
    d->listeners.askPorts(line.httpPort, line.httpsPort);
    if (line.thresholdSeen) {
        setLogThreshold(line.threshold);
        d->givenByCommandLine.threshold = line.thresholdGiven;
    }
    if (line.sizeBytes > 0)
        setLogSizeLimit(line.sizeBytes);
    d->givenByCommandLine.size = line.sizeGiven;
    if (!line.logDir.isEmpty()) {
        const QString dir = QDir::cleanPath(programDir.absoluteFilePath(line.logDir));
        d->givenByCommandLine.dir = QFileInfo(dir).isDir() || QDir().mkpath(dir);
        if (d->givenByCommandLine.dir)
            setLogDir(dir);
    }
    if (!line.termCodec.isEmpty()) {
        if (QTextCodec* codec = QTextCodec::codecForName(line.termCodec.toLocal8Bit())) {
            setLogCodec(line.termCodec);
            VornProcess::setTerminalCodec(codec);
        }
    }
    if (!line.cmdGiven)
        return true;
    // A second copy with -cmd talks to the running host and never serves.
    setLogThreshold(0);
    d->givenByCommandLine.threshold = true;
    d->commandClient.reset(new VornCommandClient(this, [this](const QString& key) { return info(key); }));
    d->commandClient->run(line.cmdValue);
    return false;
}

QScriptValue VornServer::installServerObject(QScriptEngine* engine)
{
    QScriptValue wrapper = VornScriptWrappers::installServerObject(engine, this);
    for (const char* name : {"dialogCritical", "dialogInformation", "dialogMessage", "dialogQuestion", "dialogWarning"})
        FuncWrapper::createFunc(engine, wrapper, name, js_dialog, 2);
    for (const char* name : {"trayCritical", "trayInformation", "trayMessage", "trayWarning"})
        FuncWrapper::createFunc(engine, wrapper, name, js_trayMessage, 3);
    FuncWrapper::createFunc(engine, wrapper, "authSystem", VornAuthCallback::js_authSystem, 2);
    return wrapper;
}

VornHttpSettings VornServer::httpSettings() const
{
    VornHttpSettings settings;
    settings.language = d->language;
    settings.httpPort = d->listeners.httpPort();
    settings.https = d->listeners.https();
    settings.delayAnsMs = delayAnsMs();
    settings.maxSizeBodyPOST = maxSizeBodyPOST();
    settings.liveTimeNotUseCookieSec = d->cookies.lifeSec();
    settings.compressor = d->compressor;
    settings.defFiles = d->specialFiles.defaultFiles();
    return settings;
}

bool VornServer::httpSetSslPrivateKey(QAbstractSocket* socket)
{
    return d->listeners.startEncryption(socket);
}

QVariant VornServer::httpGetCookie(const QString& id)
{
    return d->cookies.getCookie(id);
}

QObject* VornServer::httpPostByName(const QString& name)
{
    return postByName(name);
}

QString VornServer::httpParseSpecialFileName(const QString& name)
{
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
    return d->listeners.isTcpPortUsed(port);
}

void VornServer::httpAddConnection(QObject* socket)
{
    auto* connection = new VornHttpConnection(this, socket);
    d->listeners.adoptConnection(connection);
    connect(connection, &VornHttpConnection::response, this, &VornServer::formResponse);
    connect(connection, &QObject::destroyed, this, &VornServer::clearListHttpConnection);
}

void VornServer::clearListHttpConnection(QObject* object)
{
    d->listeners.forgetConnection(object);
}

bool VornServer::formResponse(VornHttpConnection* connection)
{
    if (d->paused) {
        connection->respError(kServiceUnavailable, QString());
        VLOG(tr("сервер приостановлен"), 1);
        return false;
    }
    if (d->status != VornStatus::Initialized) {
        connection->respError(kServiceUnavailable, QString());
        VLOG(tr("сервер не инициализирован"), 1);
        return false;
    }
    return d->dispatch.answer(connection);
}
