#include "qtservicesysprivate.h"

#include <QCoreApplication>
#include <QNetworkProxy>
#include <QTcpSocket>

#include "qtservicebase.h"
#include "qtservicecontrolcommand.h"

namespace {

// The service is going once it has done this: its answer is waited for.
constexpr int kAnswerWriteMs = 3000;
// Answers stay short; a connection holding this many unread is not read by
// its peer.
constexpr qint64 kMaxUnreadAnswers = 65536;
constexpr qint64 kReadBufferBytes = 16384;
// A control client sends a line and goes: more connections at once are a
// peer holding the service's descriptors, and the oldest make room.
constexpr int kMaxConnections = 16;

} // namespace

QtServiceSysPrivate::QtServiceSysPrivate(int serviceFlags)
    : serviceFlags(serviceFlags)
{
    setProxy(QNetworkProxy::NoProxy);
}

void QtServiceSysPrivate::incomingConnection(qintptr descriptor)
{
    auto* socket = new QTcpSocket(this);
    socket->setProxy(QNetworkProxy::NoProxy);
    if (!socket->setSocketDescriptor(descriptor, QAbstractSocket::ConnectedState, QIODevice::ReadWrite)) {
        delete socket;
        return;
    }
    socket->setReadBufferSize(kReadBufferBytes);
    connect(socket, &QTcpSocket::readyRead, this, &QtServiceSysPrivate::slotReady, Qt::QueuedConnection);
    connect(socket, &QTcpSocket::disconnected, this, &QtServiceSysPrivate::slotClosed, Qt::QueuedConnection);
    if (m_connections.size() >= kMaxConnections)
        drop(m_connections.first());
    m_connections.append(socket);
}

// Its disconnected() comes later and deletes it.
void QtServiceSysPrivate::drop(QTcpSocket* socket)
{
    m_connections.removeAll(socket);
    m_buffers.remove(socket);
    socket->abort();
}

// Answers go out as the peer reads them: the service's thread never waits
// for a peer, except for the answer to "terminate".
void QtServiceSysPrivate::slotReady()
{
    auto* socket = qobject_cast<QTcpSocket*>(sender());
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    QtServiceControlReader& reader = m_buffers[socket];
    reader.append(socket->readAll());
    QByteArray line;
    for (;;) {
        const QtServiceControlReader::Take taken = reader.takeLine(&line);
        if (taken == QtServiceControlReader::Take::None)
            return;
        const QtServiceControlCommand command = taken == QtServiceControlReader::Take::Line
            ? QtServiceControlCommand::fromLine(line)
            : QtServiceControlCommand();
        const bool accepted = command.isAcceptedWith(serviceFlags);
        socket->write(QtServiceControlCommand::answer(accepted));
        socket->flush();
        if (socket->bytesToWrite() > kMaxUnreadAnswers) {
            drop(socket);
            return;
        }
        if (!accepted)
            continue;
        // The service is going: what else came in is not answered.
        if (command.kind() == QtServiceControlCommand::Terminate) {
            socket->waitForBytesWritten(kAnswerWriteMs);
            carryOut(command);
            return;
        }
        carryOut(command);
    }
}

void QtServiceSysPrivate::carryOut(const QtServiceControlCommand& command)
{
    QtServiceBase* service = QtServiceBase::instance();
    switch (command.kind()) {
    case QtServiceControlCommand::Terminate:
        if (service)
            service->stop();
        QCoreApplication::quit();
        break;
    case QtServiceControlCommand::Pause:
        if (service)
            service->pause();
        break;
    case QtServiceControlCommand::Resume:
        if (service)
            service->resume();
        break;
    case QtServiceControlCommand::Number:
        if (service)
            service->processCommand(command.code());
        break;
    case QtServiceControlCommand::Alive:
    case QtServiceControlCommand::Unknown:
        break;
    }
}

void QtServiceSysPrivate::slotClosed()
{
    auto* socket = qobject_cast<QTcpSocket*>(sender());
    if (!socket)
        return;
    m_connections.removeAll(socket);
    m_buffers.remove(socket);
    socket->deleteLater();
}
