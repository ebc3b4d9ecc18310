#ifndef VORNSERIALPORTSAPI_H
#define VORNSERIALPORTSAPI_H

#include <QList>
#include <QString>

#include <memory>

#include "vornserialline.h"
#include "vornserialportdescription.h"

// What the host takes from Qt's serial port module. The module is a file of
// its own, opened on first use (VornSerialPortsModule), so that a start that
// drives no Qt serial port loads neither the module nor the device library
// under it; its entry point hands out the one object of this class.
class VornSerialPortsApi
{
public:
    virtual ~VornSerialPortsApi() = default;

    // A closed port of that name.
    virtual std::unique_ptr<VornSerialLine> newLine(const QString& portName) = 0;
    virtual QList<VornSerialPortDescription> availablePorts() = 0;
    // The port among availablePorts() with that name; an empty description
    // when there is none.
    virtual VornSerialPortDescription describe(const QString& portName) = 0;
    virtual QList<qint32> standardBaudRates() = 0;
};

// The module's entry point, an extern "C" function looked up by this name.
// The name carries the version of the classes above: any change to them
// takes the next number, so that a host never calls a module of another
// version (left behind by a partial update) through the wrong table.
using VornSerialPortsEntry = VornSerialPortsApi* (*)();
constexpr const char kVornSerialPortsEntry[] = "vornSerialPorts1";

#endif
