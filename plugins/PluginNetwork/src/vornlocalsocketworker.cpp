/*
 * Handles the socket side of a client: initialize() hooks up the socket once the thread runs, and
 * readSocket() passes bytes on at once or gathers them under a timer. A close, a disconnection or
 * a missing socket goes through finish(), which releases the socket and emits finished() once.
 */
#include "vornlocalsocketworker.h"

#include <QTimer>

VORNLocalSocketWorker::VORNLocalSocketWorker(QLocalSocket* socket, int coalesceMs)
    : m_socket(socket), m_coalesceMs(qMax(coalesceMs, 0))
{
}

VORNLocalSocketWorker::~VORNLocalSocketWorker() = default;

void VORNLocalSocketWorker::initialize()
{
    if (!m_socket) {
        finish();
        return;
    }
    connect(m_socket, &QLocalSocket::readyRead, this, &VORNLocalSocketWorker::readSocket, Qt::DirectConnection);
    connect(m_socket, &QLocalSocket::disconnected, this, &VORNLocalSocketWorker::socketDisconnected,
            Qt::DirectConnection);
    connect(m_socket, &QLocalSocket::errorOccurred, this,
            &VORNLocalSocketWorker::socketError, Qt::DirectConnection);
    if (m_coalesceMs > 0) {
        m_timer = new QTimer(this);
        m_timer->setSingleShot(true);
        connect(m_timer, &QTimer::timeout, this, &VORNLocalSocketWorker::flushReadBuffer);
    }
    // Bytes that came before the connects above raised no signal here, so they are fetched now.
    if (m_socket->bytesAvailable() > 0)
        readSocket();
}

void VORNLocalSocketWorker::readSocket()
{
    if (!m_socket)
        return;
    const QByteArray bytes = m_socket->readAll();
    if (bytes.isEmpty())
        return;
    if (!m_timer) {
        emit dataReady(bytes);
        return;
    }
    m_buffer += bytes;
    // Restarts a running timer: at 5 ms, pieces arriving at 0, 3 and 6 ms go out together at 11
    // ms.
    m_timer->start(m_coalesceMs);
}

void VORNLocalSocketWorker::flushReadBuffer()
{
    if (m_buffer.isEmpty())
        return;
    const QByteArray bytes = m_buffer;
    m_buffer.clear();
    emit dataReady(bytes);
}

void VORNLocalSocketWorker::writeData(const QByteArray& data)
{
    // Written out at once: a stop right after the answer would otherwise
    // delete the socket with the answer still in its buffer.
    if (m_socket && m_socket->state() == QLocalSocket::ConnectedState) {
        m_socket->write(data);
        m_socket->flush();
    }
}

void VORNLocalSocketWorker::socketError(QLocalSocket::LocalSocketError error)
{
    emit this->error(int(error), m_socket ? m_socket->errorString() : QString());
}

void VORNLocalSocketWorker::finish()
{
    // abort() in closeSocket() can raise disconnected() and finish here first, so the second call
    // must do nothing.
    if (m_finished)
        return;
    m_finished = true;
    if (m_socket)
        m_socket->deleteLater();
    m_socket = nullptr;
    emit finished();
}

void VORNLocalSocketWorker::closeSocket()
{
    flushReadBuffer();
    if (m_socket)
        m_socket->abort();
    finish();
}

void VORNLocalSocketWorker::socketDisconnected()
{
    // The gathered bytes go out before the news of the end.
    flushReadBuffer();
    emit disconnected();
    finish();
}
