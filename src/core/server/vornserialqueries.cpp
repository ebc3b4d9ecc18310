#include "vornserialqueries.h"

#include <algorithm>

#include "vorninfoqueries.h"
#include "vornserialhooks.h"
#include "vornserialportsapi.h"
#include "vornserialportsmodule.h"

namespace {

QVariantMap portEntry(const QString& name, bool elevator, const QVariant& counters)
{
    return QVariantMap{
        {QStringLiteral("port"), name},
        {QStringLiteral("elevator"), elevator},
        {QStringLiteral("counters"), counters},
    };
}

} // namespace

QVariant VornSerialQueries::inUse(bool structured)
{
    const VornSerialHooks& hooks = VornSerialHooks::installed();
    const QStringList queues = hooks.sortedQueueNames();
    const QStringList direct = hooks.sortedOpenPorts();
    if (!structured) {
        QStringList quoted;
        for (const QString& name : queues + direct)
            quoted << QLatin1Char('\'') + VornInfoQueries::scriptQuoted(name) + QLatin1Char('\'');
        return QStringLiteral("([") + quoted.join(QStringLiteral(", ")) + QStringLiteral("]);");
    }
    QVariantMap map{{QStringLiteral("length"), queues.size() + direct.size()}};
    int n = 0;
    for (const QString& name : queues)
        map.insert(QString::number(n++), portEntry(name, true, hooks.queueInfo(name)));
    for (const QString& name : direct)
        map.insert(QString::number(n++), portEntry(name, false, hooks.openPortInfo(name)));
    return map;
}

QVariant VornSerialQueries::inUseDescribed()
{
    const VornSerialHooks& hooks = VornSerialHooks::installed();
    QStringList names = hooks.sortedQueueNames() + hooks.sortedOpenPorts();
    std::sort(names.begin(), names.end());
    QVariantList list;
    VornSerialPortsApi* ports = VornSerialPortsModule::api();
    for (const QString& name : qAsConst(names))
        list << VornInfoQueries::serialPortMap(ports ? ports->describe(name) : VornSerialPortDescription());
    return list;
}

// A port in use may be named by its device path or by its short name.
// Without the module over Qt's serial port the system shows none.
QVariant VornSerialQueries::systemPorts(bool onlyOthers)
{
    const VornSerialHooks& hooks = VornSerialHooks::installed();
    const QStringList used = onlyOthers ? hooks.sortedQueueNames() + hooks.sortedOpenPorts() : QStringList();
    QVariantList list;
    VornSerialPortsApi* ports = VornSerialPortsModule::api();
    const QList<VornSerialPortDescription> available = ports ? ports->availablePorts() : QList<VornSerialPortDescription>();
    for (const VornSerialPortDescription& port : available) {
        if (used.contains(port.portName) || used.contains(port.systemLocation))
            continue;
        list << VornInfoQueries::serialPortMap(port);
    }
    return list;
}
