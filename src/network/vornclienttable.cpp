/*
 * Keeps a server's clients by descriptor behind guarded pointers, so a deleted client reads as
 * null. Lookup prefers the client whose message is being handled over the map, which may already
 * hold a newer owner of the same number. Stopping goes through the threads' own stop(), at once or
 * by a short timer.
 */
#include "vornclienttable.h"

#include <QCoreApplication>
#include <QTimer>

#include "vornclientthread.h"

namespace {

constexpr int kStopDelayMs = 10;

} // namespace

VornClientTable::VornClientTable(Report report, std::function<bool()> trace)
    : m_report(std::move(report)), m_trace(std::move(trace))
{
}

void VornClientTable::add(qint64 descriptor, VORNClientThread* thread)
{
    m_clients.insert(descriptor, thread);
}

// Remembers the outer speaker, so a scope opened inside another one's handler gives it back on
// leaving.
VornClientTable::MessageScope::MessageScope(VornClientTable& table, VORNClientThread* thread)
    : m_table(table), m_outer(table.m_speaking)
{
    m_table.m_speaking = thread;
}

VornClientTable::MessageScope::~MessageScope()
{
    m_table.m_speaking = m_outer;
}

VORNClientThread* VornClientTable::find(qint64 descriptor) const
{
    if (m_speaking && m_speaking->descriptor() == descriptor)
        return m_speaking;
    VORNClientThread* thread = m_clients.value(descriptor).data();
    if (!thread && m_trace())
        m_report("searchConnectedClient",
                 QCoreApplication::translate("VornClientTable", "не найден клиент с дескриптором %1").arg(descriptor), 0);
    return thread;
}

void VornClientTable::forget(VORNClientThread* thread)
{
    const auto it = m_clients.find(thread->descriptor());
    // The descriptor may belong to a newer client by now; its entry must stay.
    if (it != m_clients.end() && it->data() == thread)
        m_clients.erase(it);
}

QList<VORNClientThread*> VornClientTable::threads() const
{
    QList<VORNClientThread*> list;
    for (const QPointer<VORNClientThread>& thread : m_clients) {
        if (thread)
            list << thread.data();
    }
    return list;
}

QVariant VornClientTable::descriptors(bool asUnsigned) const
{
    QVariantList list;
    // Goes by keys, so unlike threads() it also lists entries whose client is deleted.
    for (auto it = m_clients.cbegin(); it != m_clients.cend(); ++it)
        list << (asUnsigned ? QVariant(quint64(it.key())) : QVariant(qint64(it.key())));
    return list;
}

void VornClientTable::stopAll() const
{
    // stop() emits signals whose handlers may change the map, so the loop walks a copy.
    const QList<QPointer<VORNClientThread>> snapshot = m_clients.values();
    for (VORNClientThread* thread : snapshot) {
        if (thread && thread->isServing())
            thread->stop();
    }
}

void VornClientTable::stopLater(qint64 descriptor) const
{
    // With the thread as context, the call lapses if the client is deleted first.
    if (VORNClientThread* thread = find(descriptor))
        QTimer::singleShot(kStopDelayMs, thread, &VORNClientThread::stop);
}
