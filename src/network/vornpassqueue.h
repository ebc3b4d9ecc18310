#ifndef VORNPASSQUEUE_H
#define VORNPASSQUEUE_H

#include <QMetaObject>
#include <QPointer>

#include <functional>
#include <vector>

class QAbstractEventDispatcher;

// Work a thread's event loop runs between two of its passes, without a
// wake-up of its own: Qt's own dispatcher says it is awake as a pass
// starts, glib's as a pass ends, and both say when they are about to wait.
// A posted event costs a write and a read of the loop's wake-up descriptor
// and an allocation each time; a socket served on the thread of its script
// hands over its messages this way, once the socket's own call has returned.
class VornPassQueue
{
public:
    // The queue of the calling thread; null while it has no event loop.
    static VornPassQueue* forThisThread();
    ~VornPassQueue();
    VornPassQueue(const VornPassQueue&) = delete;
    VornPassQueue& operator=(const VornPassQueue&) = delete;

    // `work` runs unless `owner` is gone by then, in the order added.
    void add(QObject* owner, std::function<void()> work);

private:
    struct Entry
    {
        QPointer<QObject> owner;
        std::function<void()> work;
    };

    explicit VornPassQueue(QAbstractEventDispatcher* loop);
    void run();

    QPointer<QAbstractEventDispatcher> m_loop;
    std::vector<Entry> m_entries;
    QMetaObject::Connection m_awake;
    QMetaObject::Connection m_beforeWait;
};

#endif
