#ifndef VORNICMPECHO_H
#define VORNICMPECHO_H

#include <QtGlobal>

// The ICMP and ICMPv6 echo messages as bytes: the request a ping sends and
// the judgement of one datagram read back. No socket is involved, so both
// are tested and fuzzed on plain buffers.
class VornIcmpEcho
{
public:
    VornIcmpEcho() = delete;

    // Fixed part of a request: header, send time and, over IPv4, 20 zero
    // bytes that peers of the old format expect before the data.
    static constexpr int kFixedV4 = 44;
    static constexpr int kFixedV6 = 24;
    static constexpr int kMaxData = 65535;
    // Room for the largest request a task can ask for.
    static constexpr int kPacketSize = kFixedV4 + kMaxData;
    // An IPv4 datagram is at most this long, header included.
    static constexpr int kDatagramSize = 65536;

    static constexpr quint8 kEchoReplyV4 = 0;
    static constexpr quint8 kEchoRequestV4 = 8;
    static constexpr quint8 kEchoRequestV6 = 128;
    static constexpr quint8 kEchoReplyV6 = 129;

    // RFC 1071 over `length` bytes, to be stored in memory order.
    static quint16 checksum(const uchar* data, int length);

    // Writes the request into `packet` (kPacketSize bytes) and returns its
    // length; 0 for a family other than AF_INET or AF_INET6.
    static int buildRequest(uchar* packet, int family, quint16 ident, quint16 sequence, quint16 dataSize,
                            qint64 seconds, qint64 microseconds);

    enum class Verdict {
        // Our echo reply: the exchange is done.
        Accepted,
        // Shorter than an IP header and an echo header.
        TooShort,
        // Another ICMP message (our own request looped back, an error, a
        // neighbour discovery message).
        OtherType,
        // An echo reply to another process or to an earlier request.
        OtherEcho,
    };

    struct Reply
    {
        Verdict verdict = Verdict::TooShort;
        // Where the ICMP message starts in the datagram.
        int offset = 0;
        quint8 type = 0;
        quint8 code = 0;
        quint16 ident = 0;
        quint16 sequence = 0;
        // The send time the reply echoes, in microseconds; -1 when the
        // message is too short to carry it.
        qint64 sentMicroseconds = -1;
    };

    // Judges one datagram as a raw socket of `family` delivers it: over
    // IPv4 with its IP header, over IPv6 the ICMPv6 message alone.
    static Reply readReply(const uchar* datagram, int length, int family, quint16 ident, quint16 sequence);
};

#endif
