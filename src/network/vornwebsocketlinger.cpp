/*
 * Half-closes the descriptor and drains it without blocking. End of stream, a read error or the
 * timer, whichever comes first, runs finish, which closes the descriptor and schedules the
 * object's deletion.
 */
#include "vornwebsocketlinger.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

VORNWebSocketLinger::VORNWebSocketLinger(int descriptor, QObject* parent)
    : QObject(parent)
    , m_descriptor(descriptor)
    , m_notifier(new QSocketNotifier(descriptor, QSocketNotifier::Read, this))
{
    ::fcntl(m_descriptor, F_SETFL, ::fcntl(m_descriptor, F_GETFL) | O_NONBLOCK);
    ::shutdown(m_descriptor, SHUT_WR);
    connect(m_notifier, &QSocketNotifier::activated, this, &VORNWebSocketLinger::readAway);
    QTimer::singleShot(kLingerMs, this, &VORNWebSocketLinger::finish);
}

VORNWebSocketLinger::~VORNWebSocketLinger()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

void VORNWebSocketLinger::readAway()
{
    char sink[65536];
    for (;;) {
        const ssize_t got = ::recv(m_descriptor, sink, sizeof sink, 0);
        if (got > 0)
            continue;
        // No end yet: the notifier stays enabled and calls again when more arrives.
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return;
        finish();
        return;
    }
}

void VORNWebSocketLinger::finish()
{
    // The timer can still fire between finish and the deferred deletion; the -1 stops a second
    // close.
    if (m_descriptor < 0)
        return;
    m_notifier->setEnabled(false);
    ::close(m_descriptor);
    m_descriptor = -1;
    deleteLater();
}
