/*
 * Passes bytes between a device and signals: reads leave at once or gathered behind a timer, and
 * writes go straight to the socket. Initialization comes first, as it wires the socket and creates
 * the timer. Both closing paths flush gathered bytes before finishing, which happens once.
 */
#include "vornsocketworker.h"

#include <QTimer>

VORNSocketWorker::VORNSocketWorker(QIODevice* socket, int coalesceMs)
    : m_socket(socket), m_coalesceMs(qMax(coalesceMs, 0))
{
}

VORNSocketWorker::~VORNSocketWorker() = default;

void VORNSocketWorker::initialize()
{
    if (!m_socket) {
        finish();
        return;
    }
    wireSocket();
    if (m_coalesceMs > 0) {
        m_timer = new QTimer(this);
        m_timer->setSingleShot(true);
        connect(m_timer, &QTimer::timeout, this, &VORNSocketWorker::flushReadBuffer);
    }
    startSocket();
    // Bytes that arrived before the wiring may raise no further read signal, so they are fetched
    // here.
    if (m_socket && m_socket->bytesAvailable() > 0)
        readSocket();
}

void VORNSocketWorker::readSocket()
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
    // Each read restarts the timer, so with 20 ms, reads at 0 and 15 go out together at 35.
    m_timer->start(m_coalesceMs);
}

void VORNSocketWorker::flushReadBuffer()
{
    if (m_buffer.isEmpty())
        return;
    const QByteArray bytes = m_buffer;
    // Cleared before the signal, so a slot that calls back in cannot send the same bytes twice.
    m_buffer.clear();
    emit dataReady(bytes);
}

void VORNSocketWorker::writeData(const QByteArray& data)
{
    // Written out at once: a stop right after the answer would otherwise
    // delete the socket with the answer still in its buffer.
    if (m_socket && socketConnected()) {
        m_socket->write(data);
        flushSocket();
    }
}

void VORNSocketWorker::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    if (m_socket)
        m_socket->deleteLater();
    m_socket = nullptr;
    emit finished();
}

void VORNSocketWorker::closeSocket()
{
    flushReadBuffer();
    if (m_socket)
        abortSocket();
    finish();
}

void VORNSocketWorker::socketDisconnected()
{
    flushReadBuffer();
    emit disconnected();
    finish();
}
