#ifndef FREETCPPORT_H
#define FREETCPPORT_H

#include <QtGlobal>

// A loopback TCP port nothing listens on, for a program the test starts to
// bind later. Drawn at random below the system's range of ephemeral ports:
// a port bound as 0 and closed comes from that range, and the outgoing
// connections of tests running side by side take their local ports from it
// too, so one of them may hold it before the program binds it. 0 when no
// port was found.
quint16 freeTcpPort();

#endif
