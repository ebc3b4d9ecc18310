#include "vornserial.h"

#include "vornserialinterface.h"
#include "vornserialreader.h"

namespace {

const VornDirectPort::Traits kTraits{VornLineSettings::Kind::Serial, "Serial", "src/serial/vornserial", 1048576, 443};

} // namespace

VornSerial::VornSerial(QObject* server, QObject* post, QScriptEngine* engine)
    : VornDirectPort(kTraits, server, post, engine)
    , m_driver(VornSerialInterface::create())
{
    lineChanged(true);
}

VornSerial::~VornSerial()
{
    shutDown();
}

VornLineState VornSerial::deviceLine() const
{
    VornLineState line = m_line;
    QMutexLocker lock(&m_driverMutex);
    if (!m_driver)
        return line;
    line.baudRate = m_driver->baudRate();
    line.dataBits = m_driver->dataBits();
    line.stopBits = m_driver->stopBits();
    line.parity = m_driver->parity();
    line.flowControl = m_driver->flowControl();
    return line;
}

// The driver writes the change to the device at the reader's next read or
// write.
void VornSerial::lineChanged(bool retime)
{
    {
        QMutexLocker lock(&m_driverMutex);
        if (m_driver) {
            m_driver->setBaudRate(m_line.baudRate);
            m_driver->setDataBits(m_line.dataBits);
            m_driver->setStopBits(m_line.stopBits);
            m_driver->setParity(m_line.parity);
            m_driver->setFlowControl(m_line.flowControl);
        }
    }
    VornDirectPort::lineChanged(retime);
}

void VornSerial::run()
{
    VornSerialReader reader(*this);
    reader.run();
}
