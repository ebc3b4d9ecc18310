#include "vornreplycheck.h"

#include "portrask.h"
#include "vornchecksums.h"
#include "vornkkmframe.h"
#include "vornserialcodes.h"
#include "vorntrace.h"

namespace {

using Outcome = VornReplyCheck::Outcome;

constexpr int kModbusExtra = 5;
constexpr int kIntExtra = 3;
constexpr int kShtrix2Extra = 9;
constexpr int kShtrix1Extra = 5;
constexpr int kModbusDataLimit = 250;
constexpr int kReplyLimit = 2048;
constexpr int kModbusFixedReply = 8;
// An RTU reply is judged from its fifth byte on, an INT one from its third.
constexpr int kRtuJudged = 5;
constexpr int kIntJudged = 3;
constexpr quint8 kModbusException = 0x80;
constexpr quint8 kPolimasterReplyMark = 0xAA;
constexpr char kAck = 0x06;
constexpr char kShtrix1Start = 0x02;

quint8 at(const QByteArray& d, int i)
{
    return quint8(d.at(i));
}

Outcome waiting()
{
    return Outcome();
}

Outcome ended(int error)
{
    Outcome outcome;
    outcome.kind = Outcome::End;
    outcome.error = error;
    return outcome;
}

Outcome expecting(int length, int extra, bool keepChecking = false)
{
    Outcome outcome;
    outcome.kind = Outcome::Expect;
    outcome.length = length;
    outcome.extra = extra;
    outcome.keepChecking = keepChecking;
    return outcome;
}

Outcome byStopChar()
{
    Outcome outcome;
    outcome.kind = Outcome::StopChar;
    return outcome;
}

// A Modbus exception code of 0 is no code a device sends: the reply is
// malformed, not a success.
Outcome exception(int code)
{
    return ended(code != 0 ? code : VornSerialCodes::FrameReceivedBad);
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// -1 unless both characters are hexadecimal digits.
int hexPair(const QByteArray& d, int i)
{
    const int high = hexDigit(d.at(i));
    const int low = hexDigit(d.at(i + 1));
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

bool countsItsData(quint8 function)
{
    switch (function) {
    case 1: case 2: case 3: case 4: case 12: case 17: case 23: case 24:
        return true;
    default:
        return false;
    }
}

// Writes of one coil or register and the multiple writes answer with eight
// bytes: address, function, two words and the CRC.
bool answersFixed(quint8 function)
{
    return function == 5 || function == 6 || function == 15 || function == 16;
}

// The byte count a read of bits or registers is answered with; -1 for
// other functions.
int rtuByteCount(const QByteArray& request)
{
    const int quantity = at(request, 4) * 256 + at(request, 5);
    switch (at(request, 1)) {
    case 1: case 2:
        return (quantity + 7) / 8;
    case 3: case 4:
        return 2 * quantity;
    default:
        return -1;
    }
}

// A broadcast (address 0) is compared by function alone. A request too short
// to compare with takes any frame.
bool answersRtu(const QByteArray& request, const QByteArray& d)
{
    if (request.size() < 6)
        return true;
    if (at(request, 0) != 0 && at(d, 0) != at(request, 0))
        return false;
    const quint8 function = at(d, 1);
    if ((function & ~kModbusException) != at(request, 1))
        return false;
    const int count = rtuByteCount(request);
    return function >= kModbusException || count < 0 || at(d, 2) == count;
}

// The whole length of a reply of a known function, by its own header; -1
// for what is no such reply (noise, an unknown function), which is judged
// as the reply.
int rtuFrameLength(const QByteArray& d)
{
    const quint8 function = at(d, 1) & ~kModbusException;
    if (!countsItsData(function) && !answersFixed(function))
        return -1;
    if (at(d, 1) >= kModbusException)
        return 5;
    if (answersFixed(function))
        return kModbusFixedReply;
    return at(d, 2) <= kModbusDataLimit ? at(d, 2) + 5 : -1;
}

// Whether the unstuffed body holds the whole frame its length tells: a bad
// or open escape after it (the next frame's start) is no fault of this
// frame, so the reply is judged the same however it was chunked.
bool holdsShtrix2Frame(const QByteArray& body)
{
    return body.size() >= 2 && body.size() >= at(body, 0) + 256 * at(body, 1) + 4;
}

} // namespace

VornReplyCheck::VornReplyCheck(int protocol)
    : m_protocol(protocol)
{
}

Outcome VornReplyCheck::take(PORTRASK& task, const char* chunk, int size, qint32& packetNumber)
{
    if (m_protocol == VornSerialCodes::KkmShtr1 || m_protocol == VornSerialCodes::KkmShtr2) {
        m_line.append(chunk, size);
        return m_protocol == VornSerialCodes::KkmShtr1 ? shtrix1(task) : shtrix2(task, packetNumber);
    }
    task.readData.append(chunk, size);
    switch (m_protocol) {
    case VornSerialCodes::Rtu:
        return rtu(task);
    case VornSerialCodes::Ascii:
        return ascii(task.readData);
    case VornSerialCodes::Polimaster: {
        const Outcome outcome = polimaster(task.readData);
        if (outcome.kind == Outcome::Expect)
            m_protocol = 0;
        return outcome;
    }
    case VornSerialCodes::Int:
        if (task.readData.size() < kIntJudged)
            return waiting();
        m_protocol = 0;
        return expecting(at(task.readData, 0) + 3, kIntExtra);
    default:
        return waiting();
    }
}

int VornReplyCheck::bytesToJudge(const PORTRASK& task) const
{
    switch (m_protocol) {
    case VornSerialCodes::Rtu:
        return m_foreignLeft + qMax(1, kRtuJudged - task.readData.size());
    case VornSerialCodes::Int:
        return qMax(1, kIntJudged - task.readData.size());
    default:
        return 1;
    }
}

// Replies to another request are dropped from the front of the reply, the
// rest of one that is still on its way as it comes.
void VornReplyCheck::skipForeignRtu(PORTRASK& task)
{
    QByteArray& d = task.readData;
    int skipped = qMin(m_foreignLeft, d.size());
    m_foreignLeft -= skipped;
    while (m_foreignLeft == 0 && d.size() - skipped >= kRtuJudged) {
        const QByteArray frame = d.mid(skipped);
        const int length = rtuFrameLength(frame);
        if (length < 0 || answersRtu(task.writeData, frame))
            break;
        const int taken = qMin(length, frame.size());
        skipped += taken;
        m_foreignLeft = length - taken;
    }
    if (skipped == 0)
        return;
    if (task.debug)
        VORN_TRACE_PLAIN << '\t'
                         << QStringLiteral("drop foreign=%1 b '%2'").arg(skipped).arg(QString::fromLatin1(d.left(skipped).toHex()));
    d.remove(0, skipped);
}

Outcome VornReplyCheck::rtu(PORTRASK& task)
{
    skipForeignRtu(task);
    const QByteArray& d = task.readData;
    if (d.size() < kRtuJudged)
        return waiting();
    const quint8 function = at(d, 1);
    if (function >= kModbusException)
        return exception(at(d, 2));
    m_protocol = 0;
    if (answersFixed(function))
        return expecting(kModbusFixedReply, kModbusExtra);
    const int count = countsItsData(function) ? at(d, 2) : (d.size() - 5) & 0xFF;
    if (count > kModbusDataLimit)
        return ended(VornSerialCodes::ModbusDataTooLong);
    return expecting(count + 5, kModbusExtra);
}

Outcome VornReplyCheck::ascii(const QByteArray& d)
{
    if (d.at(0) != ':') {
        m_protocol = 0;
        return byStopChar();
    }
    if (d.size() <= 6)
        return byStopChar();
    const int function = hexPair(d, 3);
    if (function >= kModbusException) {
        const int code = hexPair(d, 5);
        return code < 0 ? ended(VornSerialCodes::CrcMismatch) : exception(code);
    }
    m_protocol = 0;
    return byStopChar();
}

Outcome VornReplyCheck::polimaster(const QByteArray& d) const
{
    if (d.size() <= 4)
        return waiting();
    if (at(d, 4) != kPolimasterReplyMark)
        return ended(VornSerialCodes::PolimasterNoReply);
    const int length = at(d, 2) + 256 * at(d, 3);
    if (length > kReplyLimit)
        return ended(VornSerialCodes::PolimasterDataTooLong);
    return expecting(length + 4, kModbusExtra);
}

// STX, length, data, XOR of length and data; acknowledgement bytes before
// the frame are dropped.
Outcome VornReplyCheck::shtrix1(PORTRASK& task)
{
    int start = 0;
    while (start < m_line.size() && m_line.at(start) == kAck)
        ++start;
    task.readData = m_line.mid(start);
    const QByteArray& d = task.readData;
    if (d.isEmpty())
        return waiting();
    if (d.at(0) != kShtrix1Start)
        return ended(VornSerialCodes::ShtrixNoStart);
    if (d.size() < 2)
        return waiting();
    const int frame = at(d, 1) + 3;
    if (d.size() < frame) {
        if (m_lengthKnown)
            return waiting();
        m_lengthKnown = true;
        return expecting(frame, kShtrix1Extra, true);
    }
    task.cntBytesToRead = frame;
    if (VornChecksums::lrc(d, 1, frame - 1) != at(d, frame - 1))
        return ended(VornSerialCodes::CrcMismatch);
    task.readData = d.mid(2, frame - 3);
    return ended(VornSerialCodes::Ok);
}

// Judged on the whole line every time, so a frame that spans chunks is
// unstuffed and tested like one that came at once.
Outcome VornReplyCheck::shtrix2(PORTRASK& task, qint32& packetNumber)
{
    if (m_line.size() <= 8) {
        task.readData = m_line;
        return waiting();
    }
    QByteArray body;
    const VornKkmFrame::Unstuffed state = VornKkmFrame::unstuff(m_line, 1, &body);
    task.readData = m_line.left(1) + body;
    if (state == VornKkmFrame::Unstuffed::Malformed && !holdsShtrix2Frame(body))
        return ended(VornSerialCodes::FrameReceivedBad);
    const int length = at(body, 0) + 256 * at(body, 1);
    if (length > kReplyLimit)
        return ended(VornSerialCodes::ShtrixDataTooLong);
    if (length == 1)
        return ended(VornSerialCodes::FrameTooLong);
    task.cntBytesToRead = length + 5;
    if (!holdsShtrix2Frame(body)) {
        if (m_lengthKnown)
            return waiting();
        m_lengthKnown = true;
        return expecting(length + 5, kShtrix2Extra, true);
    }
    return shtrix2Complete(task, body.left(length + 4), length, packetNumber);
}

Outcome VornReplyCheck::shtrix2Complete(PORTRASK& task, const QByteArray& body, int length, qint32& packetNumber)
{
    const quint16 crc = VornChecksums::crc16Ccitt(body, length + 2);
    if (at(body, length + 2) != (crc & 0xFF) || at(body, length + 3) != (crc >> 8))
        return ended(VornSerialCodes::CrcMismatch);
    task.num_packet = at(body, 2) + 256u * at(body, 3);
    packetNumber = qint32(task.num_packet);
    if (m_line.at(0) != VornKkmFrame::kStart)
        return ended(VornSerialCodes::ShtrixNoStart);
    task.readData = body.mid(4);
    return ended(VornSerialCodes::Ok);
}
