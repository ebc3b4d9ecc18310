#ifndef RAWHTTPCLIENT_H
#define RAWHTTPCLIENT_H

#include <QByteArray>
#include <QHostAddress>
#include <QSslSocket>

// A client that writes exact bytes and cuts what comes back into answers
// by their Content-Length. It runs in the test's own event loop, so the
// server in the same process makes progress while it waits.
class RawHttpClient
{
public:
    // `from`, when given, is the address the client connects from: one of
    // the loopback range stands for a peer of its own.
    explicit RawHttpClient(quint16 port, bool tls = false, const QHostAddress& from = QHostAddress());

    bool isConnected() const { return m_connected; }
    void send(const QByteArray& bytes);
    // The next complete answer; empty when none came in time.
    QByteArray nextAnswer(int timeoutMs = 5000);
    bool waitClosed(int timeoutMs = 5000);
    QByteArray pending() const { return m_buffer; }
    QSslSocket& socket() { return m_socket; }

    // Generated-Time varies per answer; dates per second.
    static QByteArray normalized(QByteArray answer);

private:
    int completeLength() const;

    QSslSocket m_socket;
    QByteArray m_buffer;
    bool m_connected = false;
};

#endif
