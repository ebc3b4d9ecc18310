#include "vornpassqueue.h"

#include <QAbstractEventDispatcher>

#include <memory>

VornPassQueue* VornPassQueue::forThisThread()
{
    thread_local std::unique_ptr<VornPassQueue> queue;
    QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance();
    if (!loop)
        return nullptr;
    // A thread whose dispatcher was replaced gets a queue of the new one.
    if (!queue || queue->m_loop != loop)
        queue.reset(new VornPassQueue(loop));
    return queue.get();
}

VornPassQueue::VornPassQueue(QAbstractEventDispatcher* loop) : m_loop(loop)
{
    m_awake = QObject::connect(loop, &QAbstractEventDispatcher::awake, [this] { run(); });
    m_beforeWait = QObject::connect(loop, &QAbstractEventDispatcher::aboutToBlock, [this] { run(); });
}

VornPassQueue::~VornPassQueue()
{
    QObject::disconnect(m_awake);
    QObject::disconnect(m_beforeWait);
}

void VornPassQueue::add(QObject* owner, std::function<void()> work)
{
    m_entries.push_back(Entry{owner, std::move(work)});
}

// A work item may turn the event loop: the inner pass runs what was added
// since, never the items of this run again. The storage goes back when
// nothing was added meanwhile, so a busy loop allocates nothing; work added
// meanwhile keeps the loop from waiting.
void VornPassQueue::run()
{
    if (m_entries.empty())
        return;
    std::vector<Entry> batch;
    batch.swap(m_entries);
    for (Entry& entry : batch) {
        if (entry.owner)
            entry.work();
    }
    batch.clear();
    if (m_entries.empty())
        m_entries.swap(batch);
    else if (m_loop)
        m_loop->wakeUp();
}
