#ifndef VORNQTSERIALPORTS_H
#define VORNQTSERIALPORTS_H

#include "vornserialportsapi.h"

class QSerialPortInfo;

// The module's side of the host's serial port API, over Qt's serial port
// and port information classes.
class VornQtSerialPorts : public VornSerialPortsApi
{
public:
    std::unique_ptr<VornSerialLine> newLine(const QString& portName) override;
    QList<VornSerialPortDescription> availablePorts() override;
    VornSerialPortDescription describe(const QString& portName) override;
    QList<qint32> standardBaudRates() override;

private:
    static VornSerialPortDescription described(const QSerialPortInfo& port);
};

#endif
