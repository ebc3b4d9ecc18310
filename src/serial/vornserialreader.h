/*
 * Declares the serial variant of the port reader, which fills in the device steps of its base
 * class and leaves the thread's course to that base.
 */
#ifndef VORNSERIALREADER_H
#define VORNSERIALREADER_H

#include "vornportreader.h"

class VornSerial;
struct VornSerialDriver;

// The reader thread of a `Serial`: polls the non-blocking termios driver.
class VornSerialReader : public VornPortReader
{
public:
    VornSerialReader(VornSerial& port, VornReaderState& state, VornSerialDriver& driver);

protected:
    bool deviceOpen() override;
    bool openDevice() override;
    void closeDeviceOnly() override;
    QString failureText() override;
    void discardInput() override;
    int writeBytes(const QByteArray& data) override;
    void setLines(bool rts, bool dtr, bool on) override;
    void receiveStep() override;

private:
    int readDevice(char* buffer, int size);

    // Held by reference, so the port and the driver must outlive the reader.
    VornSerial& m_serial;
    VornSerialDriver& m_driver;
};

#endif
