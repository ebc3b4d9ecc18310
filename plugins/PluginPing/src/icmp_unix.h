#ifndef ICMP_UNIX_H
#define ICMP_UNIX_H

#include <QString>
#include <QtGlobal>

#include <sys/socket.h>
#include <sys/time.h>

#include "vornicmpecho.h"

// The whole state of one echo exchange; made zero-filled for each exchange
// and freed after it, so nothing of one exchange reaches the next.
struct ping_context
{
    int family;
    int sockfd;
    int data_size;
    int timeout_ms;
    int ident;
    quint16 seq;
    quint32 addr_len;
    bool debug;
    sockaddr_storage addr;
    char addr_text[46];
    uchar packet[VornIcmpEcho::kPacketSize];
    uchar received[VornIcmpEcho::kDatagramSize];
};

// One synchronous echo exchange with a numeric IPv4 or IPv6 address: the
// round trip in nanoseconds, or -1 (address, socket or time-out setting),
// -3 (the system refused the request), -4 (no reply in time), -5 (no
// memory), -7 (a family other than IPv4 and IPv6). Holds the process-wide exchange lock
// throughout, so the exchanges of all targets run one at a time.
qint64 SendIcmpRequest(const char* address, quint16 dataSize, quint32 timeoutMs, quint16 sequence, bool debug);

qint64 ping_sync(ping_context* context);
int create_icmp_socket(ping_context* context);
void set_timeout(timeval* value, int milliseconds);
int send_icmp_request(ping_context* context);
quint16 calculate_checksum(const uchar* data, int length);
int receive_icmp_reply(ping_context* context, quint64* roundTripUs);
// The Russian description of an ICMP type and code, written as a line.
QString get_icmp_err(quint8 type, quint8 code, int family);

#endif
