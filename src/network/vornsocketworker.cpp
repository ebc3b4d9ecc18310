#include "vornsocketworker.h"

#include <QTimer>

#include "vorndirectwriter.h"
#include "vornframing.h"
#include "vornhalfclosedlink.h"

namespace {

// How long answers to a peer that ended its stream may take to drain.
constexpr int kHalfClosedLingerMs = 5000;
// What a socket reads ahead of the worker: an unbounded one would take all
// a peer sends while the worker is paused.
constexpr qint64 kReadBufferBytes = 256 * 1024;

} // namespace

VORNSocketWorker::VORNSocketWorker(QIODevice* socket, int coalesceMs)
    : m_socket(socket), m_direct(std::make_shared<VornDirectWriter>()), m_coalesceMs(qMax(coalesceMs, 0))
{
}

// The copy first: the socket, deleted after this, then really ends the link.
VORNSocketWorker::~VORNSocketWorker()
{
    m_direct->close();
}

void VORNSocketWorker::initialize()
{
    if (!m_socket) {
        finish();
        return;
    }
    wireSocket();
    limitReadBuffer(kReadBufferBytes);
    m_halfClosed = new VORNHalfClosedLink(this);
    if (m_coalesceMs > 0) {
        m_timer = new QTimer(this);
        m_timer->setSingleShot(true);
        connect(m_timer, &QTimer::timeout, this, &VORNSocketWorker::flushReadBuffer);
    }
    startSocket();
    if (m_socket) {
        connect(m_socket.data(), &QIODevice::bytesWritten, this, &VORNSocketWorker::socketWrote, Qt::DirectConnection);
        m_direct->open(heldDescriptor());
    }
    if (m_socket && m_socket->bytesAvailable() > 0)
        readSocket();
}

void VORNSocketWorker::readSocket()
{
    if (!m_socket || m_readPaused)
        return;
    // Exactly what is there: readAll of a socket grows its array in chunks
    // of 16 KiB and copies it at each step.
    const QByteArray bytes = m_socket->read(m_socket->bytesAvailable());
    if (bytes.isEmpty())
        return;
    // A peer that sent something may want answers after its end: the
    // descriptor is taken while the socket still has it.
    if (m_halfClosed)
        m_halfClosed->hold(heldDescriptor());
    if (!m_timer) {
        emit dataReady(bytes);
        return;
    }
    m_buffer += bytes;
    // A peer that never pauses would otherwise fill one message forever.
    if (quint32(m_buffer.size()) >= VornFraming::kMaxRawLine) {
        m_timer->stop();
        flushReadBuffer();
        return;
    }
    m_timer->start(m_coalesceMs);
}

void VORNSocketWorker::pauseReading()
{
    m_readPaused = true;
}

// The socket says nothing of bytes it read ahead before the pause.
void VORNSocketWorker::resumeReading()
{
    m_readPaused = false;
    if (m_socket && m_socket->bytesAvailable() > 0)
        readSocket();
}

void VORNSocketWorker::flushReadBuffer()
{
    if (m_buffer.isEmpty())
        return;
    const QByteArray bytes = m_buffer;
    m_buffer.clear();
    emit dataReady(bytes);
}

void VORNSocketWorker::writeData(const QByteArray& data)
{
    emit wrote();
    m_direct->writeHandedOver(data.size(), [this, &data] {
        // Written out at once: a stop right after the answer would
        // otherwise delete the socket with the answer still in its buffer.
        if (m_socket && socketConnected()) {
            m_socket->write(data);
            flushSocket();
            return m_socket ? m_socket->bytesToWrite() : qint64(0);
        }
        if (m_peerClosed)
            m_halfClosed->write(data);
        return qint64(0);
    });
}

void VORNSocketWorker::socketWrote()
{
    m_direct->socketHolds(m_socket ? m_socket->bytesToWrite() : 0);
}

// A socket that found its peer gone may have closed its descriptor, whose
// number the system then gives to the next file or socket: copies are
// taken only while the socket is connected.
qintptr VORNSocketWorker::heldDescriptor() const
{
    return socketConnected() ? plainDescriptor() : -1;
}

void VORNSocketWorker::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_direct->close();
    if (m_halfClosed)
        m_halfClosed->close();
    // Deleted in this thread once the current call of the socket has
    // returned (abort() reports the end from inside itself).
    if (m_socket)
        m_socket->deleteLater();
    m_socket = nullptr;
    emit finished();
}

void VORNSocketWorker::closeSocket()
{
    flushReadBuffer();
    m_direct->close();
    if (m_peerClosed && !m_finished) {
        m_halfClosed->closeWhenWritten(kHalfClosedLingerMs, [this] { finish(); });
        return;
    }
    // The own descriptor first: the abort then really ends the link, and
    // the end it reports is no peer's.
    if (m_halfClosed)
        m_halfClosed->close();
    if (m_socket)
        abortSocket();
    finish();
}

void VORNSocketWorker::socketDisconnected()
{
    flushReadBuffer();
    m_direct->close();
    if (m_halfClosed && m_halfClosed->holds() && !m_finished) {
        m_peerClosed = true;
        emit peerClosed();
        return;
    }
    emit disconnected();
    finish();
}
