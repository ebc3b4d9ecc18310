/*
 * Derives the timing of one serial exchange from its line settings and carries its completion and
 * polling rate. Only the constructor runs updateTiming here, so a later change to the line
 * settings needs another call. Copies take the computed timing along.
 */
#include "portrask.h"

#include <cmath>

#include "vornserialclocks.h"

namespace {

constexpr int kTaskSilence = 32;

// No range starts below its divisor, so the integer division never gives 0: 41 gives 5, 2 gives 1.
int intervalFor(int silenceMs)
{
    if (silenceMs > 40)
        return silenceMs / 8;
    if (silenceMs > 30)
        return silenceMs / 6;
    if (silenceMs > 15)
        return silenceMs / 4;
    if (silenceMs > 8)
        return silenceMs / 3;
    if (silenceMs > 1)
        return silenceMs / 2;
    return 1;
}

} // namespace

PORTRASK::PORTRASK()
{
    line.silence = kTaskSilence;
    updateTiming();
}

PORTRASK::PORTRASK(const PORTRASK& other)
{
    *this = other;
}

// Each task keeps its own resultMutex, as a QMutex cannot be copied. Neither mutex is locked here,
// so a caller copying a shared task must hold the source's. A new field has to be added to this
// list.
PORTRASK& PORTRASK::operator=(const PORTRASK& other)
{
    queue = other.queue;
    taskObject = other.taskObject;
    polling = other.polling;
    portName = other.portName;
    line = other.line;
    priority = other.priority;
    timeoutRead = other.timeoutRead;
    writeData = other.writeData;
    readData = other.readData;
    status = other.status;
    error = other.error;
    modbus = other.modbus;
    echo = other.echo;
    debug = other.debug;
    stopChar = other.stopChar;
    num_packet = other.num_packet;
    cmd_packet = other.cmd_packet;
    cntBytesToRead = other.cntBytesToRead;
    timePacket = other.timePacket;
    silence_ms = other.silence_ms;
    intrvl_ms = other.intrvl_ms;
    msPerChar = other.msPerChar;
    completion = other.completion;
    prewriteLock = other.prewriteLock;
    return *this;
}

// A stop code of 3 (one and a half) counts as three bits here.
void PORTRASK::updateTiming()
{
    const int stop = line.stopBits < 4 ? line.stopBits : 2;
    const int bits = line.dataBits + 1 + stop;
    // With 8 data bits and one stop bit at 9600 baud, 10 bits take 1.04 ms, 1.54 with the added
    // half; 32 characters make 49.3, rounded up to 50, and the interval is 50 / 8 = 6.
    msPerChar = bits * 1000.0 / line.baudRate + 0.5;
    const int s = int(std::ceil(msPerChar * line.silence));
    if (s < 1) {
        silence_ms = 1;
        intrvl_ms = 1;
        return;
    }
    silence_ms = s;
    intrvl_ms = intervalFor(s);
}

void PORTRASK::notifyCompletion(Qt::ConnectionType type)
{
    if (completion.end())
        return;
    if (QObject* task = taskObject.data())
        QMetaObject::invokeMethod(task, "setPerformed", type);
}

void PORTRASK::resetPolling()
{
    polling.restart();
}

void PORTRASK::countPolling()
{
    polling.mark();
}

double PORTRASK::pollingPerMinute()
{
    if (polling.expireAfter(VornSerialClocks::rateResetMs()))
        return 0.0;
    return polling.per(VornEventRate::kNsPerMinute);
}
