#include "vornepolldispatcher.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QtCore/private/qeventdispatcher_unix_p.h>

#include <cerrno>
#include <cstring>
#include <sys/epoll.h>
#include <unistd.h>

namespace {

// Ready sockets taken per look at the set; more wait for the next pass.
constexpr int kReadyPerPass = 256;

// What each QSocketNotifier::Type asks of the set, and what wakes it: hang-up
// and error wake every kind, as they do with Qt's own dispatcher.
constexpr quint32 kAsked[3] = {EPOLLIN, EPOLLOUT, EPOLLPRI};
constexpr quint32 kWakes[3] = {EPOLLIN | EPOLLHUP | EPOLLERR, EPOLLOUT | EPOLLHUP | EPOLLERR,
                               EPOLLPRI | EPOLLHUP | EPOLLERR};

bool hasNotifier(const std::array<QSocketNotifier*, 3>& notifiers)
{
    return notifiers[0] || notifiers[1] || notifiers[2];
}

} // namespace

VornEpollDispatcher::VornEpollDispatcher(QObject* parent)
    : QAbstractEventDispatcher(parent)
    , m_inner(new QEventDispatcherUNIX(this))
    , m_epollFd(epoll_create1(EPOLL_CLOEXEC))
{
    if (m_epollFd < 0)
        qWarning("VornEpollDispatcher: no epoll set (%s), sockets are polled", std::strerror(errno));
    connect(m_inner, &QAbstractEventDispatcher::awake, this, &QAbstractEventDispatcher::awake);
    connect(m_inner, &QAbstractEventDispatcher::aboutToBlock, this, &QAbstractEventDispatcher::aboutToBlock);
}

VornEpollDispatcher::~VornEpollDispatcher()
{
    if (m_epollNotifier) {
        // Through whichever dispatcher the thread still has, then straight
        // from the wrapped one, which may no longer be asked.
        m_epollNotifier->setEnabled(false);
        m_inner->unregisterSocketNotifier(m_epollNotifier);
        delete m_epollNotifier;
    }
    if (m_epollFd >= 0)
        ::close(m_epollFd);
}

bool VornEpollDispatcher::processEvents(QEventLoop::ProcessEventsFlags flags)
{
    const bool outer = m_socketsExcluded;
    m_socketsExcluded = flags & QEventLoop::ExcludeSocketNotifiers;
    const bool processed = m_inner->processEvents(flags);
    m_socketsExcluded = outer;
    return processed;
}

bool VornEpollDispatcher::serveReadySockets()
{
    if (m_socketsExcluded || m_epollFd < 0)
        return false;
    takeReadySockets();
    activateQueued();
    return true;
}

bool VornEpollDispatcher::hasPendingEvents()
{
    return m_inner->hasPendingEvents();
}

void VornEpollDispatcher::registerSocketNotifier(QSocketNotifier* notifier)
{
    const int fd = int(notifier->socket());
    if (ownsNotifier(notifier) || m_epollFd < 0 || fd < 0) {
        m_inner->registerSocketNotifier(notifier);
        return;
    }
    if (!m_epollNotifier) {
        // Made here, in the thread that runs this dispatcher; its own
        // registration comes back here and goes to the wrapped one.
        m_creatingEpollNotifier = true;
        m_epollNotifier = new QSocketNotifier(m_epollFd, QSocketNotifier::Read, this);
        m_creatingEpollNotifier = false;
        connect(m_epollNotifier, &QSocketNotifier::activated, this, [this] { serveReadySockets(); });
    }
    Watch& watch = watchOf(fd);
    watch.notifiers[notifier->type()] = notifier;
    if (watch.polledByInner)
        m_inner->registerSocketNotifier(notifier);
    else
        updateEpollSet(fd, watch);
}

void VornEpollDispatcher::unregisterSocketNotifier(QSocketNotifier* notifier)
{
    const int fd = int(notifier->socket());
    if (ownsNotifier(notifier) || m_epollFd < 0 || fd < 0) {
        m_inner->unregisterSocketNotifier(notifier);
        return;
    }
    if (size_t(fd) >= m_watches.size())
        return;
    Watch& watch = m_watches[size_t(fd)];
    const int type = notifier->type();
    if (watch.notifiers[type] != notifier)
        return;
    watch.notifiers[type] = nullptr;
    watch.queued[type] = false;
    if (watch.polledByInner) {
        m_inner->unregisterSocketNotifier(notifier);
        watch.polledByInner = hasNotifier(watch.notifiers);
    } else {
        updateEpollSet(fd, watch);
    }
}

void VornEpollDispatcher::registerTimer(int timerId, int interval, Qt::TimerType timerType, QObject* object)
{
    m_inner->registerTimer(timerId, interval, timerType, object);
}

bool VornEpollDispatcher::unregisterTimer(int timerId)
{
    return m_inner->unregisterTimer(timerId);
}

bool VornEpollDispatcher::unregisterTimers(QObject* object)
{
    return m_inner->unregisterTimers(object);
}

QList<QAbstractEventDispatcher::TimerInfo> VornEpollDispatcher::registeredTimers(QObject* object) const
{
    return m_inner->registeredTimers(object);
}

int VornEpollDispatcher::remainingTime(int timerId)
{
    return m_inner->remainingTime(timerId);
}

void VornEpollDispatcher::wakeUp()
{
    m_inner->wakeUp();
}

void VornEpollDispatcher::interrupt()
{
    m_inner->interrupt();
}

void VornEpollDispatcher::flush()
{
    m_inner->flush();
}

bool VornEpollDispatcher::ownsNotifier(QSocketNotifier* notifier) const
{
    return m_creatingEpollNotifier || notifier == m_epollNotifier;
}

VornEpollDispatcher::Watch& VornEpollDispatcher::watchOf(int fd)
{
    if (size_t(fd) >= m_watches.size())
        m_watches.resize(size_t(fd) + 1);
    return m_watches[size_t(fd)];
}

void VornEpollDispatcher::updateEpollSet(int fd, Watch& watch)
{
    quint32 asked = 0;
    for (int type = 0; type < 3; ++type) {
        if (watch.notifiers[type])
            asked |= kAsked[type];
    }
    if (asked == watch.events)
        return;
    epoll_event event{};
    event.events = asked;
    event.data.fd = fd;
    int result = 0;
    if (asked == 0) {
        // A descriptor closed before its notifiers went is out of the set
        // already.
        epoll_ctl(m_epollFd, EPOLL_CTL_DEL, fd, &event);
    } else if (watch.events == 0) {
        result = epoll_ctl(m_epollFd, EPOLL_CTL_ADD, fd, &event);
        if (result < 0 && errno == EEXIST)
            result = epoll_ctl(m_epollFd, EPOLL_CTL_MOD, fd, &event);
    } else {
        // ENOENT: the number was closed and given to a new descriptor.
        result = epoll_ctl(m_epollFd, EPOLL_CTL_MOD, fd, &event);
        if (result < 0 && errno == ENOENT)
            result = epoll_ctl(m_epollFd, EPOLL_CTL_ADD, fd, &event);
    }
    if (result < 0) {
        // Regular files and the like take no part in epoll (EPERM): poll
        // them as Qt's own dispatcher does, until their notifiers are gone.
        if (errno != EPERM)
            qWarning("VornEpollDispatcher: descriptor %d: %s", fd, std::strerror(errno));
        watch.events = 0;
        watch.polledByInner = true;
        for (QSocketNotifier* notifier : watch.notifiers) {
            if (notifier)
                m_inner->registerSocketNotifier(notifier);
        }
        return;
    }
    watch.events = asked;
}

void VornEpollDispatcher::takeReadySockets()
{
    epoll_event ready[kReadyPerPass];
    const int count = epoll_wait(m_epollFd, ready, kReadyPerPass, 0);
    for (int i = 0; i < count; ++i)
        queueReady(ready[i].data.fd, ready[i].events);
}

void VornEpollDispatcher::queueReady(int fd, quint32 events)
{
    if (size_t(fd) >= m_watches.size() || m_watches[size_t(fd)].events == 0) {
        // Left in the set by a descriptor that outlived its notifiers.
        epoll_event none{};
        epoll_ctl(m_epollFd, EPOLL_CTL_DEL, fd, &none);
        return;
    }
    Watch& watch = m_watches[size_t(fd)];
    for (int type = 0; type < 3; ++type) {
        if (watch.notifiers[type] && !watch.queued[type] && (events & kWakes[type])) {
            watch.queued[type] = true;
            m_queue.emplace_back(fd, type);
        }
    }
}

// A notifier's slot may delete others still queued, or run a nested loop
// that takes from the same queue: each entry is checked when it is taken.
void VornEpollDispatcher::activateQueued()
{
    while (!m_queue.empty()) {
        const auto [fd, type] = m_queue.front();
        m_queue.pop_front();
        Watch& watch = m_watches[size_t(fd)];
        if (!watch.queued[type])
            continue;
        watch.queued[type] = false;
        QEvent event(QEvent::SockAct);
        QCoreApplication::sendEvent(watch.notifiers[type], &event);
    }
}
