/*
 * Sets up the process for the relay and ties the server's life to the application's. start fixes
 * the folders, creates the signal receiver and then the server, whose end closes the event loop or
 * the process. The guarded m_server becomes null once the server is gone, so stop, pause and
 * resume then leave it alone.
 */
#include "vornservice.h"

#include <QDir>
#include <QFileInfo>

#include <cstdlib>

#include "vornkepenvironment.h"
#include "vornkepidentity.h"
#include "vornkepsignals.h"
#include "vornkepstreamer.h"
#include "vornlog.h"
#include "vornversion.h"

namespace {

const char* const libraryDirs[] = {"../lib64", "../lib.x64", "../lib.amd64", "./lib64", "./lib.x64", "./lib.amd64"};

} // namespace

VornService::VornService(int argc, char** argv, const QString& name)
    : QtService<QCoreApplication>(argc, argv, name)
    , m_label(QLatin1String(defaultLabel))
{
    setVersionLine(QStringLiteral(VORN_KEP_PROGRAM " v." VORN_VERSION));
    setServiceDescription(QStringLiteral("%1 service '%2'").arg(m_label, name));
    setServiceFlags(QtServiceBase::CanBeSuspended);
    setStartupType(0);
    setServiceName(name);
}

VornService::~VornService() = default;

void VornService::start()
{
    QCoreApplication* app = application();
    app->setObjectName(m_label);
    new VornKepSignals(app);
    const QString dir = QCoreApplication::applicationDirPath();
    // The relative entries of libraryDirs are looked up from the current folder, so this must come
    // before extendLibraryPaths.
    QDir::setCurrent(dir);
    VornKepEnvironment::setProgramDir(dir);
    // Only now does "../logs" mean the installation's folder.
    setLogDir(VornKepEnvironment::getAbsPath(QStringLiteral("../logs")));
    extendLibraryPaths();

    m_server = new VornKepStreamer(app, true);
    // After a signal with a recorded number the process ends with that number as its exit code.
    // With 0 nothing happens here.
    QObject::connect(m_server, &QObject::destroyed, app, [] {
        if (VornKepStreamer::stopSignal() != 0)
            std::exit(VornKepStreamer::stopSignal());
    });
    QObject::connect(m_server, &VornKepStreamer::finished, app, &QCoreApplication::quit);
}

// The found folders are added once; the entries there before stay as they were.
void VornService::extendLibraryPaths()
{
    // The list is copied before the plugin folder is added, then grows by the folders that exist.
    QStringList paths = QCoreApplication::libraryPaths();
    QCoreApplication::addLibraryPath(VornKepEnvironment::getAbsPath(QStringLiteral("../" VORN_PLUGIN_SUBDIR)));
    for (const char* dir : libraryDirs) {
        if (QFileInfo(QLatin1String(dir)).isDir())
            paths.append(VornKepEnvironment::getAbsPath(QLatin1String(dir)));
    }
    for (const QString& path : qAsConst(paths)) {
        // The copied entries are normally still registered, and adding a path again could change
        // the search order, because Qt puts a newly added path first.
        if (!QCoreApplication::libraryPaths().contains(path))
            QCoreApplication::addLibraryPath(path);
    }
}

void VornService::stop()
{
    if (m_server)
        m_server->deleteLater();
    QCoreApplication::exit(0);
}

void VornService::pause()
{
    if (m_server)
        m_server->suspendConnections();
}

void VornService::resume()
{
    if (m_server)
        m_server->createConnect();
}

// Command codes are accepted and have no effect.
void VornService::processCommand(int)
{
}
