/*
 * Turns the process's arguments into one of three courses: an immediate answer such as the help or
 * the query, a run of the application in this process, or an action on an installed service passed
 * to QtServiceActions. exec() picks the course, and runPath() uses the QTSERVICE_RUN variable to
 * decide whether this process is the service or just launches it. runService() then keeps a fixed
 * order: argument vector, control server, application object, control socket, start timer, event
 * loop, teardown. The state sits in d, whose controlServer exists during a service run and thereby
 * also switches logMessage() on.
 */
#include "qtservicebase.h"

#include <QCoreApplication>
#include <QTimer>
#include <QtGlobal>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "qtserviceactions.h"
#include "qtservicebaseprivate.h"
#include "qtservicecommandline.h"
#include "qtserviceconsole.h"
#include "qtservicecontrolchannel.h"
#include "qtservicecontroller.h"
#include "qtservicename.h"
#include "qtserviceregistry.h"
#include "qtservicestarter.h"
#include "qtservicesysprivate.h"

namespace {

QtServiceBase* currentService = nullptr;

constexpr int maxNameLength = 255;
// Files the service makes are closed to other users; its group may read them.
constexpr mode_t kServiceUmask = 027;
// The title of the query's name column.
const char* const kNameTitle = "ServiceName";

const char* const helpText =
    "\n"
    "%s -[a|e|h|i|n|s|u|v|q]\n"
    "\t-i(nstall) [account] [password]      : Install the service, optionally using given account and password\n"
    "\t-i(nstall) [-n(ame) serviceName]     : Install the service, optionally using the required service name\n"
    "\t-i(nstall) [-a(rgs) \"all args\"]      : Install the service, optionally using the required arguments\n"
    "\t-u(ninstall)                         : Uninstall the service.\n"
    "\t-u(ninstall) [-n(ame) serviceName]   : Uninstall the service, optionally using the required service name.\n"
    "\t-u(ninstall) [-all]                  : Uninstall all installed services.\n"
    "\t-e(xec)                              : Run as a regular application. Useful for debugging.\n"
    "\t-t(erminate)                         : Stop the service.\n"
    "\t-t(erminate) [-n(ame) serviceName]   : Stop the service, optionally using the required service name.\n"
    "\t-t(erminate) [-all]                  : Stop all installed services (Windows only).\n"
    "\t-c(ommand) num                       : Send command code num to the service.\n"
    "\t-c(ommand) num [-n(ame) serviceName] : Send command code num to the service using the required service name.\n"
    "\t-d(irectory installation)            : installation directory.\n"
    "\t-v(ersion)                           : Print version.\n"
    "\t-p(ause)  [-n(ame) serviceName]      : Pause.\n"
    "\t-r(esume) [-n(ame) serviceName]      : Resume.\n"
    "\t-s(tart)                             : Start service (default service name 'VornService').\n"
    "\t-s(tart) [-n(ame) serviceName]       : Start service, optionally using the required service name.\n"
    "\t-Q(uery)                             : Get the status of all installed services from this instance.\n"
    "\t-q(uery)                             : Get the status of all installed services from this instance without a title.\n"
    "\t-Qa(ll)                              : Get state all installed services.\n"
    "\t-qa(ll)                              : Get state all installed services without a title.\n"
    "\tNo arguments [-n(ame) serviceName]   : Start the service, optionally using the required service name.\n"
    "\t-h(elp)                              : Show this help\n"
    "-----------------------------------------------------------\n"
    "-------- directives for the application -------------------\n"
    "-----------------------------------------------------------\n"
    "\t-p                                   : http port\n"
    "\t-ps                                  : https port\n"
    "\t-cfg                                 : config file (default ../etc/vorn.xml)\n"
    "\t-ld                                  : log directory (default ../logs)\n"
    "\t-lt                                  : log level [0 - err only, 1 - warn, 2 - info, 3 - debug]\n"
    "\t-ls                                  : max log file size, MB (0 < value <= 64; fractions allowed; default 4)\n"
    "\t-tc                                  : terminal codec [UTF-8, cp1251, cp688]\n"
    "\t-cmd                                 : make a request to the running application\n"
    "-----------------------------------------------------------\n"
    "example:\n"
    "# install service\n"
    " %s  -i  -n VORN.SRV   -a \"-cfg ../stuff/postsTable/vorn_postTable.xml -p 8081\"\n"
    "# start service\n"
    " %s      -n VORN.SRV\n"
    "# stop service\n"
    " %s  -t  -n VORN.SRV\n"
    "# uninstall service\n"
    " %s  -u  -n VORN.SRV\n"
    "# start all services (Windows only)\n"
    " %s  -n -all\n"
    "# stop all services (Windows only)\n"
    " %s  -t  -all\n"
    "# uninstall all services\n"
    " %s  -u  -all\n"
    "-----------------------------------------------------------\n"
    "-------- interprocess communication -----------------------\n"
    "-------- make a request to the running application --------\n"
    "-----------------------------------------------------------\n"
    "# The request is addressed to the current process\n"
    " %s  -e -cmd ask\"\n"
    "# request info() the post 'postsTable' running on port 8080\n"
    " %s  -e -cmd 8080:ask\"\n"
    "# request info() the post 'postsTable' running on port 8080\n"
    " %s  -e -cmd 8080:postsTable:ask\"\n"
    "-----------------------------------------------------------\n";


// The help text is a template with one placeholder per mention of the program.
QByteArray filledHelp(const QByteArray& program)
{
    QByteArray text(helpText);
    // Every placeholder gets the same text, so lines may be added or removed without matching an
    // argument list, as printf would need.
    text.replace("%s", program);
    return text;
}

// A daemon's closed standard streams must not be reused by the next file it
// opens, so they are pointed at the null device instead of being closed.
void detachStream(int fd)
{
    // dup2 leaves the copy on fd without the close-on-exec flag, so programs started later still
    // inherit a valid stream; the extra descriptor is the one that carries the flag.
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0) {
        ::close(fd);
        return;
    }
    ::dup2(null, fd);
    ::close(null);
}

int syslogPriority(int type)
{
    switch (type) {
    case QtServiceBase::Error:
        return LOG_ERR;
    case QtServiceBase::Warning:
        return LOG_WARNING;
    default:
        return LOG_INFO;
    }
}

} // namespace

QtServiceBase::QtServiceBase(int argc, char** argv, const QString& name)
{
    currentService = this;
    QString serviceName = name;
    if (serviceName.length() > maxNameLength) {
        qWarning("QtService: 'name' is longer than 255 characters.");
        serviceName.truncate(maxNameLength);
    }
    if (serviceName.contains(QLatin1Char('\\'))) {
        qWarning("QtService: 'name' contains backslashes '\\'.");
        serviceName.replace(QLatin1Char('\\'), QChar(0));
    }
    d = new QtServiceBasePrivate(this, serviceName);
    for (int i = 0; i < argc; ++i)
        d->args.append(QString::fromLocal8Bit(argv[i]));
}

QtServiceBase::~QtServiceBase()
{
    delete d;
    currentService = nullptr;
}

// Answered by the controller, which got its name in the constructor. setServiceName() changes a
// separate field, so the socket path, the syslog ident and the alive check do not follow it.
QString QtServiceBase::serviceName() const { return d->controller.serviceName(); }
QString QtServiceBase::serviceDescription() const { return d->description; }
int QtServiceBase::startupType() const { return d->startupType; }
int QtServiceBase::serviceFlags() const { return d->serviceFlags; }
void QtServiceBase::setServiceName(const QString& name) { d->serviceName = name; }
void QtServiceBase::setServiceDescription(const QString& description) { d->description = description; }
void QtServiceBase::setStartupType(int type) { d->startupType = type; }
void QtServiceBase::setVersionLine(const QString& line) { d->versionLine = line; }
QString QtServiceBase::programFilePath() const { return d->programFilePath(); }

void QtServiceBase::setServiceFlags(int flags)
{
    if (flags == d->serviceFlags)
        return;
    d->serviceFlags = flags;
    // The control server was built with its own copy of the flags, so a change during a run has to
    // be written there too; before the run, runService() hands over the current value.
    if (d->controlServer)
        d->controlServer->serviceFlags = flags;
}

QtServiceBase* QtServiceBase::instance()
{
    return currentService;
}

int QtServiceBase::exec()
{
    const QtServiceCommandLine line = QtServiceCommandLine::parse(d->args);
    switch (line.action) {
    case QtServiceCommandLine::Run:
        return runPath();
    case QtServiceCommandLine::Help:
        // args.at(0) exists here and for the query: parse() finds either of them only when there
        // are at least two arguments.
        QtServiceConsole::out(filledHelp(d->args.at(0).toLatin1()));
        return QtServiceCommandLine::Succeeded;
    case QtServiceCommandLine::Version:
        QtServiceConsole::out(d->versionLine.toLatin1() + '\n');
        return QtServiceCommandLine::Succeeded;
    case QtServiceCommandLine::Query:
        return query(line.queryAll, line.queryTitle);
    case QtServiceCommandLine::Exec: {
        // The application object does not see the option: for "prog -e -p 8081" execIndex is 1 and
        // "prog -p 8081" is passed on. The index is at least 1, so the program's own entry stays
        // for programFilePath().
        d->args.removeAt(line.execIndex);
        const int result = runService(false, d->args);
        if (result == QtServiceCommandLine::Failed)
            qErrnoWarning("The service could not be executed.");
        return result;
    }
    case QtServiceCommandLine::Directory:
        printDirectory();
        return QtServiceCommandLine::Succeeded;
    case QtServiceCommandLine::StartNamed:
        // Under systemd the unit runs the program this way.
        if (qEnvironmentVariableIsSet("QTSERVICE_RUN") && !line.all)
            return runPath();
        break;
    default:
        break;
    }
    return QtServiceActions(*d, line).run();
}

int QtServiceBase::query(bool all, bool title)
{
    const auto services = QtServiceController::listServices(d->args.at(0), all, d->registryPath);
    int width = 0;
    for (auto it = services.cbegin(); it != services.cend(); ++it)
        width = qMax(width, it.key().length());
    const int titleWidth = int(qstrlen(kNameTitle));
    if (title) {
        // The title widens the column when the names are shorter than its 11 characters: a longest
        // name of 8 gives a width of 11, while one of 15 keeps 15 and the title gets 4 spaces.
        width = qMax(width, titleWidth);
        QtServiceConsole::out(QLatin1String(kNameTitle) + QString(width - titleWidth, QLatin1Char(' '))
                              + QStringLiteral("\tState\tDescription      \tCommand\n"));
    }
    for (auto it = services.cbegin(); it != services.cend(); ++it) {
        // All values go in with one arg() call, so a percent sequence inside a command is not
        // taken as a placeholder for the next value.
        QtServiceConsole::out(QStringLiteral("%1\t%2\t%3\t'%4'\n")
                                  .arg(it.key().leftJustified(width), QString::number(it->state), it->stateText,
                                       it->command));
    }
    return QtServiceCommandLine::Succeeded;
}

// The folder above the program's own: the installation's root.
void QtServiceBase::printDirectory()
{
    QStringList parts = programFilePath().replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    // The file name and its folder go: /opt/vorn/bin/prog splits into five parts, the first one
    // empty, and the three that are left join to /opt/vorn.
    for (int i = 0; i < 2 && !parts.isEmpty(); ++i)
        parts.removeLast();
    QtServiceConsole::out(parts.join(QLatin1Char('/')) + QLatin1Char('\n'));
}

int QtServiceBase::runPath()
{
    // Without the variable this process is just the launcher and is done after the start attempt;
    // WrongState covers both a service that already answers and a launch that fails.
    if (!qEnvironmentVariableIsSet("QTSERVICE_RUN"))
        return startDetached() ? QtServiceCommandLine::Succeeded : QtServiceCommandLine::WrongState;
    detachStream(STDIN_FILENO);
    detachStream(STDOUT_FILENO);
    const int result = runService(true, d->args);
    if (result == QtServiceCommandLine::Failed)
        qErrnoWarning("The service failed to run.");
    // Stderr stays open during the run, so the messages about the control socket and a failed run
    // can still appear there.
    detachStream(STDERR_FILENO);
    return result;
}

bool QtServiceBase::startDetached()
{
    if (QtServiceControlChannel::sendCommand(serviceName(), QStringLiteral("alive"))) {
        qWarning("Service %s is Running!", serviceName().toLatin1().constData());
        return false;
    }
    // The registry is asked under the name from setServiceName(), while the launch uses the
    // controller's name. The stored text is cut at each space, so "-p 8081" gives two arguments.
    const QString arguments = QtServiceRegistry(d->registryPath).arguments(d->serviceName);
    return QtServiceController::launch(programFilePath(), serviceName(), arguments.split(QLatin1Char(' ')));
}

int QtServiceBase::runService(bool asService, const QStringList& arguments)
{
    // Must come before createApplication(), and must not be repeated while the application object
    // lives, because a rebuild frees the strings its argv points to.
    d->buildArgumentVector(arguments);
    if (asService) {
        // Made before the application object so that logMessage() already writes while
        // createApplication() runs; the umask is set here too, ahead of any file made there.
        d->controlServer = new QtServiceSysPrivate(d->serviceFlags);
        ::umask(kServiceUmask);
    }
    createApplication(d->argumentCount(), d->argumentVector());
    QCoreApplication* app = QCoreApplication::instance();
    // A missing instance is how a failed createApplication() shows. The socket is not open yet,
    // but the server object still has to go.
    if (!app) {
        closeControlSocket();
        return QtServiceCommandLine::Failed;
    }
    if (asService)
        openControlSocket();
    QtServiceStarter starter(d);
    // A zero timer fires once the event loop turns, so slotStart runs inside executeApplication()
    // and not before it.
    QTimer::singleShot(0, &starter, &QtServiceStarter::slotStart);
    const int result = executeApplication();
    // createApplication() must allocate the object with new, since it is deleted here, and
    // executeApplication() must leave it alive. It goes before the control server, so logMessage()
    // still works in its destructor.
    delete app;
    closeControlSocket();
    return result;
}

// A service that cannot take its control socket still runs; it says why.
void QtServiceBase::openControlSocket()
{
    const QString path = QtServiceControlChannel::socketPath(serviceName());
    const QtUnixServerSocket::PathResult result = d->controlServer->setPath(path);
    if (result == QtUnixServerSocket::Listening)
        return;
    // A foreign file has its own result and text; for the other failures errno is read at once,
    // before another call can overwrite it.
    const QString reason = result == QtUnixServerSocket::ForeignFile ? QStringLiteral("the file belongs to another user")
                                                                     : QString::fromLocal8Bit(std::strerror(errno));
    const QString text = QStringLiteral("QtService: no control socket at %1: %2").arg(path, reason);
    QtServiceConsole::err(text + QLatin1Char('\n'));
    logMessage(text, Error);
}

void QtServiceBase::closeControlSocket()
{
    if (!d->controlServer)
        return;
    d->controlServer->close();
    delete d->controlServer;
    // Cleared so that the private destructor does not delete the server again and later log calls
    // return early.
    d->controlServer = nullptr;
}

void QtServiceBase::logMessage(const QString& message, int type, int, uint, const QByteArray&)
{
    QtServiceSysPrivate* server = d->controlServer;
    // Only a service run has a server; in the foreground and in the launcher the message is
    // dropped.
    if (!server)
        return;
    // openlog() keeps the pointer it is given instead of copying the text, so the ident has to
    // live in a member and not in a temporary.
    if (server->syslogIdent.isEmpty())
        server->syslogIdent = QtServiceName::reduced(serviceName());
    ::openlog(server->syslogIdent.constData(), LOG_PID, LOG_DAEMON);
    // Each line becomes its own entry, so a two-line message makes two. The fixed "%s" format
    // keeps percent signs in the text from being read as conversions.
    for (const QString& line : message.split(QLatin1Char('\n')))
        ::syslog(syslogPriority(type), "%s", line.toLocal8Bit().constData());
    ::closelog();
}
