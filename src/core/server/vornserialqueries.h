#ifndef VORNSERIALQUERIES_H
#define VORNSERIALQUERIES_H

#include <QVariant>

struct VornSerialPortDescription;

// The information queries about serial ports: those the host uses, through
// task queues or direct port objects, and those the system lists.
class VornSerialQueries
{
public:
    VornSerialQueries() = delete;

    // `serials`: the ports in use with their counters; without a script
    // engine, their names as a script array literal.
    static QVariant inUse(bool structured);
    // `serials_info`: the description of every port in use.
    static QVariant inUseDescribed();
    // `serials_info_ext` and `serials_info_all`: the system's ports, with
    // onlyOthers those the host does not use.
    static QVariant systemPorts(bool onlyOthers);
    // `baudRates`: the standard rates; empty without the module over Qt's
    // serial port.
    static QVariant baudRates();

private:
    // The map of one serial port; "N/A" for what the port does not tell.
    static QVariant portMap(const VornSerialPortDescription& port);
};

#endif
