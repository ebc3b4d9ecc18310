#ifndef PINGNETNS_H
#define PINGNETNS_H

#include <QString>

// A network namespace of the test's own, with only the loopback link up:
// nothing a test sends leaves it, and its ICMP settings are its own. Raw
// sockets and a new namespace need root.
class PingNetns
{
public:
    // First thing in main: moves the process into a new namespace; when
    // none can be made, unavailable() says why.
    static void enter();
    static QString unavailable();

    // A host of the loopback link besides ::1.
    static constexpr const char* kSecondIpv6Address = "2001:db8::1";

    // Whether the namespace's hosts ignore echo requests.
    static bool ignoreEchoes(bool ignore);
};

#endif
