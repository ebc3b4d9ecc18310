/*
 * Implements a serial line by forwarding each call to one QSerialPort. The constructor only names
 * the port; configure stores the settings, and open applies them to the device. Reads and writes
 * go through the port's buffers, so without an event loop the two wait methods are what moves the
 * bytes.
 */
#include "vornqtserialline.h"

VornQtSerialLine::VornQtSerialLine(const QString& portName)
{
    m_port.setPortName(portName);
}

bool VornQtSerialLine::configure(qint32 baudRate, int dataBits, int stopBits, int parity, int flowControl)
{
    // Stops at the first setting refused, leaving the earlier ones set. The integers are cast
    // unchanged and must be QSerialPort's enum values: stopBits 2 means two, 3 means one and a
    // half.
    return m_port.setBaudRate(baudRate) && m_port.setDataBits(QSerialPort::DataBits(dataBits))
           && m_port.setStopBits(QSerialPort::StopBits(stopBits)) && m_port.setParity(QSerialPort::Parity(parity))
           && m_port.setFlowControl(QSerialPort::FlowControl(flowControl));
}

bool VornQtSerialLine::open()
{
    return m_port.open(QIODevice::ReadWrite);
}

bool VornQtSerialLine::isOpen() const
{
    return m_port.isOpen();
}

void VornQtSerialLine::close()
{
    m_port.close();
}

QString VornQtSerialLine::errorString() const
{
    return m_port.errorString();
}

qint64 VornQtSerialLine::bytesAvailable() const
{
    return m_port.bytesAvailable();
}

qint64 VornQtSerialLine::read(char* data, qint64 size)
{
    return m_port.read(data, size);
}

qint64 VornQtSerialLine::write(const QByteArray& data)
{
    return m_port.write(data);
}

bool VornQtSerialLine::waitForBytesWritten(int ms)
{
    return m_port.waitForBytesWritten(ms);
}

bool VornQtSerialLine::waitForReadyRead(int ms)
{
    return m_port.waitForReadyRead(ms);
}

void VornQtSerialLine::clear()
{
    // Discards unread input as well as output not yet sent.
    m_port.clear(QSerialPort::AllDirections);
}

void VornQtSerialLine::setRequestToSend(bool on)
{
    m_port.setRequestToSend(on);
}

void VornQtSerialLine::setDataTerminalReady(bool on)
{
    m_port.setDataTerminalReady(on);
}
