/*
 * Reaches a running service through a Unix socket whose path is built from the real user's account
 * name and the reduced service name, so both sides must run under the same user and name. Each
 * call opens its own connection.
 */
#include "qtservicecontrolchannel.h"

#include <pwd.h>
#include <unistd.h>

#include "qtservicename.h"
#include "qtunixsocket.h"

namespace {

constexpr int kAnswerWaitMs = 5000;

} // namespace

QString QtServiceControlChannel::socketPath(const QString& serviceName)
{
    const passwd* account = ::getpwuid(::getuid());
    const QString user = account ? QString::fromLocal8Bit(account->pw_name) : QString();
    return QStringLiteral("/var/tmp/") + user + QLatin1Char('.') + QString::fromLatin1(QtServiceName::reduced(serviceName));
}

bool QtServiceControlChannel::sendCommand(const QString& serviceName, const QString& command)
{
    QtUnixSocket socket;
    if (!socket.connectTo(socketPath(serviceName), ::getuid()))
        return false;
    socket.write((command + QStringLiteral("\r\n")).toLatin1());
    socket.flush();
    // Waits up to 5 seconds; without an answer the result is false.
    socket.waitForReadyRead(kAnswerWaitMs);
    QByteArray answer = socket.readAll();
    // An answer followed by a zero byte still equals "true" after the cut.
    const int zero = answer.indexOf('\0');
    if (zero >= 0)
        answer.truncate(zero);
    socket.close();
    return answer == "true";
}

bool QtServiceControlChannel::isListening(const QString& serviceName)
{
    QtUnixSocket socket;
    return socket.connectTo(socketPath(serviceName), ::getuid());
}
