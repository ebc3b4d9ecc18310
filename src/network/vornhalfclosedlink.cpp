/*
 * Keeps a duplicate of a socket descriptor and sends through it whatever the peer will still take.
 * write() queues bytes and writePending() sends them at once, with a write notifier resuming it
 * when the socket is full. closeWhenWritten() ends the link when the queue is empty or its timer
 * fires, and both ways lead through close(), which runs the callback.
 */
#include "vornhalfclosedlink.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

VORNHalfClosedLink::VORNHalfClosedLink(QObject* parent)
    : QObject(parent)
{
}

VORNHalfClosedLink::~VORNHalfClosedLink()
{
    // A callback still waiting from closeWhenWritten() runs here too.
    close();
}

void VORNHalfClosedLink::hold(qintptr descriptor)
{
    if (m_descriptor >= 0 || descriptor < 0)
        return;
    // The duplicate stays open when the original is closed, and is not inherited by a program
    // started with exec. On failure fcntl returns -1, so holds() stays false.
    m_descriptor = ::fcntl(int(descriptor), F_DUPFD_CLOEXEC, 0);
}

void VORNHalfClosedLink::write(const QByteArray& data)
{
    if (m_descriptor < 0)
        return;
    m_pending += data;
    writePending();
}

// Non-blocking as the socket is; what the peer does not take yet waits for
// the descriptor to become writable. MSG_NOSIGNAL: a peer gone for good
// answers with an error, not with SIGPIPE.
void VORNHalfClosedLink::writePending()
{
    while (!m_pending.isEmpty() && m_descriptor >= 0) {
        const ssize_t sent = ::send(m_descriptor, m_pending.constData(), size_t(m_pending.size()),
                                    MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            m_pending.remove(0, int(sent));
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!m_writable) {
                m_writable = new QSocketNotifier(m_descriptor, QSocketNotifier::Write, this);
                connect(m_writable, &QSocketNotifier::activated, this, &VORNHalfClosedLink::writePending);
            }
            m_writable->setEnabled(true);
            return;
        }
        // Any other error drops the queue, which ends the loop and lets a waiting close go ahead.
        m_pending.clear();
    }
    if (m_writable)
        m_writable->setEnabled(false);
    if (m_pending.isEmpty() && m_done)
        close();
}

void VORNHalfClosedLink::closeWhenWritten(int lingerMs, std::function<void()> done)
{
    m_done = std::move(done);
    if (m_pending.isEmpty() || m_descriptor < 0) {
        close();
        return;
    }
    m_linger = new QTimer(this);
    m_linger->setSingleShot(true);
    connect(m_linger, &QTimer::timeout, this, &VORNHalfClosedLink::close);
    m_linger->start(lingerMs);
}

void VORNHalfClosedLink::close()
{
    // Possibly called from the notifier's own signal: it goes later.
    if (m_writable) {
        // The notifier is stopped before the descriptor it watches is closed.
        m_writable->setEnabled(false);
        m_writable->deleteLater();
        m_writable = nullptr;
    }
    if (m_linger)
        m_linger->stop();
    m_pending.clear();
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    m_descriptor = -1;
    if (m_done) {
        // The callback is moved out first, so a close() called from inside it does not run it
        // again.
        const std::function<void()> done = std::move(m_done);
        m_done = nullptr;
        done();
    }
}
