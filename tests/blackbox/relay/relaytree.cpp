/*
 * Isolates the test process in its own network and mount namespaces, then starts, controls and
 * observes the relay inside them. The relay is a child process and inherits both namespaces, which
 * is how it reaches the test's loopback addresses. The waits poll the output, the log or the
 * process state every 10 ms and give up after their timeout.
 */
#include "relaytree.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace {

// Empty means the namespaces are ready. It starts out filled, so tests also skip when
// enterNamespaces() was never called.
QString g_unavailable = QStringLiteral("the network namespace was not entered");

bool bringLoopbackUp()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    ifreq request = {};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    // The current flags are read first so that IFF_UP is added to them rather than replacing them.
    bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags |= IFF_UP;
    up = up && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    ::close(fd);
    return up;
}

} // namespace

const char* const RelayTree::deviceAddress = "127.0.0.2";

bool RelayTree::enterNamespaces()
{
    // Unsharing affects the calling thread and what it starts later, so this has to come before
    // any other thread exists.
    if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) {
        g_unavailable = QStringLiteral("no namespaces: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // Mounts are made private first; where the root is shared, the tmpfs would otherwise spread to
    // the machine's own /var/tmp. Mode 1777 lets every user write there, with the sticky bit set.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
        || ::mount("tmpfs", "/var/tmp", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") != 0) {
        g_unavailable = QStringLiteral("no private /var/tmp: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (!bringLoopbackUp()) {
        g_unavailable = QStringLiteral("loopback of the namespace stays down");
        return false;
    }
    // Reached only when all steps worked; a failure at any of them leaves its reason for the skip
    // message.
    g_unavailable.clear();
    return true;
}

QString RelayTree::unavailable()
{
    return g_unavailable;
}

RelayTree::RelayTree()
{
    m_install.copyProgram(QStringLiteral("VornKep_streamer"));
}

bool RelayTree::start(const QStringList& options)
{
    return m_install.start(QStringLiteral("VornKep_streamer"), QStringList{QStringLiteral("-e")} + options);
}

bool RelayTree::startForDevice(const QStringList& options)
{
    // The given options come last, after the port and the device address.
    return start(QStringList{QStringLiteral("-p"), QString::number(port),
                             QStringLiteral("-addr=%1").arg(QLatin1String(deviceAddress))}
                 + options);
}

bool RelayTree::startAsService(const QString& name)
{
    m_install.setEnv(QStringLiteral("QTSERVICE_RUN"), QStringLiteral("1"));
    return m_install.start(QStringLiteral("VornKep_streamer"),
                           {QStringLiteral("-n"), name, QStringLiteral("-p"), QString::number(port),
                            QStringLiteral("-addr=%1").arg(QLatin1String(deviceAddress))});
}

int RelayTree::control(const QString& action, const QString& name)
{
    QProcess kit;
    QProcessEnvironment environment = m_install.environment();
    // startAsService() leaves this variable in the install's environment; the control call is made
    // without it.
    environment.remove(QStringLiteral("QTSERVICE_RUN"));
    kit.setProcessEnvironment(environment);
    kit.start(m_install.path(QStringLiteral("bin/VornKep_streamer")), {action, QStringLiteral("-n"), name});
    // A program that does not start or takes longer than 20 seconds gives -1, apart from the exit
    // codes it returns itself.
    if (!kit.waitForFinished(20000))
        return -1;
    return kit.exitCode();
}

QString RelayTree::log() const
{
    QString text;
    const QDir logs(m_install.path(QStringLiteral("logs")));
    // The files are joined in the order of their names.
    for (const QString& file : logs.entryList(QDir::Files, QDir::Name))
        text += QString::fromUtf8(m_install.readFile(QStringLiteral("logs/") + file));
    return text;
}

bool RelayTree::waitForLog(const QString& text, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!log().contains(text)) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QTest::qWait(10);
    }
    return true;
}

bool RelayTree::waitForOutput(const QRegularExpression& pattern, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!pattern.match(m_install.output()).hasMatch()) {
        // A relay that has ended will print nothing more, so the wait stops early. The output is
        // matched once more because the last of it may have come after the loop's check.
        if (clock.elapsed() > timeoutMs || m_install.process().state() == QProcess::NotRunning)
            return pattern.match(m_install.output()).hasMatch();
        QTest::qWait(10);
    }
    return true;
}

bool RelayTree::waitForOutput(const QString& text, int timeoutMs)
{
    // Escaped so that characters such as brackets or dots in the text are matched literally.
    return waitForOutput(QRegularExpression(QRegularExpression::escape(text)), timeoutMs);
}

int RelayTree::count(const QString& text)
{
    return m_install.output().count(text);
}

bool RelayTree::waitForExit(int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (m_install.process().state() != QProcess::NotRunning) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QTest::qWait(10);
    }
    m_install.output();
    return true;
}
