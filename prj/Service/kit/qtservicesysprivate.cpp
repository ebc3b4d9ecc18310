#include "qtservicesysprivate.h"

#include <QCoreApplication>
#include <QNetworkProxy>
#include <QTcpSocket>

#include "qtservicebase.h"
#include "qtservicecontrolcommand.h"

namespace {

constexpr int kAnswerWriteMs = 3000;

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
    connect(socket, &QTcpSocket::readyRead, this, &QtServiceSysPrivate::slotReady, Qt::QueuedConnection);
    connect(socket, &QTcpSocket::disconnected, this, &QtServiceSysPrivate::slotClosed, Qt::QueuedConnection);
}

void QtServiceSysPrivate::slotReady()
{
    auto* socket = qobject_cast<QTcpSocket*>(sender());
    if (!socket)
        return;
    QtServiceControlReader& reader = m_buffers[socket];
    reader.append(socket->readAll());
    QByteArray line;
    while (reader.takeLine(&line)) {
        const QtServiceControlCommand command = QtServiceControlCommand::fromLine(line);
        const bool accepted = command.isAcceptedWith(serviceFlags);
        socket->write(QtServiceControlCommand::answer(accepted));
        socket->flush();
        socket->waitForBytesWritten(kAnswerWriteMs);
        if (!accepted)
            continue;
        carryOut(command);
        // The service is going: what else came in is not answered.
        if (command.kind() == QtServiceControlCommand::Terminate)
            return;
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
    m_buffers.remove(socket);
    socket->deleteLater();
}
