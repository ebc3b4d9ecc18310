/*
 * Runs its teardown at most once per object, and emits the finishing signal even when the socket
 * was already gone.
 */
#include "vornsocketshutdownhelper.h"

#include <QCoreApplication>
#include <QThread>

VORNSocketShutdownHelper::VORNSocketShutdownHelper(QObject* socket, QObject* worker, QObject* parent)
    : QObject(parent), m_socket(socket), m_worker(worker)
{
}

void VORNSocketShutdownHelper::shutdown()
{
    if (m_done)
        return;
    m_done = true;
    if (QObject* socket = m_socket.data()) {
        socket->disconnect();
        // Qt refuses to move an object that has a parent to another thread, so the parent is
        // cleared first.
        socket->setParent(nullptr);
        QCoreApplication* app = QCoreApplication::instance();
        if (app && socket->thread() != app->thread())
            socket->moveToThread(app->thread());
        QMetaObject::invokeMethod(socket, "deleteLater", Qt::QueuedConnection);
    }
    m_socket = nullptr;
    m_worker = nullptr;
    emit shutdownFinished();
}
