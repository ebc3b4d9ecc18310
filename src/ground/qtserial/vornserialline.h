#ifndef VORNSERIALLINE_H
#define VORNSERIALLINE_H

#include <QByteArray>
#include <QString>

// One serial port driven through Qt's serial port module: what a direct
// port's reader thread asks of it. The setting codes are the module's own
// enumeration values, handed on unchanged. The thread that made the line is
// the only one that uses it.
class VornSerialLine
{
public:
    virtual ~VornSerialLine() = default;

    // Every setting is applied while the port is closed; false when the
    // port refuses one (the later ones are then not tried).
    virtual bool configure(qint32 baudRate, int dataBits, int stopBits, int parity, int flowControl) = 0;
    virtual bool open() = 0;
    virtual bool isOpen() const = 0;
    virtual void close() = 0;
    virtual QString errorString() const = 0;
    virtual qint64 bytesAvailable() const = 0;
    virtual qint64 read(char* data, qint64 size) = 0;
    virtual qint64 write(const QByteArray& data) = 0;
    virtual bool waitForBytesWritten(int ms) = 0;
    virtual bool waitForReadyRead(int ms) = 0;
    // Drops what the port holds in both directions.
    virtual void clear() = 0;
    virtual void setRequestToSend(bool on) = 0;
    virtual void setDataTerminalReady(bool on) = 0;
};

#endif
