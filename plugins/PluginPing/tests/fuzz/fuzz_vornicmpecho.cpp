#include <cstddef>
#include <cstdint>
#include <sys/socket.h>

#include "vornicmpecho.h"

// The first byte picks the family (odd: IPv6), the next four the identifier
// and sequence a ping waits for, the rest is the datagram as a raw socket
// delivers it. A verdict must never read past the datagram, and only an
// echo reply with the identifier and sequence asked for is accepted.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5 || size > size_t(VornIcmpEcho::kDatagramSize))
        return 0;
    const int family = (data[0] & 1) ? AF_INET6 : AF_INET;
    const quint16 ident = quint16((data[1] << 8) | data[2]);
    const quint16 sequence = quint16((data[3] << 8) | data[4]);
    const uint8_t* datagram = data + 5;
    const int length = int(size - 5);
    const VornIcmpEcho::Reply reply = VornIcmpEcho::readReply(datagram, length, family, ident, sequence);
    if (reply.verdict == VornIcmpEcho::Verdict::TooShort)
        return 0;
    if (reply.offset < 0 || reply.offset + 8 > length)
        __builtin_trap();
    if (reply.verdict == VornIcmpEcho::Verdict::Accepted) {
        const quint8 echoReply = family == AF_INET ? VornIcmpEcho::kEchoReplyV4 : VornIcmpEcho::kEchoReplyV6;
        if (reply.type != echoReply || reply.ident != ident || reply.sequence != sequence)
            __builtin_trap();
    }
    return 0;
}
