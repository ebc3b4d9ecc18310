#include <QByteArray>
#include <QHostAddress>

#include <cstddef>
#include <cstdint>

#include "vornnetworklimits.h"
#include "vornudpfragments.h"

using Offer = VornUdpFragments::Offer;

namespace {

// The largest message the fuzzed receiver takes: small, so its bounds on
// bytes and assemblies are reached within a short input.
constexpr quint32 kMaxTotal = 10000;
constexpr int kSenders = 8;
constexpr qint64 kStart = 1700000000000;

// One input is a run of records: a flags byte, a big-endian 16-bit length
// and that many bytes of datagram. Flags: bit 0 signs the datagram anew (a
// fuzzer cannot find a MAC), bits 1-3 pick the sender's port, bit 4 lets
// seven seconds pass and expires, bit 5 clears the table.
struct Record
{
    quint8 flags = 0;
    QByteArray datagram;
};

bool nextRecord(const uint8_t*& at, const uint8_t* end, Record* record)
{
    if (end - at < 3)
        return false;
    record->flags = at[0];
    const int length = (at[1] << 8) | at[2];
    at += 3;
    const int taken = int(qMin<std::ptrdiff_t>(length, end - at));
    record->datagram = QByteArray(reinterpret_cast<const char*>(at), taken);
    at += taken;
    return true;
}

void signAnew(QByteArray* datagram, const QByteArray& key)
{
    if (datagram->size() < VornUdpFragments::kOverhead)
        return;
    const QByteArray mac = VORNNetworkLimits::hmacSha256(
        key, datagram->left(VornUdpFragments::kHeader) + datagram->mid(VornUdpFragments::kOverhead));
    datagram->replace(VornUdpFragments::kHeader, VornUdpFragments::kMac, mac);
}

quint32 declaredTotal(const QByteArray& datagram)
{
    const auto* b = reinterpret_cast<const uchar*>(datagram.constData()) + 21;
    return (quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | b[3];
}

void checkBounds(const VornUdpFragments& fragments, const QHostAddress& sender)
{
    quint64 perSenders = 0;
    for (int port = 0; port < kSenders; ++port) {
        const quint64 held = fragments.bytesPending(sender, quint16(port));
        if (held > fragments.maxBytesPerSender())
            __builtin_trap();
        perSenders += held;
    }
    if (perSenders != fragments.bytesPending() || fragments.bytesPending() > fragments.maxBytesPending()
        || fragments.assemblies() > VornUdpFragments::kMaxAssemblies)
        __builtin_trap();
}

// A message cut by the writer comes back whole whatever the order.
void checkRoundTrip(const QByteArray& message, const QByteArray& key)
{
    if (message.size() > int(kMaxTotal))
        return;
    VornUdpFragments fragments;
    fragments.setMaxTotal(kMaxTotal);
    const QList<QByteArray> datagrams = VornUdpFragments::split(message, key, 42);
    QByteArray whole;
    for (int i = datagrams.size() - 1; i >= 0; --i) {
        const Offer offer = fragments.offer(datagrams.at(i), QHostAddress::LocalHost, 1, key, kStart, &whole);
        if ((offer == Offer::Completed) != (i == 0))
            __builtin_trap();
    }
    if (whole != message || fragments.assemblies() != 0 || fragments.bytesPending() != 0)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QByteArray key = VornUdpFragments::macKey(VornUdpFragments::defaultLabel(), QString());
    const QHostAddress sender(QHostAddress::LocalHost);
    VornUdpFragments fragments;
    fragments.setMaxTotal(kMaxTotal);
    qint64 now = kStart;
    const uint8_t* at = data;
    const uint8_t* end = data + size;
    Record record;
    bool first = true;
    while (nextRecord(at, end, &record)) {
        if (first)
            checkRoundTrip(record.datagram, key);
        first = false;
        if (record.flags & 0x01)
            signAnew(&record.datagram, key);
        if (record.flags & 0x10) {
            now += 7000;
            fragments.expire(now, 500);
        }
        if (record.flags & 0x20)
            fragments.clear();
        QByteArray message("left over");
        const Offer offer = fragments.offer(record.datagram, sender, quint16((record.flags >> 1) & 0x07), key,
                                            ++now, &message);
        const bool magic = record.datagram.startsWith("VNUF");
        if ((offer == Offer::NotFragment) == magic || (offer == Offer::Completed) == message.isNull())
            __builtin_trap();
        if (offer == Offer::Completed && quint32(message.size()) != declaredTotal(record.datagram))
            __builtin_trap();
        checkBounds(fragments, sender);
    }
    return 0;
}
