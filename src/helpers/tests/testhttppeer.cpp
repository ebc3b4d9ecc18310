/*
 * Answers HTTP requests from tests over plain or TLS sockets and can make the certificate for the
 * latter. Each accepted socket feeds readFrom(), which collects bytes until a request is complete,
 * records it, and writes back what the handler returns. Unfinished input is kept on the socket
 * itself, so connections do not mix. useTls() affects only connections accepted after it, and the
 * scheme url() gives.
 */
#include "testhttppeer.h"

#include <QFile>
#include <QProcess>
#include <QSslSocket>

// The first match wins, whatever its case; trimming also drops the '\r' left by the split. A
// missing header and an empty one both give an empty result, which hasHeader() tells apart.
QByteArray TestHttpPeer::Request::header(const QByteArray& name) const
{
    for (const QByteArray& line : head.split('\n')) {
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return QByteArray();
}

bool TestHttpPeer::Request::hasHeader(const QByteArray& name) const
{
    for (const QByteArray& line : head.split('\n')) {
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

TestHttpPeer::TestHttpPeer(Handler handler)
    : m_handler(std::move(handler))
{
    // No port is given, so the system picks a free one, which url() reads back.
    listen(QHostAddress::LocalHost);
}

void TestHttpPeer::useTls(const QSslKey& key, const QSslCertificate& certificate)
{
    m_key = key;
    m_certificate = certificate;
}

QString TestHttpPeer::url(const QString& path, const QString& host) const
{
    // The path goes in last, so that an escape such as %2F in it is not taken for a place marker.
    return QStringLiteral("%1://%2:%3%4")
        .arg(m_key.isNull() ? QStringLiteral("http") : QStringLiteral("https"), host)
        .arg(serverPort())
        .arg(path);
}

void TestHttpPeer::incomingConnection(qintptr descriptor)
{
    // A QSslSocket serves both cases: it passes plain data until encryption is started.
    auto* socket = new QSslSocket(this);
    socket->setSocketDescriptor(descriptor);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    if (!m_key.isNull()) {
        socket->setPrivateKey(m_key);
        socket->setLocalCertificate(m_certificate);
        socket->startServerEncryption();
    }
}

void TestHttpPeer::readFrom(QTcpSocket* socket)
{
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    // One read may hold several requests or part of one, so the loop runs until no complete
    // request is left.
    for (;;) {
        const int end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            break;
        Request request;
        // For "GET / HTTP/1.1" and a blank line, end is 14: the head keeps 16 bytes with its line
        // end, and the body would start at 18. Without a Content-Length the length is 0.
        request.head = buffer.left(end + 2);
        const int length = request.header("Content-Length").toInt();
        if (buffer.size() < end + 4 + length)
            break;
        request.body = buffer.mid(end + 4, length);
        buffer.remove(0, end + 4 + length);
        requests << request;
        const QByteArray answer = m_handler(request);
        if (!answer.isEmpty())
            socket->write(answer);
    }
    socket->setProperty("buffer", buffer);
}

// Needs the openssl command. If either file cannot be opened, key and certificate stay null, and a
// peer given them speaks plain HTTP.
TestCertificate TestCertificate::make(const QString& dir, const QString& commonName, const QString& altNames)
{
    const QString keyFile = dir + QStringLiteral("/%1.key").arg(commonName);
    const QString certFile = dir + QStringLiteral("/%1.pem").arg(commonName);
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=") + commonName, QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=") + altNames, QStringLiteral("-keyout"), keyFile,
                   QStringLiteral("-out"), certFile});
    openssl.waitForFinished();
    TestCertificate made;
    QFile key(keyFile);
    QFile cert(certFile);
    if (key.open(QIODevice::ReadOnly) && cert.open(QIODevice::ReadOnly)) {
        // The algorithm has to match the EC key requested above.
        made.key = QSslKey(key.readAll(), QSsl::Ec);
        made.certificate = QSslCertificate(cert.readAll());
    }
    return made;
}
