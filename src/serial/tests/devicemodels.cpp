/*
 * Builds requests and canned device replies for the serial tests. A reply is a list of chunks, cut
 * at places where a reader has to cope with a partial frame; an empty list means the device stays
 * silent. The functions keep no state, so equal requests get equal replies.
 */
#include "devicemodels.h"

#include "vornchecksums.h"
#include "vornkkmframe.h"

QByteArray DeviceModels::withCrc16(QByteArray frame)
{
    // The low byte goes first: a checksum of 0x1234 is appended as 34 12.
    const quint16 crc = VornChecksums::crc16(frame, frame.size());
    return frame.append(char(crc & 0xFF)).append(char(crc >> 8));
}

QByteArray DeviceModels::readRegisters(quint8 address, int count)
{
    const char request[] = {char(address), 3, 0, 0, 0, char(count)};
    return withCrc16(QByteArray(request, sizeof request));
}

QByteArrayList DeviceModels::modbusRtu(const QByteArray& request, Rtu mode)
{
    if (mode == Rtu::Silence || request.size() < 8)
        return {};
    const char address = request.at(0);
    if (mode == Rtu::Exception) {
        const char reply[] = {address, char(request.at(1) | 0x80), 2};
        return {withCrc16(QByteArray(reply, sizeof reply))};
    }
    // Reached in the remaining modes too, so BadCrc, HeaderOnly and NoCrc do not alter this echo.
    if (request.at(1) == 6)
        return {request.left(5), request.mid(5)};
    // Only the low byte of the quantity is used. A count of 2 gives a byte count of 4 and the data
    // 00 0A 00 0B.
    const int count = quint8(request.at(5));
    QByteArray reply;
    reply.append(address).append(char(3)).append(char(2 * count));
    for (int i = 0; i < count; ++i)
        reply.append(char(0)).append(char(0x0A + i));
    if (mode == Rtu::HeaderOnly)
        return {reply.left(3)};
    if (mode == Rtu::NoCrc)
        return {reply.left(3), reply.mid(3)};
    reply = withCrc16(reply);
    // XOR with a nonzero value changes the byte whatever it was, so the check is certain to fail.
    if (mode == Rtu::BadCrc)
        reply[reply.size() - 1] = char(reply.at(reply.size() - 1) ^ 0x55);
    return {reply.left(3), reply.mid(3)};
}

QByteArrayList DeviceModels::intDevice(const QByteArray& request)
{
    Q_UNUSED(request)
    const QByteArray reply = QByteArray::fromHex("0501020304050a0b");
    return {reply.left(6), reply.mid(6)};
}

QByteArrayList DeviceModels::kkmShtrix2(const QByteArray& request)
{
    QByteArray body;
    if (VornKkmFrame::unstuff(request, 1, &body) != VornKkmFrame::Unstuffed::Whole || body.size() < 4)
        return {};
    QByteArray reply;
    reply.append(char(5)).append(char(0)).append(body.mid(2, 2)).append(QByteArray::fromHex("108f00"));
    // The checksum covers the unstuffed bytes and is then stuffed along with them.
    const quint16 crc = VornChecksums::crc16Ccitt(reply, reply.size());
    reply.append(char(crc & 0xFF)).append(char(crc >> 8));
    const QByteArray line = VornKkmFrame::kStart + VornKkmFrame::stuffed(reply);
    // The cut follows the first 9F in the line, so an escaped byte in the packet number would move
    // it forward.
    const int split = line.indexOf(char(0x9F)) + 1;
    return {line.left(split), line.mid(split)};
}
