#include "vornfilechangewatch.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

const uint32_t kFolderEvents = IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
const uint32_t kSelfEvents = IN_DELETE_SELF | IN_MOVE_SELF;
// Events that concern a watched folder itself or the whole queue.
const uint32_t kAlwaysCounts = kSelfEvents | IN_IGNORED | IN_Q_OVERFLOW | IN_UNMOUNT;

// Local file systems, on which every change passes through this kernel.
bool localFileSystem(long type)
{
    switch (type) {
    case 0xEF53:      // ext2/3/4
    case 0x01021994:  // tmpfs
    case 0x58465342:  // xfs
    case 0x9123683E:  // btrfs
    case 0x794C7630:  // overlay
    case 0xF2F52010:  // f2fs
        return true;
    default:
        return false;
    }
}

quint64 nextId()
{
    static std::atomic<quint64> s_count{0};
    return ++s_count;
}

}  // namespace

VornFileChangeWatch& VornFileChangeWatch::forThisThread()
{
    thread_local VornFileChangeWatch watch;
    return watch;
}

VornFileChangeWatch::VornFileChangeWatch()
    : m_id(nextId()), m_queue(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
}

VornFileChangeWatch::~VornFileChangeWatch()
{
    if (m_queue >= 0)
        ::close(m_queue);
}

quint64 VornFileChangeWatch::mark()
{
    drain();
    return m_events;
}

// Asking whether the queue holds anything is cheaper than reading it empty.
bool VornFileChangeWatch::quietSince(quint64 mark)
{
    if (m_queue < 0)
        return false;
    pollfd queue = {m_queue, POLLIN, 0};
    if (::poll(&queue, 1, 0) != 0)
        drain();
    return m_events == mark;
}

// Without links on the way, the folders named by the path are the ones the
// watches see.
bool VornFileChangeWatch::watchable(const QByteArray& path) const
{
    if (m_queue < 0 || !path.startsWith('/'))
        return false;
    char resolved[PATH_MAX];
    if (!::realpath(path.constData(), resolved) || path != resolved)
        return false;
    struct statfs system;
    return ::statfs(resolved, &system) == 0 && localFileSystem(long(system.f_type));
}

bool VornFileChangeWatch::watch(const QByteArray& path)
{
    if (!watchable(path))
        return false;
    const int slash = path.lastIndexOf('/');
    m_names.insert(path.mid(slash + 1));
    QByteArray folder = path.left(qMax(slash, 1));
    uint32_t events = kFolderEvents | kSelfEvents;
    for (;;) {
        if (::inotify_add_watch(m_queue, folder.constData(), events | IN_ONLYDIR | IN_MASK_ADD) < 0)
            return false;
        if (folder == "/")
            return true;
        folder.truncate(qMax(folder.lastIndexOf('/'), 1));
        events = kSelfEvents;
    }
}

// An event on an entry counts when a watched file has its name.
void VornFileChangeWatch::drain()
{
    if (m_queue < 0)
        return;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(m_queue, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if ((event->mask & kAlwaysCounts) || event->len == 0 || m_names.contains(QByteArray(event->name)))
                ++m_events;
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
}
