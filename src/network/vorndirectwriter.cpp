/*
 * Sends bytes straight to a duplicated socket descriptor when nothing waits ahead of them, and
 * otherwise returns them for the caller to hand over. The backlog is m_handedOver, raised in send
 * and lowered in writeHandedOver, plus m_socketBytes, the last figure given for the worker's
 * socket. Passing the bound sets m_dropped, which nothing resets, so each later send is refused.
 */
#include "vorndirectwriter.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

VornDirectWriter::~VornDirectWriter()
{
    closeLocked();
}

void VornDirectWriter::open(qintptr descriptor)
{
    if (descriptor < 0)
        return;
    QMutexLocker locker(&m_lock);
    // A second open keeps the first copy. If the duplication fails, the member stays negative and
    // sends are handed over.
    if (m_descriptor < 0)
        m_descriptor = ::fcntl(int(descriptor), F_DUPFD_CLOEXEC, 0);
}

void VornDirectWriter::close()
{
    QMutexLocker locker(&m_lock);
    closeLocked();
}

void VornDirectWriter::closeLocked()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    m_descriptor = -1;
}

// After an error the worker's socket finds and reports it.
VornDirectWriter::Sending VornDirectWriter::send(const QByteArray& bytes)
{
    QMutexLocker locker(&m_lock);
    Sending sending;
    if (m_dropped) {
        sending.outcome = Sending::Outcome::Refused;
        return sending;
    }
    const qint64 waiting = m_handedOver + m_socketBytes.load(std::memory_order_acquire);
    // With 100 MiB waiting, a 28 MiB message still fits, while one of 29 MiB drops the peer.
    if (waiting > 0 && waiting + bytes.size() > kMaxWaitingBytes) {
        m_dropped = true;
        closeLocked();
        sending.outcome = Sending::Outcome::Dropped;
        sending.waiting = waiting;
        return sending;
    }
    const bool direct = m_descriptor >= 0 && waiting == 0;
    const qint64 sent = direct ? sendAtOnce(m_descriptor, bytes) : 0;
    // errno is still the one sendAtOnce left. A full kernel buffer keeps the copy open for later
    // sends.
    if (direct && sent < bytes.size() && errno != EAGAIN && errno != EWOULDBLOCK)
        closeLocked();
    if (sent > 0)
        m_lastSendMs.store(nowMs(), std::memory_order_relaxed);
    if (sent == bytes.size())
        return sending;
    sending.outcome = Sending::Outcome::HandedOver;
    // Of 1000 bytes with 600 taken, the last 400 are handed over.
    sending.rest = sent == 0 ? bytes : bytes.mid(int(sent));
    m_handedOver += sending.rest.size();
    return sending;
}

void VornDirectWriter::writeHandedOver(qint64 bytes, const std::function<qint64()>& writeOut)
{
    QMutexLocker locker(&m_lock);
    // Both counts change under the lock, so send can't find these bytes missing from the backlog
    // in mid-move.
    m_handedOver -= bytes;
    if (!m_dropped)
        m_socketBytes.store(writeOut(), std::memory_order_release);
}

void VornDirectWriter::socketHolds(qint64 bytes)
{
    m_socketBytes.store(bytes, std::memory_order_release);
}

// Non-blocking; MSG_NOSIGNAL: a peer gone answers with an error, not with
// SIGPIPE.
qint64 VornDirectWriter::sendAtOnce(qintptr descriptor, const QByteArray& bytes)
{
    qint64 sent = 0;
    while (descriptor >= 0 && sent < bytes.size()) {
        const ssize_t step = ::send(int(descriptor), bytes.constData() + sent, size_t(bytes.size() - sent),
                                    MSG_NOSIGNAL | MSG_DONTWAIT);
        if (step > 0)
            sent += step;
        else if (step < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    return sent;
}

qint64 VornDirectWriter::nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
