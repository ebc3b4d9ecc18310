/*
 * Sets up process-wide state before a server starts: one-time registrations, the MIME package on
 * disk, the log and environment, the run mode and name, and the command line's wishes. The
 * functions do not call each other; they work on the process or on the objects handed in. The
 * return value of applyCommandLine() tells the caller whether to serve or to ask the running host.
 */
#include "vornserverstartup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaType>
#include <QStandardPaths>

#include "vorncertificatefiles.h"
#include "vorncommandline.h"
#include "vornenvironment.h"
#include "vornlistenerset.h"
#include "vornlog.h"
#include "vornprocess.h"
#include "vornserverprocess.h"
#include "vornserverstate.h"

void VornServerStartup::prepareProcess()
{
    VornServerProcess& state = VornServerProcess::instance();
    // The end timeout doubles as the mark of a prepared process: once it is nonzero, later calls
    // leave here and a value set earlier is kept.
    if (state.timeoutEnd != 0)
        return;
    state.timeoutEnd = VornServerProcess::kDefaultTimeoutEndMs;
    VornProcess::settleDirectories();
    // Queued calls look an argument type up by the name written in the signature, so each alias is
    // registered under its own name.
    qRegisterMetaType<unsigned int>("uint32_t");
    qRegisterMetaType<unsigned long>("uint64_t");
    qRegisterMetaType<long long>("qintptr");
    qRegisterMetaType<unsigned long long>("quintptr");
}

void VornServerStartup::installMimePackage()
{
    const QStringList dirs = QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QString(),
                                                       QStandardPaths::LocateDirectory);
    const QString source = QStringLiteral(":/qt-project.org/qmime/packages/freedesktop.org.xml");
    if (dirs.isEmpty() || !QFile::exists(source))
        return;
    // locateAll() lists the existing data folders by priority, so the copy goes to the first one
    // that applies to this user.
    const QString target = QDir(dirs.first()).absoluteFilePath(QStringLiteral("./mime/packages/vorn.mime.xml"));
    if (QFile::exists(target))
        return;
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile::copy(source, target);
}

void VornServerStartup::prepareEnvironment()
{
    initLogCodec();
    const QString logs = VornEnvironment::absolutePath(QStringLiteral("../logs"), QString());
    if (!logs.isEmpty() && QFileInfo(logs).isDir())
        setLogDir(logs);
    VornEnvironment::extendSearchPaths();
    VornEnvironment::ensureTempDir();
    VornCertificateFiles::loadRootCertificates();
}

void VornServerStartup::settleRunMode(bool asService, const QString& serviceName)
{
    VornProcess::setService(asService);
    const QString appName = QCoreApplication::applicationName();
    VornProcess::setAppOrServiceName(asService && !serviceName.isEmpty() ? serviceName : appName);
}

VornServerStartup::Launch VornServerStartup::applyCommandLine(VornServerState& state, VornListenerSet& listeners,
                                                              QString* command)
{
    const VornCommandLine line = VornCommandLine::parse(QCoreApplication::arguments());
    VornServerSettings::applyCommandLine(line, state.givenByCommandLine, state.cfgFile);
    listeners.askPorts(line.httpPort, line.httpsPort);
    if (!line.cmdGiven)
        return Launch::Serve;
    // Reached with -cmd only. The threshold is also marked as given by the command line, just as
    // if an option had set it.
    setLogThreshold(0);
    state.givenByCommandLine.threshold = true;
    *command = line.cmdValue;
    return Launch::AskRunningHost;
}
