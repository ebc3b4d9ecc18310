/*
 * Puts a QSerialPort behind the VornSerialLine interface, so that code holding only the interface
 * can drive a Qt port.
 */
#ifndef VORNQTSERIALLINE_H
#define VORNQTSERIALLINE_H

#include <QSerialPort>

#include "vornserialline.h"

// The module's line: a Qt serial port.
class VornQtSerialLine : public VornSerialLine
{
public:
    explicit VornQtSerialLine(const QString& portName);

    bool configure(qint32 baudRate, int dataBits, int stopBits, int parity, int flowControl) override;
    bool open() override;
    bool isOpen() const override;
    void close() override;
    QString errorString() const override;
    qint64 bytesAvailable() const override;
    qint64 read(char* data, qint64 size) override;
    qint64 write(const QByteArray& data) override;
    bool waitForBytesWritten(int ms) override;
    bool waitForReadyRead(int ms) override;
    void clear() override;
    void setRequestToSend(bool on) override;
    void setDataTerminalReady(bool on) override;

private:
    // Held by value, so the port goes with the line: QSerialPort's destructor closes a port that
    // is still open. As a QObject member it also makes the line impossible to copy.
    QSerialPort m_port;
};

#endif
