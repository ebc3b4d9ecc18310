/*
 * Turns a socket error into what the connection does about it and what the log says. The error is
 * looked up in a constant table, and the row found carries the action, text and level that the
 * caller goes on with; its text then feeds the log line. No state is kept between calls, and
 * nothing here writes to the log itself.
 */
#include "vornhttpsocketerrors.h"

#include "vornlog.h"

namespace {
using Error = QAbstractSocket::SocketError;
using Action = VornHttpSocketErrors::Action;

const VornHttpSocketErrors::Entry s_entries[] = {
    {QAbstractSocket::RemoteHostClosedError, Action::Closed, nullptr, -1},
    {QAbstractSocket::SocketTimeoutError, Action::Ignored, nullptr, -1},
    {QAbstractSocket::SslHandshakeFailedError, Action::Aborted, nullptr, -1},
    {QAbstractSocket::ConnectionRefusedError, Action::Logged, "соединение было разорвано клиентом", 1},
    {QAbstractSocket::SocketAccessError, Action::Logged,
     "операция с сокетом не удалось, потому что приложение не получило необходимых прав", -1},
    {QAbstractSocket::SocketResourceError, Action::Logged, "не смог выделить сокет для соединения", -1},
    {QAbstractSocket::NetworkError, Action::Logged, "ошибка сети (проверьте сетевой кабель)", -1},
};
// Any other error is logged with the socket's own text.
const VornHttpSocketErrors::Entry s_other = {QAbstractSocket::UnknownSocketError, Action::Logged, nullptr, -1};
}  // namespace

// The reference points to constant data of static storage, so it stays valid after the call, for
// an error without a row too.
const VornHttpSocketErrors::Entry& VornHttpSocketErrors::of(QAbstractSocket::SocketError error)
{
    for (const Entry& entry : s_entries) {
        if (entry.error == error)
            return entry;
    }
    return s_other;
}

QString VornHttpSocketErrors::logLine(const Entry& entry, const QAbstractSocket& socket, const QString& peer,
                                      int peerPort)
{
    // A row without a text falls back to the socket's own wording, so the socket must still hold
    // the error being logged.
    const QString message = entry.text ? QString::fromUtf8(entry.text)
                                       : QStringLiteral("ошибка соединения '%1'").arg(socket.errorString());
    const QString descriptor = QString::number(socket.socketDescriptor());
    // A threshold of 6 gives descriptor, message, peer and port; 4 and 5 drop the port; 3 and
    // below drop the descriptor too.
    if (logThreshold() > 5)
        return QStringLiteral("%1: %2 %3:%4").arg(descriptor, message, peer).arg(peerPort);
    if (logThreshold() >= 4)
        return QStringLiteral("%1: %2 %3").arg(descriptor, message, peer);
    return QStringLiteral("%1 %2").arg(message, peer);
}

QString VornHttpSocketErrors::protocolMismatch(bool toTls)
{
    const QString plain = QStringLiteral("http://");
    const QString tls = QStringLiteral("https://");
    return QStringLiteral("попытка обмена по %1, попробуйте перейти на %2").arg(toTls ? plain : tls, toTls ? tls : plain);
}
