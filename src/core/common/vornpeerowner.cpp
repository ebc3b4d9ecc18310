/*
 * Tells which local user is at the far end of an accepted TCP connection by reading the kernel's
 * socket tables as text. ofAccepted asks the descriptor for its two ends and hands each table to
 * find, which splits the rows into columns, decodes the hex endpoints and compares them crosswise.
 * The parsers work on spans inside the table's buffer and return false on malformed text, so such
 * a row is passed over. No state is kept between calls.
 */
#include "vornpeerowner.h"

#include <QFile>
#include <QtEndian>

#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Columns of a row: "sl local rem st tx:rx tr:when retrnsmt uid timeout inode".
constexpr int kLocalColumn = 1;
constexpr int kRemoteColumn = 2;
constexpr int kUidColumn = 7;
constexpr int kInodeColumn = 9;
constexpr int kColumns = kInodeColumn + 1;
constexpr int kIpv4Digits = 8;
constexpr int kIpv6Digits = 32;
constexpr int kPortDigits = 4;

const char* const kTables[] = {"/proc/net/tcp", "/proc/net/tcp6"};

// A piece of the table's text, not null-terminated and valid only while that text lives.
struct Span
{
    const char* begin = nullptr;
    int size = 0;
};

// Reads exactly the given number of characters, so the caller checks the length first; more than 8
// digits would not fit the result. On failure the value is left untouched.
bool parseHex(const char* text, int digits, quint32* value)
{
    quint32 result = 0;
    for (int i = 0; i < digits; ++i) {
        const char c = text[i];
        int digit = 0;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else
            return false;
        result = (result << 4) | quint32(digit);
    }
    *value = result;
    return true;
}

bool parseDecimal(Span span, quint64* value)
{
    // Nineteen digits always fit 64 bits, so the loop below cannot overflow.
    if (span.size == 0 || span.size > 19)
        return false;
    quint64 result = 0;
    for (int i = 0; i < span.size; ++i) {
        const char c = span.begin[i];
        if (c < '0' || c > '9')
            return false;
        result = result * 10 + quint64(c - '0');
    }
    *value = result;
    return true;
}

// The kernel prints each 32-bit word of an address as the number its bytes
// make in this machine's order, so the bytes come back by storing the
// number the same way.
bool parseEndpoint(Span span, VornPeerOwner::Endpoint* endpoint)
{
    // The length alone tells the family: "0100007F:1F90" has 13 characters, and 13 - 1 - 4 leaves
    // 8 for IPv4. A shorter text fails this test before it is indexed.
    const int digits = span.size - 1 - kPortDigits;
    if ((digits != kIpv4Digits && digits != kIpv6Digits) || span.begin[digits] != ':')
        return false;
    quint8 bytes[16];
    for (int word = 0; word < digits / kIpv4Digits; ++word) {
        quint32 value = 0;
        if (!parseHex(span.begin + word * kIpv4Digits, kIpv4Digits, &value))
            return false;
        // On a little-endian machine 0100007F is stored as 7F 00 00 01, which is 127.0.0.1.
        std::memcpy(bytes + word * 4, &value, 4);
    }
    quint32 port = 0;
    if (!parseHex(span.begin + digits + 1, kPortDigits, &port))
        return false;
    // The port is printed as a plain number, so it needs no byte swap: 1F90 is 8080.
    endpoint->port = quint16(port);
    if (digits == kIpv4Digits)
        endpoint->address.setAddress(qFromBigEndian<quint32>(bytes));
    else
        endpoint->address.setAddress(bytes);
    return true;
}

bool sameEndpoint(const VornPeerOwner::Endpoint& a, const VornPeerOwner::Endpoint& b)
{
    return a.port == b.port && a.address.isEqual(b.address, QHostAddress::ConvertV4MappedToIPv4);
}

// Splits one row at blanks into its first kColumns columns; false when it
// has fewer (the heading has more, but its columns do not parse).
bool columnsOf(const char* line, const char* end, Span* columns)
{
    int count = 0;
    const char* at = line;
    while (count < kColumns) {
        while (at < end && *at == ' ')
            ++at;
        if (at == end)
            return false;
        const char* start = at;
        while (at < end && *at != ' ')
            ++at;
        columns[count++] = Span{start, int(at - start)};
    }
    return true;
}

// One end of the socket, the peer's or our own. On failure the address stays null, which is what
// ofAccepted tests for.
VornPeerOwner::Endpoint endpointOf(int descriptor, bool peer)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    auto* raw = reinterpret_cast<sockaddr*>(&address);
    const int result = peer ? ::getpeername(descriptor, raw, &length) : ::getsockname(descriptor, raw, &length);
    VornPeerOwner::Endpoint endpoint;
    if (result != 0)
        return endpoint;
    endpoint.address.setAddress(raw);
    // Unlike in the table, the port here is in network byte order.
    if (address.ss_family == AF_INET)
        endpoint.port = qFromBigEndian(reinterpret_cast<const sockaddr_in*>(raw)->sin_port);
    else if (address.ss_family == AF_INET6)
        endpoint.port = qFromBigEndian(reinterpret_cast<const sockaddr_in6*>(raw)->sin6_port);
    return endpoint;
}

} // namespace

uint VornPeerOwner::hostUser()
{
    return uint(::geteuid());
}

VornPeerOwner VornPeerOwner::find(const QByteArray& table, const Endpoint& peer, const Endpoint& local)
{
    VornPeerOwner owner;
    const char* at = table.constData();
    const char* const end = at + table.size();
    while (at < end) {
        const char* lineEnd = static_cast<const char*>(std::memchr(at, '\n', size_t(end - at)));
        if (!lineEnd)
            lineEnd = end;
        Span columns[kColumns];
        Endpoint rowLocal;
        Endpoint rowRemote;
        quint64 uid = 0;
        quint64 inode = 0;
        // columnsOf comes first because the spans are filled only when it succeeds. The row
        // belongs to the peer's socket, so its local end is compared with peer and its remote end
        // with local.
        if (columnsOf(at, lineEnd, columns) && parseEndpoint(columns[kLocalColumn], &rowLocal)
            && parseEndpoint(columns[kRemoteColumn], &rowRemote) && sameEndpoint(rowLocal, peer)
            && sameEndpoint(rowRemote, local) && parseDecimal(columns[kUidColumn], &uid)
            && parseDecimal(columns[kInodeColumn], &inode)) {
            // Inode 0: no process holds the socket; its uid column means
            // nothing then.
            if (inode == 0) {
                // The search goes on, since a later row with the same ends may have an owner.
                owner.m_state = State::Unowned;
            } else {
                owner.m_state = State::Owned;
                owner.m_uid = uint(uid);
                return owner;
            }
        }
        // After a last row without a line end this lies past end, hence the loop's < test.
        at = lineEnd + 1;
    }
    return owner;
}

VornPeerOwner VornPeerOwner::ofAccepted(qintptr descriptor, Endpoint* peer)
{
    const Endpoint far = endpointOf(int(descriptor), true);
    const Endpoint near = endpointOf(int(descriptor), false);
    if (peer)
        *peer = far;
    VornPeerOwner owner;
    if (far.address.isNull() || near.address.isNull())
        return owner;
    // An IPv4 peer of a listener on both families sits in the IPv4 table
    // while the accepted socket is IPv6: look in both.
    for (const char* path : kTables) {
        QFile file(QString::fromLatin1(path));
        // A table that cannot be opened is skipped and the other still counts.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const VornPeerOwner found = find(file.readAll(), far, near);
        if (found.state() == State::Owned)
            return found;
        // Kept only as the answer in reserve: the next table may still give an owner, and a
        // NotFound there does not overwrite it.
        if (found.state() == State::Unowned)
            owner = found;
    }
    return owner;
}
