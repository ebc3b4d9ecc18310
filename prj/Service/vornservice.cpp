#include "vornservice.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include "signalpipe.h"
#include "unixsignalbridge.h"
#include "vornserver.h"

namespace {

const char* const kPluginDir = "../plugins/qt5158_Linux.x64_gcc1220";
const char* const kLibraryDirs[] = {"../lib64", "../lib.x64", "../lib.amd64", "./lib64", "./lib.x64", "./lib.amd64"};

// The flag lets the control socket pause and resume the service.
constexpr int kServiceFlags = QtServiceBase::CanBeSuspended;
constexpr int kStopRetryMs = 50;

// Starting (1) and ending the posts (3, 4): the server refuses a halt then.
bool inTransition(int status)
{
    return status == 1 || status == 3 || status == 4;
}

// The name after the first "-n" that is not the last argument.
QString serverNameArgument(const QStringList& arguments)
{
    for (int i = 1; i < arguments.size() - 1; ++i) {
        if (arguments.at(i).compare(QLatin1String("-n"), Qt::CaseInsensitive) == 0)
            return arguments.at(i + 1);
    }
    return QString();
}

} // namespace

VornService::VornService(int argc, char** argv, const QString& name)
    : QtService<QCoreApplication>(argc, argv, name)
    , m_label(QStringLiteral("Vorn"))
{
    setVersionLine(VornServer::versionBanner());
    setServiceDescription(QStringLiteral("%1 service '%2'").arg(m_label, name));
    setServiceFlags(kServiceFlags);
    setStartupType(0);
    setServiceName(name);
}

VornService::~VornService() = default;

void VornService::start()
{
    QCoreApplication* app = application();
    app->setObjectName(m_label);
    if (!m_bridge && SignalPipe::readEnd() >= 0)
        m_bridge = new UnixSignalBridge(this, app);
    enterProgramDirectory();
    extendLibraryPaths();

    const QStringList arguments = QCoreApplication::arguments();
    const int cmdAt = arguments.join(QLatin1Char(' ')).indexOf(QLatin1String("-cmd "));
    const QString name = serverNameArgument(arguments);
    m_commandMode = cmdAt >= 1;
    m_server = new VornServer(app, true, !name.isEmpty(), name);
    // The server goes with the application after the loop; gone earlier, it
    // has deleted itself over a failing start or stop script.
    QObject::connect(m_server, &QObject::destroyed, app, [this] { m_failed = true; });
    QObject::connect(m_server, &QObject::destroyed, app, &QCoreApplication::quit, Qt::QueuedConnection);
    QObject::connect(m_server, &VornServer::finished, app, &QCoreApplication::quit, Qt::QueuedConnection);

    if (!m_commandMode) {
        if (!m_server->isListening()) {
            m_failed = true;
            logMessage(QStringLiteral("%1: Failed to bind to port %2")
                           .arg(m_server->serviceNameExt())
                           .arg(m_server->http_port()),
                       Error);
            stop();
        } else if (m_server->isService()) {
            logMessage(QStringLiteral("%1: started").arg(m_server->serviceNameExt()), Information);
        }
    } else if (m_server->isService()) {
        logMessage(QStringLiteral("%1: send cmd'").arg(m_server->serviceNameExt()), Information);
    }
}

void VornService::stop()
{
    if (!m_server) {
        if (QCoreApplication* app = application())
            app->quit();
        return;
    }
    // The bridge reacts to one signal only, so a refused halt would leave the
    // service deaf to stops: it is tried again once the server has settled.
    if (inTransition(m_server->statusInt())) {
        QTimer::singleShot(kStopRetryMs, m_server.data(), [this] { stop(); });
        return;
    }
    if (m_server->isListening() && m_server->isService())
        logMessage(QStringLiteral("%1: stoping").arg(m_server->serviceNameExt()), Information);
    m_server->setServiceStopping(true);
    m_server->halt();
}

// A host that did not come up, or whose server deleted itself, exits as a
// failure so that a service manager sees it.
int VornService::executeApplication()
{
    const int result = QtService<QCoreApplication>::executeApplication();
    return m_failed && !m_commandMode ? 1 : result;
}

void VornService::pause()
{
    if (m_server)
        m_server->setRequestPause(true);
}

void VornService::resume()
{
    if (m_server)
        m_server->setRequestPause(false);
}

void VornService::processCommand(int)
{
}

void VornService::enterProgramDirectory()
{
    const QString dir = QCoreApplication::applicationDirPath();
    QDir::setCurrent(dir);
    VornServer::setProgramDirPath(dir);
}

// Libraries beside the installation are searched before the plug-in folder
// (each addition goes to the front); the framework keeps paths in canonical
// form, so they are compared in that form.
void VornService::extendLibraryPaths()
{
    QStringList paths = QCoreApplication::libraryPaths();
    QCoreApplication::addLibraryPath(QFileInfo(QLatin1String(kPluginDir)).canonicalFilePath());
    for (const char* dir : kLibraryDirs) {
        const QFileInfo info{QLatin1String(dir)};
        if (info.isDir())
            paths.append(info.canonicalFilePath());
    }
    for (const QString& path : paths) {
        if (!QCoreApplication::libraryPaths().contains(path, Qt::CaseSensitive))
            QCoreApplication::addLibraryPath(path);
    }
}
