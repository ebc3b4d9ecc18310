#ifndef HOSTILEDIRECTORY_H
#define HOSTILEDIRECTORY_H

#include <QString>
#include <QThread>

#include <atomic>

// A directory server that does not answer, on a port of its own, in a
// thread of its own so that it goes on while a script's call blocks the
// test's thread. It accepts every connection and then, by its manner, says
// nothing, drips a message that never ends, or answers binds and StartTLS
// with success and nothing else (a search, a TLS handshake) ever.
class HostileDirectory
{
public:
    enum class Manner { Silent, Dripping, AnswersBinds };

    HostileDirectory();
    ~HostileDirectory();

    // On 127.0.0.1; binds and keeps the port, 0 picks a free one. After
    // bindClosed, the port it holds, which refused connections until then.
    bool listen(quint16 port = 0);
    // A free port held closed: connections to it are refused.
    bool bindClosed();
    quint16 port() const { return m_port; }
    QString uri() const { return QStringLiteral("ldap://127.0.0.1:%1").arg(m_port); }
    void setManner(Manner manner) { m_manner = manner; }

    // The connections that reached it so far: every one made before the
    // call has been accepted by then.
    int connections();

private:
    class Server;

    QThread m_thread;
    Server* m_server;
    quint16 m_port = 0;
    int m_closed = -1;
    std::atomic<Manner> m_manner{Manner::Silent};
};

#endif
