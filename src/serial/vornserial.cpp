/*
 * Passes line settings between the base port's m_line and the driver, and runs the reader loop
 * over that driver. Settings go in through lineChanged() and come back through deviceLine(), both
 * under m_driver.mutex because the reader works on the same driver.
 */
#include "vornserial.h"

#include "vornserialinterface.h"
#include "vornserialreader.h"

namespace {

const VornDirectPort::Traits kTraits{VornLineSettings::Kind::Serial, "Serial", "src/serial/vornserial", 1048576, 443};

} // namespace

VornSerial::VornSerial(QObject* server, QObject* post, QScriptEngine* engine)
    : VornDirectPort(kTraits, server, post, engine)
{
    lineChanged(true);
}

VornSerial::~VornSerial()
{
    // Called in this body because m_driver, which run() hands to the reader, is destroyed before
    // the base class.
    shutDown();
}

VornLineState VornSerial::deviceLine() const
{
    VornLineState line = m_line;
    QMutexLocker lock(&m_driver.mutex);
    const VornSerialInterface& driver = *m_driver.driver;
    line.baudRate = driver.baudRate();
    line.dataBits = driver.dataBits();
    line.stopBits = driver.stopBits();
    line.parity = driver.parity();
    line.flowControl = driver.flowControl();
    return line;
}

// The driver writes the change to the device at the reader's next read or
// write.
void VornSerial::lineChanged(bool retime)
{
    {
        QMutexLocker lock(&m_driver.mutex);
        VornSerialInterface& driver = *m_driver.driver;
        driver.setBaudRate(m_line.baudRate);
        driver.setDataBits(m_line.dataBits);
        driver.setStopBits(m_line.stopBits);
        driver.setParity(m_line.parity);
        driver.setFlowControl(m_line.flowControl);
    }
    // Called after the lock is released: deviceLine() takes the same non-recursive mutex, so
    // reaching it from here under the lock would deadlock.
    VornDirectPort::lineChanged(retime);
}

void VornSerial::run()
{
    VornSerialReader reader(*this, m_shared, m_driver);
    reader.run();
}
