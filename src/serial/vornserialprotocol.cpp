/*
 * Checks a task's request against its protocol and frames it where needed, before it is written.
 * prepareFrame() chooses by task.modbus: RTU, ASCII, Polimaster and INT requests are only checked,
 * while the two Shtrix kinds have writeData replaced by a complete frame. Framing also advances
 * the caller's packet number and records it in the task with the command byte. An already framed
 * task must not be passed again, as it would be wrapped twice.
 */
#include "vornserialprotocol.h"

#include "portrask.h"
#include "vornchecksums.h"
#include "vornkkmframe.h"
#include "vornserialcodes.h"

namespace {

constexpr int kRtuMinimum = 7;
constexpr int kAsciiMinimum = 16;
constexpr int kPolimasterMinimum = 13;
constexpr int kIntMinimum = 3;
constexpr int kPolimasterRequestMark = 0x55;
constexpr int kPolimasterMarkAt = 4;
constexpr quint16 kShtrix2MaxLength = 0x2FFF;
constexpr quint16 kShtrix1MaxLength = 255;
constexpr char kShtrix1Start = 0x02;

void appendLow16(QByteArray& bytes, quint32 value)
{
    // Low byte first: 0x1234 is appended as 34 12, and higher bits are dropped.
    bytes.append(char(value & 0xFF)).append(char((value >> 8) & 0xFF));
}

void nextPacket(PORTRASK& task, qint32& packetNumber)
{
    ++packetNumber;
    // The running number keeps counting while the task holds its low 16 bits: after 65535 comes
    // 65536, stored as 0.
    task.num_packet = quint32(packetNumber) & 0xFFFF;
}

} // namespace

int VornSerialProtocol::prepareFrame(PORTRASK& task, qint32& packetNumber)
{
    const int size = task.writeData.size();
    switch (task.modbus) {
    case VornSerialCodes::Rtu:
        return size < kRtuMinimum ? VornSerialCodes::NotEnoughToSend : VornSerialCodes::Ok;
    case VornSerialCodes::Ascii:
        if (size < kAsciiMinimum)
            return VornSerialCodes::NotEnoughToSend;
        return task.writeData.at(0) == ':' ? VornSerialCodes::Ok : VornSerialCodes::FrameSentBad;
    case VornSerialCodes::Polimaster:
        if (size < kPolimasterMinimum)
            return VornSerialCodes::NotEnoughToSend;
        return quint8(task.writeData.at(kPolimasterMarkAt)) == kPolimasterRequestMark
                   ? VornSerialCodes::Ok
                   : VornSerialCodes::PolimasterNoRequest;
    case VornSerialCodes::KkmShtr1:
        return frameShtrix1(task, packetNumber);
    case VornSerialCodes::KkmShtr2:
        return frameShtrix2(task, packetNumber);
    case VornSerialCodes::Int:
        return size < kIntMinimum ? VornSerialCodes::NotEnoughToSend : VornSerialCodes::Ok;
    default:
        // Codes without a case here, None among them, are sent as written.
        return VornSerialCodes::Ok;
    }
}

// STX, the length of the data, the data, then the XOR of the length and
// the data bytes.
int VornSerialProtocol::frameShtrix1(PORTRASK& task, qint32& packetNumber)
{
    const quint16 length = quint16(task.writeData.size() + 2);
    // Tested before nextPacket(), so a refused request uses up no number. 253 data bytes give 255
    // and pass; 254 give 256 and are refused.
    if (length > kShtrix1MaxLength)
        return VornSerialCodes::FrameTooLong;
    nextPacket(task, packetNumber);
    // Read while writeData is still the bare request; after framing, its first byte is the start
    // byte.
    task.cmd_packet = quint8(task.writeData.at(0));
    QByteArray frame(1, kShtrix1Start);
    frame.append(char(task.writeData.size())).append(task.writeData);
    // Starts at index 1 to leave STX out of the sum. The single data byte 0x10 gives the frame 02
    // 01 10 11.
    frame.append(char(VornChecksums::lrc(frame, 1, frame.size())));
    task.writeData = frame;
    return VornSerialCodes::Ok;
}

// 0x8F, then stuffed: the length of packet number and data, the packet
// number, the data and the CRC-16/CCITT of all three, low bytes first.
int VornSerialProtocol::frameShtrix2(PORTRASK& task, qint32& packetNumber)
{
    const quint16 length = quint16(task.writeData.size() + 2);
    if (length > kShtrix2MaxLength)
        return VornSerialCodes::FrameTooLong;
    nextPacket(task, packetNumber);
    QByteArray body;
    // Two bytes of length and two of CRC around the counted part: 3 data bytes give length 5 and a
    // body of 9 before stuffing.
    body.reserve(length + 4);
    appendLow16(body, length);
    appendLow16(body, quint32(packetNumber));
    body.append(task.writeData);
    task.cmd_packet = quint8(task.writeData.at(0));
    appendLow16(body, VornChecksums::crc16Ccitt(body, body.size()));
    // The start byte is added after stuffing, so it alone stays unescaped and marks the beginning
    // of the frame.
    task.writeData = VornKkmFrame::kStart + VornKkmFrame::stuffed(body);
    return VornSerialCodes::Ok;
}
