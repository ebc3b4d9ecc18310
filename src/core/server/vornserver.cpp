#include "vornserver.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QMetaType>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTextCodec>
#include <QTimer>
#include <QTranslator>
#include <QtNetwork/QSslConfiguration>
#include <QtNetwork/QSslSocket>

#include "funcwrapper.h"
#include "vorncommandline.h"
#include "vornlog.h"
#include "vornloggerlight.h"
#include "vornprocess.h"
#include "vornscriptwrappers.h"
#include "vornserver_p.h"

namespace {

VornServerProcess& process()
{
    return vornServerProcess();
}

// Taken at static initialisation, before main runs.
const QDateTime kStartTime = QDateTime::currentDateTime();

const char* const kRootCertNames[] = {"ca", "ca1", "ca2"};
const char* const kRootCertSuffixes[] = {"crt", "cer", "csr", "pem"};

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

VornServerProcess& vornServerProcess()
{
    static VornServerProcess state;
    return state;
}

QList<int>& VornServer::postRestartCounters()
{
    return process().postRestartCounters;
}

void installTranslator(QObject* parent, const QString& name, const QString& locale)
{
    const QString dir = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
    const QString fileName = name + QLatin1Char('_') + (locale.isEmpty() ? QLocale::system().name() : locale)
        + QLatin1String(".qm");
    auto* translator = new QTranslator(parent);
    const bool loaded = translator->load(fileName, dir);
    QCoreApplication::installTranslator(translator);
    if (logThreshold() <= 4)
        return;
    const bool collapse = parent != QCoreApplication::instance();
    const QString outcome = loaded ? VornServer::tr("успешно") : VornServer::tr("с ошибкой");
    const QString head = VornServer::tr("установка файла трансляции");
    const QString tail = VornServer::tr("завершилась");
    if (logThreshold() == 5)
        logMsg(parent, __FILE__, __LINE__, "installTranslator",
               QStringLiteral("%1 %2 %3 %4").arg(head, fileName, tail, outcome), loaded ? 0 : -1, collapse);
    else
        logMsg(parent, __FILE__, __LINE__, "installTranslator",
               QStringLiteral("%1 %2/%3 %4 %5").arg(head, dir, fileName, tail, outcome), loaded ? 5 : -1, collapse);
}

VornServer::VornServer(QObject* parent, bool startNow, bool asService, const QString& name)
    : QObject(parent)
{
    prepareProcess();
    copyBuiltInMimeDatabase();
    m_logger = createLogger(this);
    setApplicationIdentity();
    initLogCodec();
    const QString logs = getAbsPath(QStringLiteral("../logs"), QString());
    if (!logs.isEmpty() && QFileInfo(logs).isDir())
        setLogDir(logs);
    setAppPath();
    setUpTempDir();
    loadRootCertificates();

    m_etimer.start();
    VornProcess::setService(asService);
    const QString appName = QCoreApplication::applicationName();
    VornProcess::setAppOrServiceName(asService && !name.isEmpty() ? name : appName);
    setObjectName(QStringLiteral("server"));
    setMaxPendingConnections(25);
    m_liveTimeNotUseCookieSec = 600;

    m_wakeUpper = new QTimer(this);
    m_wakeUpper->setObjectName(QStringLiteral("tmr_wakeUpper"));
    m_wakeUpper->setInterval(9999);
    connect(m_wakeUpper, &QObject::destroyed, this, &VornServer::del);

    if (!applyCommandLine())
        return;
    if (startNow)
        all_start();
    else
        QTimer::singleShot(50, this, &VornServer::all_start);
}

void VornServer::prepareProcess()
{
    VornServerProcess& state = process();
    if (state.timeoutEnd != 0)
        return;
    state.timeoutEnd = 15000;
    VornProcess::settleDirectories();
    qRegisterMetaType<unsigned int>("uint32_t");
    qRegisterMetaType<unsigned long>("uint64_t");
    qRegisterMetaType<long long>("qintptr");
    qRegisterMetaType<unsigned long long>("quintptr");
}

void VornServer::setUpTempDir()
{
    const QString system = QDir::tempPath();
    if (!system.isEmpty() && (QFileInfo(system).isDir() || QDir().mkpath(system)) && QFileInfo(system).isWritable())
        return;
    // Beside logs and etc, where the installation keeps its own folders.
    const QString fallback = QDir::cleanPath(VornProcess::installRoot().absoluteFilePath(QStringLiteral("temp")));
    QDir().mkpath(fallback);
    envSet(QStringLiteral("TMP"), fallback);
    envSet(QStringLiteral("TEMP"), fallback);
    // QDir::tempPath() reads TMPDIR on this system; without it the pid file
    // and temporary files would still go to the unusable folder.
    envSet(QStringLiteral("TMPDIR"), fallback);
}

void VornServer::loadRootCertificates()
{
    if (process().rootCertsLoaded || !QSslSocket::supportsSsl())
        return;
    for (const char* certName : kRootCertNames) {
        for (const char* suffix : kRootCertSuffixes) {
            const QString path = QDir::current().absoluteFilePath(
                QStringLiteral("../etc/ssl/root_cert/%1.%2").arg(QLatin1String(certName), QLatin1String(suffix)));
            if (QFileInfo::exists(path))
                loadCaCert(path);
        }
    }
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setCaCertificates(config.caCertificates() + QSslConfiguration::systemCaCertificates());
    QSslConfiguration::setDefaultConfiguration(config);
    process().rootCertsLoaded = true;
}

void VornServer::loadCaCert(const QString& cert)
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    QFile file(cert);
    if (!cert.isEmpty() && file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            return;
        const QSslCertificate certificate(file.readAll(), QSsl::Pem);
        if (certificate.isNull())
            return;
        config.setCaCertificates(config.caCertificates() << certificate);
    } else if (process().rootCertsLoaded) {
        config.setCaCertificates(config.caCertificates() + QSslConfiguration::systemCaCertificates());
    } else {
        return;
    }
    QSslConfiguration::setDefaultConfiguration(config);
}

bool VornServer::applyCommandLine()
{
    const VornCommandLine line = VornCommandLine::parse(QCoreApplication::arguments());
    if (line.cfgGiven)
        m_cfgFile = QDir::cleanPath(VornProcess::programDir().relativeFilePath(VornProcess::programDir().absoluteFilePath(line.cfgFile)));
    if (line.httpPort)
        m_httpPort = line.httpPort;
    if (line.httpsPort)
        m_httpsPort = line.httpsPort;
    if (line.thresholdSeen) {
        setLogThreshold(line.threshold);
        m_thresholdGiven = line.thresholdGiven;
    }
    if (line.sizeBytes > 0)
        setLogSizeLimit(line.sizeBytes);
    m_sizeGiven = line.sizeGiven;
    if (!line.logDir.isEmpty()) {
        const QString dir = QDir::cleanPath(VornProcess::programDir().absoluteFilePath(line.logDir));
        m_dirGiven = QFileInfo(dir).isDir() || QDir().mkpath(dir);
        if (m_dirGiven)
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
    // This build has no command channel: a command that cannot be delivered
    // ends the process as a failure instead of starting a second host.
    setLogThreshold(0);
    m_thresholdGiven = true;
    VLOG(tr("канал команд недоступен в этой сборке: команда '%1' не отправлена").arg(line.cmdValue), -1);
    QTimer::singleShot(0, this, [] { QCoreApplication::exit(-2); });
    return false;
}

QScriptValue VornServer::installServerObject(QScriptEngine* engine)
{
    QScriptValue wrapper = VornScriptWrappers::installServerObject(engine, this);
    for (const char* name : {"dialogCritical", "dialogInformation", "dialogMessage", "dialogQuestion", "dialogWarning"})
        FuncWrapper::createFunc(engine, wrapper, name, js_dialog, 2);
    for (const char* name : {"trayCritical", "trayInformation", "trayMessage", "trayWarning"})
        FuncWrapper::createFunc(engine, wrapper, name, js_trayMessage, 3);
    return wrapper;
}

void VornServer::logSeparator(QChar c)
{
    logMsg(this, __FILE__, __LINE__, "", QString(130, c), 1, false);
}

void VornServer::log(QObject* sender, const QString& text, int level)
{
    logMsg(sender, "src/core/vornserver", 0, "log", text, level, true);
}
