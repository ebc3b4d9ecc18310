#include "freetcpport.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>

namespace {

constexpr quint16 kLowestPort = 20000;
constexpr int kTries = 50;

// The first port of the ephemeral range (32768 unless the system says).
quint16 ephemeralStart()
{
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    const quint16 known = range.open(QIODevice::ReadOnly)
                              ? quint16(range.readAll().simplified().split(' ').value(0).toUInt())
                              : 0;
    return known > kLowestPort + 1000 ? known : 32768;
}

} // namespace

quint16 freeTcpPort()
{
    const quint16 end = ephemeralStart();
    for (int i = 0; i < kTries; ++i) {
        const auto port = quint16(QRandomGenerator::global()->bounded(int(kLowestPort), int(end)));
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, port))
            return port;
    }
    return 0;
}
