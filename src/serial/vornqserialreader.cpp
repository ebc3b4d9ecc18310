/*
 * Implements the reader's device steps over a Qt serial port obtained from a loaded module.
 * prepare creates and configures the port once; later opens and closes reuse the same object. The
 * remaining steps use it without a null check, relying on run to stop when prepare fails.
 */
#include "vornqserialreader.h"

#include <QElapsedTimer>
#include <QThread>

#include "vornlog.h"
#include "vornqserial.h"
#include "vornserialline.h"
#include "vornserialportsapi.h"
#include "vornserialportsmodule.h"
#include "vornserialwaits.h"

namespace {

constexpr int kChunkSize = 2048;
constexpr int kFailurePauseMs = 250;
constexpr unsigned long kReadDelayUs = 500;
constexpr int kMaxSleepMs = 511;

} // namespace

VornQSerialReader::VornQSerialReader(VornQSerial& port, VornReaderState& state)
    : VornPortReader(port, state)
    , m_qserial(port)
{
}

VornQSerialReader::~VornQSerialReader() = default;

// Without the module the thread ends as when the port refuses a setting,
// and says why. The codes are the Qt serial port's own enumeration values.
bool VornQSerialReader::prepare()
{
    VornSerialPortsApi* ports = VornSerialPortsModule::api();
    if (!ports) {
        logNotOpened(VornSerialPortsModule::failure());
        return false;
    }
    const VornLineState line = m_qserial.lineForCopy();
    m_port = ports->newLine(m_qserial.portName());
    return m_port->configure(line.baudRate, line.dataBits, line.stopBits, line.parity, line.flowControl);
}

bool VornQSerialReader::deviceOpen()
{
    // The null test covers the time before prepare has created the port.
    return m_port && m_port->isOpen();
}

bool VornQSerialReader::openDevice()
{
    return m_port->open();
}

void VornQSerialReader::closeDeviceOnly()
{
    m_port->close();
}

QString VornQSerialReader::failureText()
{
    return m_port->errorString();
}

void VornQSerialReader::discardInput()
{
    // The chunk serves as scratch space here, and an error ends the loop as well as an empty port.
    while (m_port->read(m_chunk, kChunkSize) > 0) {
    }
    m_port->clear();
}

// The port keeps what the device has no room for yet and sends it on.
int VornQSerialReader::writeBytes(const QByteArray& data)
{
    const qint64 written = m_port->write(data);
    // The wait is bounded by the line time of the bytes accepted. A result of 0 or below skips it,
    // and transmitStep treats that as a failure.
    if (written > 0)
        m_port->waitForBytesWritten(m_qserial.lineTimeMs(int(written)));
    return int(written);
}

void VornQSerialReader::setLines(bool rts, bool dtr, bool on)
{
    // A line whose delay is 0 arrives here as false and keeps its state.
    if (rts)
        m_port->setRequestToSend(on);
    if (dtr)
        m_port->setDataTerminalReady(on);
}

void VornQSerialReader::receiveStep()
{
    QElapsedTimer wait;
    wait.start();
    bool ready = m_port->bytesAvailable() > 0;
    // Waiting in slices lets a halt be noticed between them. With a silence of 1499 ms and an
    // interval of 700, each slice is 511 ms, and a quiet wait ends after the third, near 1533.
    while (!ready && !halted() && wait.elapsed() < m_qserial.silence_ms())
        ready = m_port->waitForReadyRead(qMin(m_qserial.intrvl_ms(), kMaxSleepMs));
    if (!ready)
        VornSerialWaits::processEvents(m_qserial.silence_ms());
    if (halted())
        return;
    // Gives a frame that has just begun time to grow: at 115200 baud and ten bits a byte, about 5
    // more bytes.
    QThread::usleep(kReadDelayUs);
    // Tried even after a quiet wait, so bytes that came while events were processed are still
    // taken. A count of 0 is neither a failure nor a delivery.
    const qint64 n = m_port->read(m_chunk, kChunkSize);
    if (n < 0) {
        failure(VornQSerial::tr("ошибка чтения из порта: '%1'"), kFailurePauseMs);
        return;
    }
    if (n > 0 && !halted())
        deliver(m_chunk, int(n));
}
