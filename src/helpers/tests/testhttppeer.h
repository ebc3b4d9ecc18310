#ifndef TESTHTTPPEER_H
#define TESTHTTPPEER_H

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>

#include <functional>

class QTcpSocket;

// A small HTTP server on the loopback for the requester's tests: it records
// every request and answers with what the test's handler returns (nothing
// at all for an empty answer, which keeps the client waiting). With a key
// and certificate it speaks TLS.
class TestHttpPeer : public QTcpServer
{
    Q_OBJECT
public:
    struct Request
    {
        QByteArray head;
        QByteArray body;
        QByteArray header(const QByteArray& name) const;
        bool hasHeader(const QByteArray& name) const;
    };

    using Handler = std::function<QByteArray(const Request&)>;

    explicit TestHttpPeer(Handler handler);
    void useTls(const QSslKey& key, const QSslCertificate& certificate);
    QString url(const QString& path, const QString& host = QStringLiteral("127.0.0.1")) const;

    QList<Request> requests;

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void readFrom(QTcpSocket* socket);

    Handler m_handler;
    QSslKey m_key;
    QSslCertificate m_certificate;
};

// A throw-away self-signed certificate made with the openssl command.
struct TestCertificate
{
    QSslKey key;
    QSslCertificate certificate;

    static TestCertificate make(const QString& dir, const QString& commonName, const QString& altNames);
};

#endif
