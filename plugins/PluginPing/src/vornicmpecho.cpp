/*
 * Builds ICMP and ICMPv6 echo requests in a caller's buffer and sorts received datagrams into our
 * reply, another message or too short. Both directions use the same offsets, because a peer
 * returns the identifier, sequence and payload unchanged. The caller passes the same identifier
 * and sequence to buildRequest and readReply; nothing is kept between the calls.
 */
#include "vornicmpecho.h"

#include <cstdlib>
#include <cstring>
#include <sys/socket.h>

namespace {

constexpr int kTypeOffset = 0;
constexpr int kCodeOffset = 1;
constexpr int kChecksumOffset = 2;
constexpr int kIdentOffset = 4;
constexpr int kSequenceOffset = 6;
constexpr int kSecondsOffset = 8;
constexpr int kMicrosecondsOffset = 16;
constexpr int kTimeEnd = 24;
constexpr int kEchoHeader = 8;

void putBigEndian16(uchar* at, quint16 value)
{
    at[0] = uchar(value >> 8);
    at[1] = uchar(value & 0xFF);
}

quint16 bigEndian16(const uchar* at)
{
    return quint16((at[0] << 8) | at[1]);
}

} // namespace

// Sums words in host byte order, so the result must be copied into the packet as it lies in memory
// and not through putBigEndian16.
quint16 VornIcmpEcho::checksum(const uchar* data, int length)
{
    quint32 sum = 0;
    int i = 0;
    for (; i + 1 < length; i += 2) {
        quint16 word;
        std::memcpy(&word, data + i, sizeof(word));
        sum += word;
    }
    // An odd last byte is paired with a zero byte, as if the data were one byte longer.
    if (i < length) {
        const uchar last[2] = {data[i], 0};
        quint16 word;
        std::memcpy(&word, last, sizeof(word));
        sum += word;
    }
    // Two folds are enough: a sum of 0x1FFFF gives 1 + 0xFFFF = 0x10000, and the second fold
    // brings the carry back to give 1.
    sum = (sum >> 16) + (sum & 0xFFFF);
    sum += sum >> 16;
    return quint16(~sum);
}

int VornIcmpEcho::buildRequest(uchar* packet, int family, quint16 ident, quint16 sequence, quint16 dataSize,
                               qint64 seconds, qint64 microseconds)
{
    int fixed = 0;
    quint8 type = 0;
    if (family == AF_INET) {
        fixed = kFixedV4;
        type = kEchoRequestV4;
    } else if (family == AF_INET6) {
        fixed = kFixedV6;
        type = kEchoRequestV6;
    } else {
        return 0;
    }
    // Clears the checksum field too, which must be zero while the sum is taken.
    std::memset(packet, 0, size_t(fixed));
    for (int i = 0; i < dataSize; ++i)
        packet[fixed + i] = uchar(std::rand() & 0xFF);
    packet[kTypeOffset] = type;
    packet[kCodeOffset] = 0;
    putBigEndian16(packet + kIdentOffset, ident);
    putBigEndian16(packet + kSequenceOffset, sequence);
    // The time stays in host byte order, since readReply on this same host is what reads it back.
    std::memcpy(packet + kSecondsOffset, &seconds, sizeof(seconds));
    std::memcpy(packet + kMicrosecondsOffset, &microseconds, sizeof(microseconds));
    const int length = fixed + dataSize;
    // Over IPv6 the kernel replaces it with the pseudo-header checksum.
    const quint16 sum = checksum(packet, length);
    std::memcpy(packet + kChecksumOffset, &sum, sizeof(sum));
    return length;
}

VornIcmpEcho::Reply VornIcmpEcho::readReply(const uchar* datagram, int length, int family, quint16 ident,
                                           quint16 sequence)
{
    Reply reply;
    if (length <= 0)
        return reply;
    if (family == AF_INET) {
        // The low four bits count 32-bit words: a first byte of 0x45 gives 5 * 4 = 20, so 48 bytes
        // are the least accepted.
        reply.offset = (datagram[0] & 0x0F) * 4;
        // The 28 bytes of an IPv4 header's smallest payload the old format
        // asked for: an echo header and the send time's seconds and more.
        if (length < reply.offset + 28)
            return reply;
    } else if (length < kEchoHeader) {
        return reply;
    }
    const uchar* message = datagram + reply.offset;
    const int messageLength = length - reply.offset;
    reply.type = message[kTypeOffset];
    reply.code = message[kCodeOffset];
    reply.ident = bigEndian16(message + kIdentOffset);
    reply.sequence = bigEndian16(message + kSequenceOffset);
    if (messageLength >= kTimeEnd) {
        qint64 seconds;
        qint64 microseconds;
        std::memcpy(&seconds, message + kSecondsOffset, sizeof(seconds));
        std::memcpy(&microseconds, message + kMicrosecondsOffset, sizeof(microseconds));
        // Unsigned arithmetic: a peer's bytes must not overflow a signed sum.
        reply.sentMicroseconds = qint64(quint64(seconds) * 1000000u + quint64(microseconds));
    }
    const quint8 echoReply = family == AF_INET ? kEchoReplyV4 : kEchoReplyV6;
    if (reply.type != echoReply)
        reply.verdict = Verdict::OtherType;
    else if (reply.ident != ident || reply.sequence != sequence)
        reply.verdict = Verdict::OtherEcho;
    else
        reply.verdict = Verdict::Accepted;
    return reply;
}
