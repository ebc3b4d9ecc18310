/*
 * Sends bytes over one socket and gathers the replies in m_buffer, from which nextAnswer cuts one
 * answer at a time. Bytes beyond that answer stay for the next call, so pipelined answers come out
 * in order.
 */
#include "rawhttpclient.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QRegularExpression>

RawHttpClient::RawHttpClient(quint16 port, bool tls, const QHostAddress& from)
{
    // The source address must be bound before connecting; a null one leaves the choice to the
    // system.
    if (!from.isNull())
        m_socket.bind(from);
    if (tls) {
        m_socket.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
        // The server shares this thread: a blocking wait would stall its side.
        QDeadlineTimer deadline(5000);
        // A failed handshake drops the socket to UnconnectedState, which ends the wait before the
        // deadline.
        while (!m_socket.isEncrypted() && m_socket.state() != QAbstractSocket::UnconnectedState && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        m_connected = m_socket.isEncrypted();
    } else {
        m_socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        // Blocking works here: the system completes a plain TCP connect before the server accepts
        // it.
        m_connected = m_socket.waitForConnected(5000);
    }
}

void RawHttpClient::send(const QByteArray& bytes)
{
    m_socket.write(bytes);
    m_socket.flush();
}

int RawHttpClient::completeLength() const
{
    const int headEnd = m_buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return -1;
    static const QRegularExpression length(QStringLiteral("\r\ncontent-length: *(\\d+)"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = length.match(QString::fromLatin1(m_buffer.left(headEnd + 2)));
    // With the blank line found at 40 and a Content-Length of 5, the answer is 40 + 4 + 5 = 49
    // bytes. Without the header the body counts as empty.
    const int total = headEnd + 4 + (match.hasMatch() ? match.captured(1).toInt() : 0);
    return m_buffer.size() >= total ? total : -1;
}

QByteArray RawHttpClient::nextAnswer(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (completeLength() < 0 && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        m_buffer += m_socket.readAll();
        // Checked after the read, so an answer that arrived whole just before the close is still
        // returned.
        if (completeLength() < 0 && m_socket.state() != QAbstractSocket::ConnectedState)
            break;
    }
    const int total = completeLength();
    // A partial answer stays in the buffer, where pending() shows it.
    if (total < 0)
        return QByteArray();
    const QByteArray answer = m_buffer.left(total);
    m_buffer.remove(0, total);
    return answer;
}

bool RawHttpClient::waitClosed(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (m_socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        m_buffer += m_socket.readAll();
    }
    // Picks up bytes that came with the close, or before it if the loop never ran.
    m_buffer += m_socket.readAll();
    return m_socket.state() != QAbstractSocket::ConnectedState;
}

QByteArray RawHttpClient::normalized(QByteArray answer)
{
    QString text = QString::fromUtf8(answer);
    // Fixed words replace the varying parts, so answers that differ only there compare equal.
    text.replace(QRegularExpression(QStringLiteral("Generated-Time: [^\r]+ sec")), QStringLiteral("Generated-Time: T sec"));
    text.replace(QRegularExpression(QStringLiteral("\\w{3}, \\d{2} \\w{3} \\d{4} \\d{2}:\\d{2}:\\d{2}")), QStringLiteral("DATE"));
    return text.toUtf8();
}
