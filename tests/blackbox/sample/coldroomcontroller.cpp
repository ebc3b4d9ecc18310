/*
 * Plays the controller with a line-based TCP server that lives in its own thread. Calls from the
 * test are run there through blocking queued invocations, so the server's plain fields need no
 * lock and a change is in force when the call returns. Such a call made from the server's own
 * thread would deadlock.
 */
#include "coldroomcontroller.h"

#include <QPointer>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

class ColdRoomController::Server : public QTcpServer
{
public:
    bool silent = false;
    int sent = 0;
    quint16 port = 0;

    void dropClients()
    {
        // A socket deletes itself after disconnecting, so entries may already be null.
        for (const QPointer<QTcpSocket>& client : qAsConst(m_clients)) {
            if (client)
                client->abort();
        }
        m_clients.clear();
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
        m_clients << socket;
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    void answer(QTcpSocket* socket)
    {
        // A line that is still incomplete stays in the buffer until more data arrives.
        while (socket->canReadLine()) {
            // When silent, requests are read and dropped, so they are neither counted nor answered
            // later.
            if (socket->readLine().trimmed() != "READ" || silent)
                continue;
            ++sent;
            // Only the last digit of the count is shown: the tenth reading is T=-18.0.
            socket->write(QStringLiteral("T=-18.%1 D=0\n").arg(sent % 10).toLatin1());
        }
    }

    QList<QPointer<QTcpSocket>> m_clients;
};

ColdRoomController::ColdRoomController()
    : m_server(new Server)
{
    m_server->moveToThread(&m_thread);
    // The deletion runs in the thread as it finishes, which is why the destructor quits and waits.
    QObject::connect(&m_thread, &QThread::finished, m_server, &QObject::deleteLater);
    m_thread.start();
}

ColdRoomController::~ColdRoomController()
{
    m_thread.quit();
    m_thread.wait();
}

bool ColdRoomController::start(quint16 port)
{
    Server* server = m_server;
    // The port is stored first because comeBack() listens on it, now and after each goDown().
    QMetaObject::invokeMethod(m_server, [server, port] { server->port = port; }, Qt::BlockingQueuedConnection);
    return comeBack();
}

void ColdRoomController::setSilent(bool silent)
{
    Server* server = m_server;
    QMetaObject::invokeMethod(m_server, [server, silent] { server->silent = silent; }, Qt::BlockingQueuedConnection);
}

void ColdRoomController::goDown()
{
    Server* server = m_server;
    QMetaObject::invokeMethod(m_server, [server] {
        server->close();
        server->dropClients();
    }, Qt::BlockingQueuedConnection);
}

bool ColdRoomController::comeBack()
{
    bool listening = false;
    Server* server = m_server;
    QMetaObject::invokeMethod(m_server, [server, &listening] {
        listening = server->listen(QHostAddress(QHostAddress::LocalHost), server->port);
    }, Qt::BlockingQueuedConnection);
    return listening;
}

int ColdRoomController::readingsSent() const
{
    int sent = 0;
    Server* server = m_server;
    QMetaObject::invokeMethod(m_server, [server, &sent] { sent = server->sent; }, Qt::BlockingQueuedConnection);
    return sent;
}
