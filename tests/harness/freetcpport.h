#ifndef FREETCPPORT_H
#define FREETCPPORT_H

#include <QtGlobal>

// A loopback TCP port held for a program the test starts, for as long as
// the object lives: a socket bound to it with SO_REUSEADDR that never
// listens. The system gives the port to no other socket meanwhile (neither
// an outgoing connection nor a listener on port 0 of a test running beside
// this one), while the program, whose Qt listeners set the same option,
// may listen on it, and after a restart again. Nothing answers on it until
// the program listens.
class FreeTcpPort
{
public:
    FreeTcpPort();
    ~FreeTcpPort();
    FreeTcpPort(const FreeTcpPort&) = delete;
    FreeTcpPort& operator=(const FreeTcpPort&) = delete;

    // 0 when no port could be held.
    quint16 port() const { return m_port; }

private:
    int m_descriptor = -1;
    quint16 m_port = 0;
};

#endif
