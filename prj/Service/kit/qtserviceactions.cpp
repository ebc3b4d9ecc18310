/*
 * Carries out the one action named on the command line and turns its outcome into an exit code.
 * run picks the action, and the methods behind it ask the controller for the service's state
 * before they change it. Messages go to the console, and the result tells success, failure and a
 * service in the wrong state apart.
 */
#include "qtserviceactions.h"

#include <QProcess>
#include <QtGlobal>

#include "qtservicebaseprivate.h"
#include "qtservicecommandline.h"
#include "qtserviceconsole.h"
#include "qtservicecontroller.h"
#include "qtservicename.h"

namespace {

using Result = QtServiceCommandLine::Result;

// The message texts hold one "%s" for the service name.
QByteArray format(const char* text, const QByteArray& name)
{
    // Plain replacement is used instead of printf formatting, so a percent sign in the service
    // name is printed as it is.
    return QByteArray(text).replace("%s", name);
}

} // namespace

QtServiceActions::QtServiceActions(QtServiceBasePrivate& state, const QtServiceCommandLine& line)
    : m_state(state)
    , m_line(line)
    , m_controller(state.controller)
    , m_name(state.controller.serviceName().toLatin1())
{
}

int QtServiceActions::run()
{
    // With "-all", "-n" and "-t" leave every service as it is.
    if (m_line.all && (m_line.action == QtServiceCommandLine::StartNamed || m_line.action == QtServiceCommandLine::Terminate))
        return QtServiceCommandLine::Succeeded;
    // This comes before the name check because the name of this run is not used; each run started
    // by uninstallAll names its own service.
    if (m_line.all && m_line.action == QtServiceCommandLine::Uninstall)
        return uninstallAll();
    // An unsafe name is refused here, before an action can pass it on to the controller.
    if (!QtServiceName::isSafe(m_controller.serviceName())) {
        QtServiceConsole::err(QtServiceName::refusal(m_controller.serviceName()));
        return QtServiceCommandLine::Failed;
    }
    // "-all" has no effect on the actions below other than those handled above: "-all" with a
    // pause, for example, pauses the one named service.
    switch (m_line.action) {
    case QtServiceCommandLine::Install:
        return install();
    case QtServiceCommandLine::Uninstall:
        return uninstall();
    case QtServiceCommandLine::Terminate:
        return terminate();
    case QtServiceCommandLine::StartNamed:
    case QtServiceCommandLine::Start:
        return start();
    case QtServiceCommandLine::Pause:
        // The controller call runs first, as an argument; failedUnless then sees its result and
        // prints the text if it is false.
        return failedUnless(m_controller.pause(), "The service %s could not be paused\n");
    case QtServiceCommandLine::Resume:
        return failedUnless(m_controller.resume(), "The service %s could not be resumed\n");
    case QtServiceCommandLine::Command:
        return failedUnless(m_controller.sendCommandCode(m_line.commandCode),
                            "The service %s did not take the command\n");
    // An action without a case of its own ends as Failed, without a message.
    default:
        break;
    }
    return QtServiceCommandLine::Failed;
}

int QtServiceActions::install()
{
    // Installing twice is not an error: the message goes out, the existing entry stays, and the
    // new account and arguments are not applied.
    if (m_controller.isInstalled()) {
        QtServiceConsole::err(format("The service %s is already installed\n", m_name));
        return QtServiceCommandLine::Succeeded;
    }
    if (!m_controller.install(m_state, m_line.account, m_line.password, m_line.argumentText)) {
        QtServiceConsole::err(format("The service %s could not be installed: ", m_name)
                              + m_controller.errorString().toLocal8Bit() + '\n');
        return QtServiceCommandLine::Failed;
    }
    QtServiceConsole::out(format("The service %s has been installed under:\n ", m_name)
                          + m_state.programFilePath().toLocal8Bit() + ' ' + m_line.argumentText.toLocal8Bit() + '\n');
    return QtServiceCommandLine::Succeeded;
}

int QtServiceActions::uninstall()
{
    // A service that is not installed is already in the wanted state, so this counts as success.
    if (!m_controller.isInstalled()) {
        QtServiceConsole::err(format("The service %s is not installed\n", m_name));
        return QtServiceCommandLine::Succeeded;
    }
    if (!m_controller.uninstall()) {
        QtServiceConsole::err(format("The service %s could not be uninstalled\n", m_name));
        return QtServiceCommandLine::Failed;
    }
    QtServiceConsole::out(format("The service %s has been uninstalled.\n", m_name));
    return QtServiceCommandLine::Succeeded;
}

// Each service of this program is uninstalled by a run of its own, as if
// named on the command line.
int QtServiceActions::uninstallAll()
{
    const QString program = m_state.programFilePath();
    // The list is complete before the first run starts, so the removals do not disturb the loop.
    // value(0) gives an empty string when there are no arguments.
    const auto services = QtServiceController::listServices(m_state.args.value(0), false, m_state.registryPath);
    // execute waits for each run to end, so the services go one after another. The arguments are
    // passed as a list, which keeps a name with spaces in one piece. The exit codes do not enter
    // the result.
    for (auto it = services.cbegin(); it != services.cend(); ++it)
        QProcess::execute(program, {QStringLiteral("-u"), QStringLiteral("-n"), it.key()});
    return QtServiceCommandLine::Succeeded;
}

int QtServiceActions::terminate()
{
    // Stopping a service that does not run gives WrongState, so a caller can tell it from a stop
    // that was tried and failed.
    if (!m_controller.isRunning()) {
        QtServiceConsole::err(format("The service %s is not Running\n", m_name));
        return QtServiceCommandLine::WrongState;
    }
    if (!m_controller.stop()) {
        // qErrnoWarning adds the system's text for errno, so no other call may come between it and
        // the failed stop.
        qErrnoWarning("The service %s could not be stopped.", m_name.constData());
        return QtServiceCommandLine::Failed;
    }
    return QtServiceCommandLine::Succeeded;
}

int QtServiceActions::start()
{
    // The installation is checked first, so a missing service gives Failed, and WrongState is kept
    // for one that already runs.
    if (!m_controller.isInstalled()) {
        QtServiceConsole::err(format("The service %s is not installed\n", m_name));
        return QtServiceCommandLine::Failed;
    }
    if (m_controller.isRunning()) {
        QtServiceConsole::err(format("The service %s is already Running\n", m_name));
        return QtServiceCommandLine::WrongState;
    }
    if (!m_controller.start()) {
        qErrnoWarning("The service %s could not be started.", m_name.constData());
        return QtServiceCommandLine::Failed;
    }
    return QtServiceCommandLine::Succeeded;
}

// Shared by the actions that need no check of the state beforehand. Success is silent, and on
// failure the text is printed with the service name put in.
int QtServiceActions::failedUnless(bool ok, const char* text)
{
    if (ok)
        return QtServiceCommandLine::Succeeded;
    QtServiceConsole::err(format(text, m_name));
    return QtServiceCommandLine::Failed;
}
