#ifndef VORNQSERIALREADER_H
#define VORNQSERIALREADER_H

#include <QSerialPort>

#include "vornportreader.h"

class VornQSerial;

// The reader thread of a `QSerial`: the Qt serial port it owns gets the
// port's settings at the start and is waited on for input.
class VornQSerialReader : public VornPortReader
{
public:
    VornQSerialReader(VornQSerial& port, VornReaderState& state);

protected:
    bool prepare() override;
    bool deviceOpen() override;
    bool openDevice() override;
    void closeDeviceOnly() override;
    QString failureText() override;
    void discardInput() override;
    int writeBytes(const QByteArray& data) override;
    void setLines(bool rts, bool dtr, bool on) override;
    void receiveStep() override;

private:
    VornQSerial& m_qserial;
    QSerialPort m_port;
};

#endif
