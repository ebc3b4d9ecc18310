#ifndef VORNQSERIALREADER_H
#define VORNQSERIALREADER_H

#include <memory>

#include "vornportreader.h"

class VornSerialLine;

class VornQSerial;

// The reader thread of a `QSerial`: the Qt serial port it owns gets the
// port's settings at the start and is waited on for input. The port comes
// from the module over Qt's serial port, opened by the first such thread.
class VornQSerialReader : public VornPortReader
{
public:
    VornQSerialReader(VornQSerial& port, VornReaderState& state);
    ~VornQSerialReader() override;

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
    std::unique_ptr<VornSerialLine> m_port;
};

#endif
