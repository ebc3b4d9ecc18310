/*
 * Carries out install, start, stop and control requests for one named service by choosing a route:
 * systemctl where systemd handles the unit, the control socket or a detached process otherwise.
 * The registry decides whether the service counts as installed and supplies the program path and
 * arguments of a direct launch. Install and uninstall check the name, then change the unit where
 * systemd runs, and touch the registry last, so a unit failure leaves the registry entry as it
 * was. Both leave the reason for a failure in m_error.
 */
#include "qtservicecontroller.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include "qtservicebaseprivate.h"
#include "qtserviceconsole.h"
#include "qtservicecontrolchannel.h"
#include "qtservicename.h"
#include "qtservicesystemd.h"
#include "qtserviceunitinstaller.h"

namespace {

// Padded to 17 columns, the width of the text QtServiceSystemd::unitState builds from two 8-column
// words and a bar, so that listings line up.
const char* const kUnknownState = "UNKNOWN          ";

// The registry's message when its file cannot be written.
void reportRegistryAccess(const char* verb, const QString& name, const QString& file)
{
    QtServiceConsole::err(QStringLiteral("Cannot %1 \"%2\". Cannot write to: %3. Check permissions.\n")
                              .arg(QLatin1String(verb), name, file));
}

} // namespace

QtServiceController::QtServiceController(const QString& name, const QString& registryPath)
    : m_name(name)
    , m_registry(registryPath)
{
}

QtServiceController::~QtServiceController() = default;

bool QtServiceController::isInstalled() const
{
    return m_registry.contains(m_name);
}

bool QtServiceController::isRunning() const
{
    // The socket is asked second: it finds a service that was launched directly and has no active
    // unit.
    return QtServiceSystemd::isActive(m_name) || QtServiceControlChannel::isListening(m_name);
}

QString QtServiceController::registeredPath() const
{
    return m_registry.path(m_name);
}

QString QtServiceController::registeredArgs() const
{
    return m_registry.arguments(m_name);
}

bool QtServiceController::start(const QStringList& arguments)
{
    // An unsafe name is refused before it can reach systemctl, and starting a service that already
    // runs returns false.
    if (!QtServiceName::isSafe(m_name) || !isInstalled() || isRunning())
        return false;
    // The unit brings its own command line, so the given arguments count only for the direct
    // launch below.
    if (QtServiceSystemd::isRunning() && QtServiceSystemd::unitFileExists(m_name))
        return QtServiceSystemd::run({QStringLiteral("start"), m_name});
    return launch(registeredPath(), m_name, arguments.isEmpty() ? registeredArgs().split(QLatin1Char(' ')) : arguments);
}

bool QtServiceController::stop()
{
    // An inactive unit or an unsafe name falls through to the control socket, which also reaches a
    // directly launched service.
    if (QtServiceName::isSafe(m_name) && QtServiceSystemd::isActive(m_name))
        return QtServiceSystemd::run({QStringLiteral("stop"), m_name});
    return QtServiceControlChannel::sendCommand(m_name, QStringLiteral("terminate"));
}

bool QtServiceController::pause()
{
    return QtServiceControlChannel::sendCommand(m_name, QStringLiteral("pause"));
}

bool QtServiceController::resume()
{
    return QtServiceControlChannel::sendCommand(m_name, QStringLiteral("resume"));
}

bool QtServiceController::sendCommandCode(int code)
{
    return QtServiceControlChannel::sendCommand(m_name, QStringLiteral("num:") + QString::number(code));
}

bool QtServiceController::install(const QtServiceBasePrivate& state, const QString& account, const QString& password,
                                  const QString& argumentText)
{
    // This comes first because it also clears the error text of an earlier call.
    if (!nameIsSafe())
        return false;
    if (QtServiceSystemd::isRunning()) {
        QtServiceUnitInstaller installer(m_name);
        if (!installer.install(state, account, password)) {
            m_error = installer.errorString();
            return false;
        }
    }
    return registryWritten(
        m_registry.add(m_name, state.programFilePath(), state.description, state.startupType, argumentText), "install");
}

bool QtServiceController::uninstall()
{
    if (!nameIsSafe())
        return false;
    if (QtServiceSystemd::isRunning()) {
        QtServiceUnitInstaller installer(m_name);
        // The registered path must be read now: the registry entry that holds it is removed below.
        if (!installer.uninstall(registeredPath())) {
            m_error = installer.errorString();
            return false;
        }
    }
    return registryWritten(m_registry.remove(m_name), "uninstall");
}

bool QtServiceController::nameIsSafe()
{
    m_error.clear();
    if (QtServiceName::isSafe(m_name))
        return true;
    // The refusal ends in a line break for printing; errorString() carries it without one.
    m_error = QString::fromLocal8Bit(QtServiceName::refusal(m_name)).trimmed();
    return false;
}

bool QtServiceController::registryWritten(QtServiceRegistry::Status status, const char* verb)
{
    switch (status) {
    case QtServiceRegistry::Written:
        return true;
    case QtServiceRegistry::AccessError:
        reportRegistryAccess(verb, m_name, m_registry.fileName());
        m_error = QStringLiteral("cannot write %1").arg(m_registry.fileName());
        return false;
    case QtServiceRegistry::FormatError:
        break;
    }
    m_error = QStringLiteral("%1 is not a registry file").arg(m_registry.fileName());
    return false;
}

QMap<QString, QtServiceController::ListEntry> QtServiceController::listServices(const QString& program, bool all,
                                                                                 const QString& registryPath)
{
    const QFileInfo programInfo(program);
    const QString programPath = programInfo.absoluteFilePath();
    const QString programBase = programInfo.baseName();
    const QtServiceRegistry registry(registryPath);
    QMap<QString, ListEntry> services;
    for (const QString& name : registry.names()) {
        const QString path = registry.path(name);
        const QFileInfo pathInfo(path);
        // The given program must contain the registered one, not the other way round: with all
        // set, a program "VornServer" lists an entry for "/opt/x/vorn"; without it, the absolute
        // paths are compared in the same way.
        const bool belongs = all ? programBase.contains(pathInfo.baseName(), Qt::CaseInsensitive)
                                 : programPath.contains(pathInfo.absoluteFilePath(), Qt::CaseInsensitive);
        if (!belongs)
            continue;
        ListEntry entry;
        entry.stateText = QLatin1String(kUnknownState);
        entry.command = path + QLatin1Char(' ') + registry.arguments(name);
        // A name written into the file by hand is not handed to systemctl.
        if (QtServiceSystemd::isRunning() && QtServiceName::isSafe(name)) {
            const QtServiceSystemd::UnitState unit = QtServiceSystemd::query(name);
            entry.state = unit.state;
            entry.stateText = unit.text;
        }
        services.insert(name, entry);
    }
    return services;
}

bool QtServiceController::launch(const QString& program, const QString& name, const QStringList& arguments)
{
    // The unit file sets the same variable to the same value, so the program sees it however it
    // was started.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QTSERVICE_RUN"), QStringLiteral("1"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProgram(program);
    // The name goes first, as in the unit: registered arguments that begin
    // with one of the kit's options would otherwise be taken as an action.
    process.setArguments(QStringList{QStringLiteral("-n"), name} + arguments);
    process.setWorkingDirectory(QStringLiteral("/"));
    // True means that the process was started, not that the service in it came up.
    return process.startDetached();
}
