#ifndef VORNSERIALPORTSMODULE_H
#define VORNSERIALPORTSMODULE_H

#include <QString>

class VornSerialPortsApi;

// Opens the module over Qt's serial port, lib64/libVornQtSerial.so beside
// the program's folder, on first use and once per process; every thread
// may ask.
class VornSerialPortsModule
{
public:
    VornSerialPortsModule() = delete;

    // The module's API, or null when it could not be opened.
    static VornSerialPortsApi* api();
    // Why api() is null: the file and the loader's words.
    static QString failure();
    // The file the module is opened from.
    static QString path();
};

#endif
