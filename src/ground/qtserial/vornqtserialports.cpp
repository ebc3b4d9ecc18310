/*
 * Makes lines and port descriptions from Qt's serial port classes. A caller enters through the
 * exported function, gets the one shared object, and reaches the rest through the virtual methods
 * of VornSerialPortsApi. Listing and single lookup both fill their results through described(), so
 * a port reads the same either way.
 */
#include "vornqtserialports.h"

#include <QSerialPortInfo>

#include "vornqtserialline.h"

std::unique_ptr<VornSerialLine> VornQtSerialPorts::newLine(const QString& portName)
{
    return std::make_unique<VornQtSerialLine>(portName);
}

QList<VornSerialPortDescription> VornQtSerialPorts::availablePorts()
{
    QList<VornSerialPortDescription> ports;
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts())
        ports << described(port);
    return ports;
}

VornSerialPortDescription VornQtSerialPorts::describe(const QString& portName)
{
    // A name that no port has gives a null QSerialPortInfo, from which described() copies empty
    // texts and zero identifiers.
    return described(QSerialPortInfo(portName));
}

QList<qint32> VornQtSerialPorts::standardBaudRates()
{
    return QSerialPortInfo::standardBaudRates();
}

VornSerialPortDescription VornQtSerialPorts::described(const QSerialPortInfo& port)
{
    VornSerialPortDescription d;
    d.portName = port.portName();
    d.systemLocation = port.systemLocation();
    d.busy = port.isBusy();
    d.description = port.description();
    d.serialNumber = port.serialNumber();
    d.manufacturer = port.manufacturer();
    d.vendorIdentifier = port.vendorIdentifier();
    d.productIdentifier = port.productIdentifier();
    return d;
}

// Named as kVornSerialPortsEntry says.
extern "C" Q_DECL_EXPORT VornSerialPortsApi* vornSerialPorts1()
{
    // Built on the first call and returned again on later ones; the caller borrows the pointer and
    // must not delete it.
    static VornQtSerialPorts ports;
    return &ports;
}
