#include <cstddef>
#include <cstdint>

#include "portrask.h"
#include "vornchecksums.h"
#include "vornreplycheck.h"
#include "vornserialcodes.h"

// The input's first bytes choose the protocol with the trace of skipped
// frames on or off and a read request (address, function 1..4, 1..256
// items); the rest arrives in chunks of 1..16 bytes,
// each led by a byte giving its size, until the check is done with it.
// No chunk shorter than the count the check asks for may decide anything.
namespace {

using Outcome = VornReplyCheck::Outcome;

constexpr int kHeader = 4;
constexpr int kProtocols = 7;
constexpr int kAddresses = 4;
constexpr int kReadFunctions = 4;
constexpr int kLongestChunk = 16;
constexpr quint8 kModbusException = 0x80;
constexpr int kModbusDataLimit = 250;

struct Input
{
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    bool atEnd() const { return at >= size; }
    quint8 next() { return atEnd() ? 0 : data[at++]; }
};

QByteArray readRequest(quint8 address, quint8 function, int quantity)
{
    QByteArray request;
    request.append(char(address)).append(char(function)).append(2, '\0');
    request.append(char(quantity >> 8)).append(char(quantity & 0xFF));
    const quint16 crc = VornChecksums::crc16(request, request.size());
    request.append(char(crc & 0xFF)).append(char(crc >> 8));
    return request;
}

int byteCount(const QByteArray& request)
{
    const int quantity = quint8(request.at(4)) * 256 + quint8(request.at(5));
    return request.at(1) <= 2 ? (quantity + 7) / 8 : 2 * quantity;
}

// A frame of a Modbus function whose replies tell their own length: one
// that does not answer the request is another request's reply.
bool knownFrame(const QByteArray& reply)
{
    const quint8 function = quint8(reply.at(1));
    switch (function & ~kModbusException) {
    case 1: case 2: case 3: case 4: case 12: case 17: case 23: case 24:
        return function >= kModbusException || quint8(reply.at(2)) <= kModbusDataLimit;
    case 5: case 6: case 15: case 16:
        return true;
    default:
        return false;
    }
}

bool sameAddress(const QByteArray& request, const QByteArray& reply)
{
    return request.at(0) == 0 || reply.at(0) == request.at(0);
}

// An exception or a reply the RTU check settles on answers the request, or
// is no frame of a known function at all (noise is judged as the reply).
void checkRtu(const PORTRASK& task, const Outcome& outcome)
{
    const QByteArray& request = task.writeData;
    const QByteArray& reply = task.readData;
    if (outcome.kind == Outcome::End && outcome.error == VornSerialCodes::Ok)
        __builtin_trap();
    if (outcome.kind == Outcome::Wait || outcome.kind == Outcome::StopChar || reply.size() < 3)
        return;
    if (!knownFrame(reply))
        return;
    const quint8 function = quint8(reply.at(1));
    if (!sameAddress(request, reply) || (function & ~kModbusException) != quint8(request.at(1)))
        __builtin_trap();
    const bool withCount = function < kModbusException && outcome.kind == Outcome::Expect;
    if (withCount && quint8(reply.at(2)) != byteCount(request))
        __builtin_trap();
}

void checkKkm(int protocol, const PORTRASK& task, const Outcome& outcome, qint32 packetNumber)
{
    if (outcome.kind != Outcome::End || outcome.error != VornSerialCodes::Ok)
        return;
    if (protocol == VornSerialCodes::KkmShtr1 && task.readData.size() != task.cntBytesToRead - 3)
        __builtin_trap();
    if (protocol == VornSerialCodes::KkmShtr2
        && (task.readData.size() != task.cntBytesToRead - 5 || packetNumber != qint32(task.num_packet)))
        __builtin_trap();
}

// Outside the KKM protocols the check only drops skipped frames from the
// front of what came.
void check(int protocol, const PORTRASK& task, const QByteArray& received, const Outcome& outcome,
           qint32 packetNumber)
{
    const bool kkm = protocol == VornSerialCodes::KkmShtr1 || protocol == VornSerialCodes::KkmShtr2;
    if (!kkm && !received.endsWith(task.readData))
        __builtin_trap();
    if (outcome.length < 0 || outcome.extra < 0)
        __builtin_trap();
    if (outcome.kind == Outcome::Expect && outcome.length == 0)
        __builtin_trap();
    if (protocol == VornSerialCodes::Rtu)
        checkRtu(task, outcome);
    else
        checkKkm(protocol, task, outcome, packetNumber);
}

// The trace of skipped frames is formatted but not printed.
void dropMessage(QtMsgType, const QMessageLogContext&, const QString&)
{
}

bool done(const VornReplyCheck& replyCheck, const Outcome& outcome)
{
    return !replyCheck.active() || outcome.kind == Outcome::End
           || (outcome.kind == Outcome::Expect && !outcome.keepChecking);
}

// A KKM reply is judged on its whole line: what follows the bytes it ended
// on, and how they were chunked, never fails a good reply nor passes a bad
// one (which fault is named first may differ).
void checkKkmSettled(int protocol, const QByteArray& line, const Outcome& outcome)
{
    if (protocol != VornSerialCodes::KkmShtr1 && protocol != VornSerialCodes::KkmShtr2)
        return;
    if (outcome.kind != Outcome::End)
        return;
    PORTRASK task;
    VornReplyCheck replyCheck(protocol);
    qint32 packetNumber = 0;
    const Outcome atOnce = replyCheck.take(task, line.constData(), line.size(), packetNumber);
    const bool good = outcome.error == VornSerialCodes::Ok;
    if (atOnce.kind != Outcome::End || (atOnce.error == VornSerialCodes::Ok) != good)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kHeader)
        return 0;
    qInstallMessageHandler(dropMessage);
    Input input{data, size};
    const quint8 first = input.next();
    const int protocol = first % kProtocols;
    const quint8 address = input.next() % kAddresses;
    const quint8 function = input.next() % kReadFunctions + 1;
    const int quantity = input.next() + 1;
    PORTRASK task;
    task.writeData = readRequest(address, function, quantity);
    task.debug = first / kProtocols % 2 == 1;
    VornReplyCheck replyCheck(protocol);
    qint32 packetNumber = 0;
    QByteArray received;
    Outcome outcome;
    while (!input.atEnd() && !done(replyCheck, outcome)) {
        const size_t chunk = qMin<size_t>(input.next() % kLongestChunk + 1, input.size - input.at);
        if (chunk == 0)
            break;
        const char* bytes = reinterpret_cast<const char*>(data + input.at);
        received.append(bytes, int(chunk));
        const int asked = replyCheck.bytesToJudge(task);
        if (asked < 1)
            __builtin_trap();
        outcome = replyCheck.take(task, bytes, int(chunk), packetNumber);
        input.at += chunk;
        // The exchange sleeps while the bytes the check asked for come:
        // fewer of them may decide nothing.
        if (int(chunk) < asked && outcome.kind != Outcome::Wait)
            __builtin_trap();
        check(protocol, task, received, outcome, packetNumber);
    }
    const QByteArray rest(reinterpret_cast<const char*>(data + input.at), int(input.size - input.at));
    checkKkmSettled(protocol, received + rest, outcome);
    return 0;
}
