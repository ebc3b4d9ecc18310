/*
 * Serves one fixed page over HTTP, optionally behind a Basic authentication challenge. Bytes from
 * each connection gather in m_heads until the blank line that ends a request head, then answer()
 * replies and closes. The Authorization value of each page request is recorded, which lets a test
 * see what the browser sent.
 */
#include "pagepeer.h"

#include <QTcpSocket>

namespace {

// The name has to be passed in lower case, as only the line's side is lowered. Trimming also
// removes the carriage return left by splitting at line feeds.
QByteArray headerValue(const QByteArray& head, const QByteArray& name)
{
    for (const QByteArray& line : head.split('\n')) {
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name)
            return line.mid(colon + 1).trimmed();
    }
    return QByteArray();
}

QByteArray response(const QByteArray& status, const QByteArray& extraHeaders, const QByteArray& body)
{
    return "HTTP/1.1 " + status + "\r\nContent-Type: text/html; charset=UTF-8\r\nConnection: close\r\n" + extraHeaders
           + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

} // namespace

PagePeer::PagePeer(const QByteArray& page, const QByteArray& realm)
    : m_page(page)
    , m_realm(realm)
{
    connect(this, &QTcpServer::newConnection, this, [this] {
        // One newConnection signal may stand for several waiting sockets, so the queue is emptied.
        while (QTcpSocket* socket = nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QObject::destroyed, this, [this, socket] { m_heads.remove(socket); });
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                // A head may arrive in pieces, so each read is appended and the search starts over
                // on the whole.
                QByteArray& head = m_heads[socket];
                head += socket->readAll();
                const int end = head.indexOf("\r\n\r\n");
                if (end >= 0)
                    answer(socket, head.left(end));
            });
        }
    });
}

void PagePeer::answer(QTcpSocket* socket, const QByteArray& head)
{
    // For "GET /a HTTP/1.1" this is "/a"; value() gives an empty target if the line has no second
    // word.
    const QByteArray target = head.left(head.indexOf('\r')).split(' ').value(1);
    if (target == "/favicon.ico") {
        socket->write(response("404 Not Found", QByteArray(), QByteArray()));
    } else {
        const QByteArray authorization = headerValue(head, "authorization");
        // Recorded before the challenge is decided: a browser that is challenged and retries
        // leaves an empty entry, then its credentials. Icon requests are not recorded.
        m_authorizations << authorization;
        if (!m_realm.isEmpty() && authorization.isEmpty())
            socket->write(response("401 Unauthorized", "WWW-Authenticate: Basic realm=\"" + m_realm + "\"\r\n",
                                   "<html><head><title>401</title></head><body>401</body></html>"));
        else
            socket->write(response("200 OK", QByteArray(), m_page));
    }
    // Pending bytes are still sent before the socket closes; disconnected then deletes it, which
    // removes its entry from m_heads.
    socket->disconnectFromHost();
}
