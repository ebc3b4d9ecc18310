/*
 * Runs a TCP or TLS server in a thread of its own and lets the test drive it from outside. The
 * server object lives in that thread, and the public methods reach it only by invoking functions
 * there. Questions block until the answer is back, while sends are queued and return at once. A
 * client is known by its index in the order of acceptance, which is the same in all the server's
 * lists.
 */
#include "loopbackpeer.h"

#include <QFile>
#include <QTimer>

namespace {

// A file that can't be opened gives no bytes, hence a null key or certificate, which start then
// turns into false when TLS was asked for.
QByteArray fileBytes(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The listening side, living in the peer's thread.
class LoopbackPeer::Server : public QTcpServer
{
public:
    QSslKey key;
    QSslCertificate certificate;
    QByteArray greeting;
    VornFraming* echo = nullptr;
    // Entries are not removed when a client disconnects, so an index keeps its meaning for the
    // life of the peer.
    QList<QPointer<QSslSocket>> clients;
    QList<QByteArray> received;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QSslSocket(this);
        socket->setSocketDescriptor(descriptor);
        // The index is the size before the three lists grow together; readFrom relies on all of
        // them having an entry for it.
        const int index = clients.size();
        clients << socket;
        received << QByteArray();
        m_pending << QByteArray();
        connect(socket, &QSslSocket::readyRead, this, [this, index] { readFrom(index); });
        if (!key.isNull()) {
            socket->setPrivateKey(key);
            socket->setLocalCertificate(certificate);
            socket->setPeerVerifyMode(QSslSocket::VerifyNone);
            socket->startServerEncryption();
        }
        // With TLS the handshake has only begun here; QSslSocket holds the greeting back until the
        // connection is encrypted.
        if (!greeting.isEmpty())
            socket->write(greeting);
    }

private:
    void readFrom(int index)
    {
        QSslSocket* socket = clients.value(index);
        if (!socket)
            return;
        const QByteArray bytes = socket->readAll();
        received[index] += bytes;
        if (!echo)
            return;
        QByteArray& pending = m_pending[index];
        pending += bytes;
        qint64 length = 0;
        // A read may end inside a frame or bring several. With two frames of 12 bytes in 30 bytes,
        // both are answered and 6 bytes wait for the next read. A length of 0 would remove nothing
        // and loop for ever, so it ends the loop.
        while (VornFraming::peekLength(pending, &length) && length > 0 && pending.size() >= length) {
            const VornFraming::Decoded decoded = echo->decode(pending.left(int(length)), VornFraming::DecryptFailure::Drop);
            pending.remove(0, int(length));
            // A frame that does not decode to a message is taken out of the buffer but gets no
            // answer.
            if (decoded.outcome == VornFraming::Decoded::Message)
                socket->write(echo->encode(decoded.value));
        }
    }

    QList<QByteArray> m_pending;
};

LoopbackPeer::LoopbackPeer()
    : m_server(new Server)
{
    m_server->moveToThread(&m_thread);
    // The server has to be deleted in its own thread; Qt still carries out deleteLater for objects
    // of a thread that has just finished.
    QObject::connect(&m_thread, &QThread::finished, m_server, &QObject::deleteLater);
    m_thread.start();
}

LoopbackPeer::~LoopbackPeer()
{
    m_thread.quit();
    // Destroying a QThread that still runs aborts the program, so the destructor waits for the
    // end.
    m_thread.wait();
}

bool LoopbackPeer::start(const QString& keyFile, const QString& certificateFile, const QHostAddress& address,
                         quint16 port)
{
    const QSslKey key = keyFile.isEmpty() ? QSslKey() : QSslKey(fileBytes(keyFile), QSsl::Rsa);
    const QSslCertificate certificate(fileBytes(certificateFile));
    if (!keyFile.isEmpty() && (key.isNull() || certificate.isNull()))
        return false;
    Server* server = m_server;
    const QByteArray hello = greeting;
    VornFraming* framing = echo;
    // The call blocks until the server listens or has failed, so m_port can be read right after
    // it. The framing is passed as a pointer and used in the peer's thread from now on: it has to
    // outlive the peer.
    QMetaObject::invokeMethod(m_server, [server, key, certificate, hello, framing, address, port, this] {
        server->key = key;
        server->certificate = certificate;
        server->greeting = hello;
        server->echo = framing;
        m_port = server->listen(address, port) ? server->serverPort() : 0;
    }, Qt::BlockingQueuedConnection);
    return m_port != 0;
}

int LoopbackPeer::clients() const
{
    int count = 0;
    Server* server = m_server;
    // Counts every client accepted so far, including those that have left. The blocking call would
    // deadlock if made from the peer's own thread.
    QMetaObject::invokeMethod(m_server, [server, &count] { count = server->clients.size(); },
                              Qt::BlockingQueuedConnection);
    return count;
}

QByteArray LoopbackPeer::received(int index) const
{
    QByteArray bytes;
    Server* server = m_server;
    // An index that no client has yet gives empty bytes.
    QMetaObject::invokeMethod(m_server, [server, index, &bytes] { bytes = server->received.value(index); },
                              Qt::BlockingQueuedConnection);
    return bytes;
}

QAbstractSocket::SocketState LoopbackPeer::state(int index) const
{
    QAbstractSocket::SocketState state = QAbstractSocket::UnconnectedState;
    Server* server = m_server;
    QMetaObject::invokeMethod(m_server, [server, index, &state] {
        if (QSslSocket* socket = server->clients.value(index))
            state = socket->state();
    }, Qt::BlockingQueuedConnection);
    return state;
}

void LoopbackPeer::send(const QByteArray& bytes, int index)
{
    Server* server = m_server;
    // Queued, not blocking: the bytes are copied into the call, and they are dropped if the client
    // isn't there when it runs.
    QMetaObject::invokeMethod(m_server, [server, index, bytes] {
        if (QSslSocket* socket = server->clients.value(index)) {
            socket->write(bytes);
            socket->flush();
        }
    });
}

void LoopbackPeer::sendSpaced(const QList<QByteArray>& pieces, int gapMs, int index)
{
    Server* server = m_server;
    QMetaObject::invokeMethod(m_server, [server, pieces, gapMs, index] {
        for (int i = 0; i < pieces.size(); ++i) {
            const QByteArray piece = pieces.at(i);
            // All timers are set at once, each counted from now: with a gap of 50 ms three pieces
            // leave at 0, 50 and 100 ms. The flush hands each piece to the system by itself, so
            // that it doesn't wait to be joined with the next.
            QTimer::singleShot(i * gapMs, server, [server, piece, index] {
                if (QSslSocket* socket = server->clients.value(index)) {
                    socket->write(piece);
                    socket->flush();
                }
            });
        }
    });
}
