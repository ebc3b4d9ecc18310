/*
 * Runs the installed program in two ways: run() waits for it to end and returns its output, while
 * startService() leaves it running as a child until stopService() or waitServiceEnd() collects it.
 * The QTSERVICE_RUN variable, set for the second and removed for the first, tells the two apart.
 * Between them, waitListening() follows the control socket to learn when the service can be
 * reached.
 */
#include "servicekittree.h"

#include <QLocalSocket>
#include <QProcess>
#include <QTcpServer>
#include <QtTest>

#include <csignal>
#include <pwd.h>
#include <unistd.h>

namespace {

const char* const kProgram = "VornService";
const char* const kConfig = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Vorn>\n  <server/>\n</Vorn>\n";
constexpr int kRunMs = 60000;
constexpr int kServiceUpMs = 20000;

// Keeps ASCII letters and digits only, in lower case: "Vorn Test-1" becomes "vorntest1".
QString reducedName(const QString& name)
{
    QString reduced;
    for (const QChar c : name.toLower()) {
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            reduced += c;
    }
    return reduced;
}

bool accepts(const QString& path)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    return socket.waitForConnected(1000);
}

} // namespace

ServiceKitTree::ServiceKitTree()
{
    m_ready = m_install.isValid() && m_install.copyProgram(QLatin1String(kProgram))
        && m_install.writeConfig(QByteArray(kConfig));
}

ServiceKitTree::~ServiceKitTree()
{
    // Ends a service that a failed test left behind before the members, and with them the scratch
    // install, are destroyed.
    if (m_service.state() != QProcess::NotRunning) {
        m_service.kill();
        m_service.waitForFinished();
    }
}

ServiceKitTree::Run ServiceKitTree::run(const QStringList& args)
{
    QProcess process;
    process.setProcessEnvironment(userEnvironment());
    process.setWorkingDirectory(m_install.path(QStringLiteral("bin")));
    process.start(program(), args);
    Run result;
    // After a timeout the code stays -1, as it also is after a crash; the text in err marks the
    // timeout.
    if (!process.waitForFinished(kRunMs)) {
        process.kill();
        process.waitForFinished();
        result.err = QStringLiteral("did not end in time");
        return result;
    }
    result.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.err = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}

QProcessEnvironment ServiceKitTree::userEnvironment() const
{
    QProcessEnvironment environment = m_install.environment();
    environment.remove(QStringLiteral("QTSERVICE_RUN"));
    return environment;
}

bool ServiceKitTree::startService(const QString& name, quint16 port)
{
    QProcessEnvironment environment = userEnvironment();
    environment.insert(QStringLiteral("QTSERVICE_RUN"), QStringLiteral("1"));
    m_service.setProcessEnvironment(environment);
    m_service.setWorkingDirectory(m_install.path(QStringLiteral("bin")));
    m_service.start(program(), {QStringLiteral("-n"), name, QStringLiteral("-p"), QString::number(port)});
    // True means only that the process has started; its socket may come later, so waitListening()
    // is still needed.
    return m_service.waitForStarted(kRunMs);
}

bool ServiceKitTree::stopService()
{
    if (m_service.state() != QProcess::NotRunning)
        ::kill(pid_t(m_service.processId()), SIGTERM);
    return waitServiceEnd();
}

bool ServiceKitTree::waitServiceEnd()
{
    // A service that had to be killed counts as failed, whatever its exit status.
    if (m_service.state() != QProcess::NotRunning && !m_service.waitForFinished(kRunMs)) {
        m_service.kill();
        m_service.waitForFinished();
        return false;
    }
    return m_service.exitStatus() == QProcess::NormalExit && m_service.exitCode() == 0;
}

QString ServiceKitTree::serviceErrors()
{
    // Reading empties the process's buffer, so the text is gathered here and each call returns
    // everything so far.
    m_serviceErrors += QString::fromLocal8Bit(m_service.readAllStandardError());
    return m_serviceErrors;
}

QString ServiceKitTree::socketPath(const QString& name)
{
    // For the user anna and the name "Vorn-1" this gives /var/tmp/anna.vorn1.
    const passwd* account = ::getpwuid(::getuid());
    return QStringLiteral("/var/tmp/%1.%2").arg(QString::fromLocal8Bit(account ? account->pw_name : ""), reducedName(name));
}

bool ServiceKitTree::waitListening(const QString& name, bool listening)
{
    const QString path = socketPath(name);
    return QTest::qWaitFor([&] { return accepts(path) == listening; }, kServiceUpMs);
}

quint16 ServiceKitTree::freePort()
{
    // The system picks the port, and the probe releases it on return so that the service can bind
    // it; 0 means none was found.
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost) ? probe.serverPort() : 0;
}
