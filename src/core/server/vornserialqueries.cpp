/*
 * Answers the serial port queries from two sources: the installed hooks, which name the ports the
 * host holds, and the serial ports module, which describes ports and lists those of the system.
 * Without the module the system list and the rates come back empty. Both queries that describe
 * ports build their entries with portMap, so a caller finds the same keys in each.
 */
#include "vornserialqueries.h"

#include <QRegularExpression>

#include <algorithm>

#include "vornserialhooks.h"
#include "vornserialportsapi.h"
#include "vornserialportsmodule.h"
#include "vornscripttext.h"

namespace {

QVariantMap portEntry(const QString& name, bool elevator, const QVariant& counters)
{
    return QVariantMap{
        {QStringLiteral("port"), name},
        {QStringLiteral("elevator"), elevator},
        {QStringLiteral("counters"), counters},
    };
}

QString noneAsNa(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("N/A") : text;
}

QString hexOrNa(quint16 id)
{
    // Zero counts as no identifier. Others are written without prefix or padding, so 1027 gives
    // "403", not "0403".
    return id == 0 ? QStringLiteral("N/A") : QString::number(id, 16);
}

} // namespace

QVariant VornSerialQueries::inUse(bool structured)
{
    const VornSerialHooks& hooks = VornSerialHooks::installed();
    const QStringList queues = hooks.sortedQueueNames();
    const QStringList direct = hooks.sortedOpenPorts();
    if (!structured) {
        // Queues come first, then direct ports: a queue on a and a direct port b give (['a',
        // 'b']); as one text.
        QStringList quoted;
        for (const QString& name : queues + direct)
            quoted << QLatin1Char('\'') + VornScriptText::singleQuotedContent(name) + QLatin1Char('\'');
        return QStringLiteral("([") + quoted.join(QStringLiteral(", ")) + QStringLiteral("]);");
    }
    // The map imitates an array: length and the keys "0", "1" and so on. The counter runs on from
    // the queues into the direct ports, so after two queues the first direct port is "2".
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
    // Two sorted lists put end to end are not sorted as a whole, hence the second sort.
    std::sort(names.begin(), names.end());
    QVariantList list;
    VornSerialPortsApi* ports = VornSerialPortsModule::api();
    for (const QString& name : qAsConst(names))
        list << portMap(ports ? ports->describe(name) : VornSerialPortDescription());
    return list;
}

// A port in use may be named by its device path or by its short name.
// Without the module over Qt's serial port the system shows none.
QVariant VornSerialQueries::systemPorts(bool onlyOthers)
{
    const VornSerialHooks& hooks = VornSerialHooks::installed();
    // Left empty when all ports are wanted, so the test in the loop skips none.
    const QStringList used = onlyOthers ? hooks.sortedQueueNames() + hooks.sortedOpenPorts() : QStringList();
    QVariantList list;
    VornSerialPortsApi* ports = VornSerialPortsModule::api();
    const QList<VornSerialPortDescription> available = ports ? ports->availablePorts() : QList<VornSerialPortDescription>();
    for (const VornSerialPortDescription& port : available) {
        if (used.contains(port.portName) || used.contains(port.systemLocation))
            continue;
        list << portMap(port);
    }
    return list;
}

QVariant VornSerialQueries::baudRates()
{
    QVariantList rates;
    if (VornSerialPortsApi* ports = VornSerialPortsModule::api()) {
        for (qint32 rate : ports->standardBaudRates())
            rates << rate;
    }
    return rates;
}

QVariant VornSerialQueries::portMap(const VornSerialPortDescription& port)
{
    const QString name = port.portName;
    // The number is read from the first digit to the end of the name: "ttyUSB12" gives 12. No
    // digit gives 0, and so does a tail that is not a number, as in "ttyS1a".
    const int digit = name.indexOf(QRegularExpression(QStringLiteral("\\d")));
    return QVariantMap{
        {QStringLiteral("portName"), name},
        {QStringLiteral("portNumb"), digit < 0 ? 0 : name.mid(digit).toInt()},
        {QStringLiteral("systemLocation"), port.systemLocation},
        {QStringLiteral("isBusy"), port.busy},
        {QStringLiteral("description"), noneAsNa(port.description)},
        {QStringLiteral("serialNumber"), noneAsNa(port.serialNumber)},
        {QStringLiteral("manufacturer"), noneAsNa(port.manufacturer)},
        {QStringLiteral("vidHEX"), hexOrNa(port.vendorIdentifier)},
        {QStringLiteral("pidHEX"), hexOrNa(port.productIdentifier)},
        {QStringLiteral("vid"), int(port.vendorIdentifier)},
        {QStringLiteral("pid"), int(port.productIdentifier)},
    };
}
