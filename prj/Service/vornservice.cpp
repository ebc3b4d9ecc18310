#include "vornservice.h"

#include <QDir>
#include <QTimer>

#include "signalpipe.h"
#include "unixsignalbridge.h"
#include "vorncommandline.h"
#include "vornepolldispatcher.h"
#include "vornevalaborter.h"
#include "vornhostconstructors.h"
#include "vornprocess.h"
#include "vornserver.h"
#include "vornstatus.h"
#include "vornversion.h"

namespace {

// The flag lets the control socket pause and resume the service.
constexpr int kServiceFlags = QtServiceBase::CanBeSuspended;
constexpr int kStopRetryMs = 50;

// While posts start or end, the server refuses a halt.
bool inTransition(int status)
{
    return status == VornStatus::Initializing || status == VornStatus::StopBegun || status == VornStatus::Stopping;
}

} // namespace

VornService::VornService(int argc, char** argv, const QString& name)
    : QtService<QCoreApplication>(argc, argv, name)
    , m_label(QStringLiteral("Vorn"))
{
    setVersionLine(QStringLiteral(VORN_VERSION_BANNER));
    setServiceDescription(QStringLiteral("%1 service '%2'").arg(m_label, name));
    setServiceFlags(kServiceFlags);
    setStartupType(0);
    setServiceName(name);
}

VornService::~VornService() = default;

// The service needs no glib main loop. Its main thread holds every client
// connection, so its sockets wait in one epoll set: a pass of the loop costs
// the ready sockets, not all the open ones.
void VornService::createApplication(int& argc, char** argv)
{
    QCoreApplication::setEventDispatcher(new VornEpollDispatcher);
    QtService<QCoreApplication>::createApplication(argc, argv);
}

void VornService::start()
{
    QCoreApplication* app = application();
    app->setObjectName(m_label);
    if (!m_bridge && SignalPipe::readEnd() >= 0) {
        m_bridge = new UnixSignalBridge(app);
        QObject::connect(m_bridge, &UnixSignalBridge::stopRequested, app, [this] { stop(); });
    }
    enterProgramDirectory();
    VornProcess::extendLibraryPaths();

    const QStringList arguments = QCoreApplication::arguments();
    const QString name = VornCommandLine::serviceName(arguments);
    m_commandMode = VornCommandLine::parse(arguments).cmdGiven;
    VornHostConstructors::add();
    m_server = new VornServer(app, VornServer::StartNow,
                              name.isEmpty() ? VornServer::RunAsApplication : VornServer::RunAsService, name);
    // The server goes with the application after the loop; gone earlier, it
    // has deleted itself over a failing stop script.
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
    // A script on the stack is aborted first; the halt must not run under it.
    VornEvalAborter& aborter = VornEvalAborter::instance();
    if (aborter.anyEvaluating())
        aborter.request(QStringLiteral("останов службы"));
    if (inTransition(m_server->statusInt()) || aborter.anyEvaluating()) {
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
    VornProcess::setProgramDirPath(dir);
}

