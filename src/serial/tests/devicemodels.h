#ifndef DEVICEMODELS_H
#define DEVICEMODELS_H

#include <QByteArrayList>

// The answers of the devices the tests play: a Modbus RTU slave, an INT
// device and a KKM Shtrix 2 device.
class DeviceModels
{
public:
    DeviceModels() = delete;

    // HeaderOnly stops after the byte count, NoCrc before the check bytes.
    enum class Rtu { Good, BadCrc, Exception, Silence, HeaderOnly, NoCrc };

    // Function 3 answers the registers 0x000A, 0x000B, …; function 6
    // echoes its request in two chunks.
    static QByteArrayList modbusRtu(const QByteArray& request, Rtu mode);
    // Five data bytes after the length byte, then two check bytes.
    static QByteArrayList intDevice(const QByteArray& request);
    // The reply carries the request's packet number and the data 10 8F 00,
    // split inside the stuffed 8F.
    static QByteArrayList kkmShtrix2(const QByteArray& request);

    static QByteArray withCrc16(QByteArray frame);
    // The request a script sends for `count` registers from address 0.
    static QByteArray readRegisters(quint8 address, int count);
};

#endif
