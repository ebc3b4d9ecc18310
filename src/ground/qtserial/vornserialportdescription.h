#ifndef VORNSERIALPORTDESCRIPTION_H
#define VORNSERIALPORTDESCRIPTION_H

#include <QString>

// What the system tells of one serial port, read at one moment: its names,
// whether another process holds it, and what its USB device says of itself
// (empty texts and zero identifiers where it says nothing).
struct VornSerialPortDescription
{
    QString portName;
    QString systemLocation;
    bool busy = false;
    QString description;
    QString serialNumber;
    QString manufacturer;
    quint16 vendorIdentifier = 0;
    quint16 productIdentifier = 0;
};

#endif
