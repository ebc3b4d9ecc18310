/*
 * Keeps one table for the whole process that maps a port name to the object holding it, and
 * reaches the live ports through it. Each operation holds the table's mutex from start to end,
 * including its calls into a port. Owners are held by QPointer, which turns null when the object
 * is destroyed, so a dead owner does not block its name.
 */
#include "vornopenports.h"

#include <QMap>
#include <QMutex>
#include <QPointer>

#include "vorndirectport.h"

namespace {

struct Registry
{
    QMutex mutex;
    QMap<QString, QPointer<QObject>> ports;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

// Null when the owner is destroyed or is not a VornDirectPort, so callers must test the result.
VornDirectPort* holderOf(const QPointer<QObject>& owner)
{
    return qobject_cast<VornDirectPort*>(owner.data());
}

} // namespace

bool VornOpenPorts::registerOpenPort(const QString& name, QObject* owner)
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    const auto it = r.ports.constFind(name);
    // Only another live owner causes a refusal; the same owner may register again, and an entry
    // left by a destroyed one is replaced.
    if (it != r.ports.constEnd() && it.value() && it.value() != owner)
        return false;
    r.ports.insert(name, owner);
    return true;
}

void VornOpenPorts::unregisterOpenPort(const QString& name, QObject* owner)
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    const auto it = r.ports.find(name);
    // The owner check keeps an object whose registration was refused from removing the real
    // holder's entry.
    if (it != r.ports.end() && (!it.value() || it.value() == owner))
        r.ports.erase(it);
}

bool VornOpenPorts::isPortOpen(const QString& name)
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    return r.ports.contains(name);
}

QStringList VornOpenPorts::listOpenPorts()
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    QStringList names;
    for (auto it = r.ports.constBegin(); it != r.ports.constEnd(); ++it) {
        if (it.value())
            names << it.key();
    }
    return names;
}

int VornOpenPorts::openPortsCount()
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    return r.ports.size();
}

// An unknown name gives an empty map, an entry without a live VornDirectPort gives false, and
// otherwise the port's counters are returned.
QVariant VornOpenPorts::openPortInfo(const QString& name)
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    const auto it = r.ports.constFind(name);
    if (it == r.ports.constEnd())
        return QVariantMap();
    VornDirectPort* port = holderOf(it.value());
    return port ? port->counters() : QVariant(false);
}

void VornOpenPorts::haltAllOpenPorts()
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    for (const QPointer<QObject>& owner : qAsConst(r.ports)) {
        // Runs under the mutex, which is not recursive: halt_thread() must neither call back into
        // this registry nor wait for a thread that does, or both would block.
        if (VornDirectPort* port = holderOf(owner))
            port->halt_thread();
    }
}

void VornOpenPorts::clearPortCounters(const QString& name)
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    // value() yields a null pointer for an unknown name without adding an entry, so such a call
    // does nothing.
    if (VornDirectPort* port = holderOf(r.ports.value(name)))
        port->counters_clear();
}

void VornOpenPorts::clearAllPortCounters()
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    for (const QPointer<QObject>& owner : qAsConst(r.ports)) {
        if (VornDirectPort* port = holderOf(owner))
            port->counters_clear();
    }
}
