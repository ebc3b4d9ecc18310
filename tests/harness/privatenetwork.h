#ifndef PRIVATENETWORK_H
#define PRIVATENETWORK_H

#include <QString>

// A network namespace of its own for the calling thread, with only the
// loopback link up, while the object lives: the programs and threads that
// thread starts meanwhile are inside it too, so peers may take the ports a
// page or a program names (389, 7000) and nothing they send leaves it. The
// thread goes back to the namespace it came from at the end. Needs root.
class PrivateNetwork
{
public:
    PrivateNetwork();
    ~PrivateNetwork();
    PrivateNetwork(const PrivateNetwork&) = delete;
    PrivateNetwork& operator=(const PrivateNetwork&) = delete;

    // Empty once inside; else why not.
    QString unavailable() const { return m_reason; }

    // Brings up the loopback link of the calling thread's namespace; empty
    // on success, else why not.
    static QString bringLoopbackUp();

private:
    int m_previous = -1;
    QString m_reason;
};

#endif
