#ifndef PAGEPEER_H
#define PAGEPEER_H

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QTcpServer>

class QTcpSocket;

// A web server on a loopback port of its own that answers every request
// with one page and closes. With a realm it asks for a Basic login first:
// a request without credentials gets 401. It keeps what each request
// carried as its Authorization header (empty for none).
class PagePeer : public QTcpServer
{
    Q_OBJECT
public:
    explicit PagePeer(const QByteArray& page, const QByteArray& realm = QByteArray());

    bool start() { return listen(QHostAddress::LocalHost, 0); }
    QList<QByteArray> authorizations() const { return m_authorizations; }

private:
    void answer(QTcpSocket* socket, const QByteArray& head);

    QByteArray m_page;
    QByteArray m_realm;
    QList<QByteArray> m_authorizations;
    // What each open connection sent so far.
    QHash<QTcpSocket*, QByteArray> m_heads;
};

#endif
