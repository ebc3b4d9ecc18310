#ifndef VORNFILECHANGEWATCH_H
#define VORNFILECHANGEWATCH_H

#include <QByteArray>
#include <QSet>

// Tells whether a watched file may have changed since a mark, with one read
// of one inotify queue per thread instead of a path lookup per file. The
// folder of a file is watched for changes of the entries of that name, the
// folders above it for being moved or deleted; any such event, and a full
// queue, counts for every file the thread watches. A path that cannot be
// watched (no inotify, a link on the way, a file system whose files may
// change behind the kernel's back) is left to the caller's own check.
class VornFileChangeWatch
{
public:
    static VornFileChangeWatch& forThisThread();
    // Unique in the process, also after the thread of another is gone.
    quint64 id() const { return m_id; }

    VornFileChangeWatch();
    ~VornFileChangeWatch();
    VornFileChangeWatch(const VornFileChangeWatch&) = delete;
    VornFileChangeWatch& operator=(const VornFileChangeWatch&) = delete;

    // The moment to compare with later; take it before looking at the file.
    quint64 mark();
    // Watches an absolute, encoded path; false when it cannot.
    bool watch(const QByteArray& path);
    // No event came since the mark.
    bool quietSince(quint64 mark);

private:
    void drain();
    bool watchable(const QByteArray& path) const;

    const quint64 m_id;
    int m_queue = -1;
    quint64 m_events = 0;
    QSet<QByteArray> m_names;
};

#endif
