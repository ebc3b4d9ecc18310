#include "vornserialqueries.h"

#include <QtSerialPort/QSerialPortInfo>

#include <algorithm>

#include "vorninfoqueries.h"
#include "vornserialhooks.h"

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
    for (const QString& name : qAsConst(names))
        list << VornInfoQueries::serialPortMap(QSerialPortInfo(name));
    return list;
}

// A port in use may be named by its device path or by its short name.
QVariant VornSerialQueries::systemPorts(bool onlyOthers)
{
    const VornSerialHooks& hooks = VornSerialHooks::installed();
    const QStringList used = onlyOthers ? hooks.sortedQueueNames() + hooks.sortedOpenPorts() : QStringList();
    QVariantList list;
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts()) {
        if (used.contains(port.portName()) || used.contains(port.systemLocation()))
            continue;
        list << VornInfoQueries::serialPortMap(port);
    }
    return list;
}
