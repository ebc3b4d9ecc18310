#include "qtservicebase.h"

#include <QCoreApplication>
#include <QTimer>
#include <QtGlobal>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "qtservicebaseprivate.h"
#include "qtserviceconsole.h"
#include "qtservicecontrolchannel.h"
#include "qtservicename.h"
#include "qtservicestarter.h"
#include "qtservicesysprivate.h"

namespace {

QtServiceBase* currentService = nullptr;

constexpr int maxNameLength = 255;
// Files the service makes are closed to other users; its group may read them.
constexpr mode_t kServiceUmask = 027;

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
    text.replace("%s", program);
    return text;
}

bool isOption(const QString& argument, const char* option)
{
    return argument.compare(QLatin1String(option), Qt::CaseInsensitive) == 0;
}

bool beginsWith(const QString& argument, const char* prefix, Qt::CaseSensitivity cs = Qt::CaseSensitive)
{
    return argument.startsWith(QLatin1String(prefix), cs);
}

// The actions a name given first leaves to later arguments.
bool isLateAction(const QString& argument)
{
    for (const char* action : {"-i", "-u", "-d", "-t", "-s"}) {
        if (isOption(argument, action))
            return true;
    }
    return false;
}

// A daemon's closed standard streams must not be reused by the next file it
// opens, so they are pointed at the null device instead of being closed.
void detachStream(int fd)
{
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

QString QtServiceBase::serviceName() const { return d->controller.serviceName(); }
QString QtServiceBase::serviceDescription() const { return d->description; }
int QtServiceBase::startupType() const { return d->startupType; }
int QtServiceBase::serviceFlags() const { return d->serviceFlags; }
void QtServiceBase::setServiceName(const QString& name) { d->serviceName = name; }
void QtServiceBase::setServiceDescription(const QString& description) { d->description = description; }
void QtServiceBase::setStartupType(int type) { d->startupType = type; }
void QtServiceBase::setVersionLine(const QString& line) { d->versionLine = line; }

void QtServiceBase::setServiceFlags(int flags)
{
    if (flags == d->serviceFlags)
        return;
    d->serviceFlags = flags;
    if (d->controlServer)
        d->controlServer->serviceFlags = flags;
}

QtServiceBase* QtServiceBase::instance()
{
    return currentService;
}

int QtServiceBase::exec()
{
    if (d->args.size() < 2)
        return runPath();
    bool handled = false;
    int result = firstPassAction(&handled);
    if (handled)
        return result;
    result = secondPassAction(&handled);
    if (handled)
        return result;

    QString action = d->args.at(1);
    if (isOption(action, "-n")) {
        for (int i = 3; i < d->args.size(); ++i) {
            if (isLateAction(d->args.at(i))) {
                action = d->args.at(i);
                break;
            }
        }
    }
    if (beginsWith(action, "-cfg", Qt::CaseInsensitive))
        return runPath();
    if (beginsWith(action, "-n", Qt::CaseInsensitive))
        return qEnvironmentVariableIsSet("QTSERVICE_RUN") ? runPath() : notAvailable(action);
    for (const char* controlAction : {"-i", "-u", "-d", "-t", "-p", "-r", "-c", "-s"}) {
        if (beginsWith(action, controlAction, Qt::CaseInsensitive))
            return notAvailable(action);
    }
    return runPath();
}

// "-h", "-v" and the queries: the first of them among the arguments decides.
int QtServiceBase::firstPassAction(bool* handled)
{
    *handled = true;
    for (int i = 1; i < d->args.size(); ++i) {
        const QString& argument = d->args.at(i);
        if (isOption(argument, "-h")) {
            std::fputs(filledHelp(d->args.at(0).toLatin1()).constData(), stdout);
            return 0;
        }
        if (isOption(argument, "-v")) {
            std::printf("%s\n", d->versionLine.toLatin1().constData());
            return 0;
        }
        if (beginsWith(argument, "-q", Qt::CaseInsensitive))
            return notAvailable(argument);
    }
    *handled = false;
    return 0;
}

// "-e" runs in the foreground wherever it stands, unless an option that takes
// the next words as its values swallows it.
int QtServiceBase::secondPassAction(bool* handled)
{
    *handled = false;
    for (int i = 1; i < d->args.size(); ++i) {
        const QString& argument = d->args.at(i);
        if (beginsWith(argument, "-e")) {
            *handled = true;
            d->args.removeAt(i);
            const int result = runService(false, d->args);
            if (result == -1)
                qErrnoWarning("The service could not be executed.");
            return result;
        }
        if (beginsWith(argument, "-n") || (beginsWith(argument, "-a") && !beginsWith(argument, "-all")))
            ++i;
        else if (beginsWith(argument, "-i"))
            i += 2;
    }
    return 0;
}

int QtServiceBase::runPath()
{
    if (!qEnvironmentVariableIsSet("QTSERVICE_RUN"))
        return notAvailable(QStringLiteral("start detached"));
    detachStream(STDIN_FILENO);
    detachStream(STDOUT_FILENO);
    const int result = runService(true, d->args);
    if (result == -1)
        qErrnoWarning("The service failed to run.");
    detachStream(STDERR_FILENO);
    return result;
}

int QtServiceBase::notAvailable(const QString& action)
{
    std::fprintf(stderr, "The service action %s is not available in this build; use -e to run in the foreground\n",
                 action.toLatin1().constData());
    return -1;
}

int QtServiceBase::runService(bool asService, const QStringList& arguments)
{
    d->buildArgumentVector(arguments);
    if (asService) {
        d->controlServer = new QtServiceSysPrivate(d->serviceFlags);
        ::umask(kServiceUmask);
    }
    createApplication(d->argumentCount(), d->argumentVector());
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        closeControlSocket();
        return -1;
    }
    if (asService)
        openControlSocket();
    QtServiceStarter starter(d);
    QTimer::singleShot(0, &starter, &QtServiceStarter::slotStart);
    const int result = executeApplication();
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
    d->controlServer = nullptr;
}

void QtServiceBase::logMessage(const QString& message, int type, int, uint, const QByteArray&)
{
    QtServiceSysPrivate* server = d->controlServer;
    if (!server)
        return;
    if (server->syslogIdent.isEmpty())
        server->syslogIdent = QtServiceName::reduced(serviceName());
    ::openlog(server->syslogIdent.constData(), LOG_PID, LOG_DAEMON);
    for (const QString& line : message.split(QLatin1Char('\n')))
        ::syslog(syslogPriority(type), "%s", line.toLocal8Bit().constData());
    ::closelog();
}
