/*
 * Lays out the ports of a range, then binds and closes a socket on one after another until a bind
 * succeeds. The port is released before it is returned, so another program may take it before the
 * caller does.
 */
#include "vornfreeports.h"

#include <algorithm>
#include <functional>
#include <numeric>
#include <vector>

#include <QRandomGenerator>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QUdpSocket>

namespace {

constexpr int kMaxPort = 65535;

// Ports of the range in probe order: ascending, or shuffled in place.
std::vector<int> probeOrder(int minPort, int maxPort, bool random)
{
    // Clamping to 0..65535 keeps the later cast to quint16 exact: -5 to 3 gives 0, 1, 2, 3.
    const int low = qMax(0, minPort);
    const int high = qMin(kMaxPort, maxPort);
    std::vector<int> ports;
    if (low > high)
        return ports;
    ports.resize(size_t(high - low + 1));
    std::iota(ports.begin(), ports.end(), low);
    if (random) {
        // A Fisher-Yates shuffle from the end, which swaps in place, so no port is lost or
        // repeated.
        for (size_t n = ports.size(); n >= 2; --n)
            std::swap(ports[n - 1], ports[QRandomGenerator::global()->generate() % n]);
    }
    return ports;
}

int firstFreePort(int minPort, int maxPort, bool random, const std::function<int(quint16)>& probe)
{
    for (const int port : probeOrder(minPort, maxPort, random)) {
        const int bound = probe(quint16(port));
        // Probing port 0 lets the system choose, so the port returned may differ from the one
        // probed.
        if (bound > 0)
            return bound;
    }
    return 0;
}

} // namespace

int VornFreePorts::tcp(int minPort, int maxPort, bool random)
{
    QTcpServer probe;
    return firstFreePort(minPort, maxPort, random, [&probe](quint16 port) {
        if (!probe.listen(QHostAddress::Any, port))
            return 0;
        const int bound = probe.serverPort();
        probe.close();
        return bound;
    });
}

int VornFreePorts::udp(int minPort, int maxPort, bool random)
{
    QUdpSocket probe;
    return firstFreePort(minPort, maxPort, random, [&probe](quint16 port) {
        if (!probe.bind(QHostAddress::Any, port))
            return 0;
        const int bound = probe.localPort();
        probe.close();
        return bound;
    });
}
