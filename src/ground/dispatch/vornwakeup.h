#ifndef VORNWAKEUP_H
#define VORNWAKEUP_H

#include <QtGlobal>

struct pollfd;

// A signal another thread raises to end a wait of a worker at once: a
// descriptor that the worker's waits watch, beside a port's own where it
// has one, so a new task or a stop never waits for a sleep to run out.
class VornWakeUp
{
public:
    VornWakeUp();
    ~VornWakeUp();
    VornWakeUp(const VornWakeUp&) = delete;
    VornWakeUp& operator=(const VornWakeUp&) = delete;

    int fd() const { return m_fd; }
    void raise();
    void lower();
    // Waits up to ns; true when raised before or meanwhile.
    bool sleepFor(qint64 ns) const;
    // The same for whichever of the two is raised first.
    static bool sleepForEither(const VornWakeUp& one, const VornWakeUp& other, qint64 ns);
    // ppoll over fds for up to ns, begun again when a signal cuts it short;
    // ppoll's result.
    static int pollFor(pollfd* fds, int count, qint64 ns);

private:
    int m_fd;
};

#endif
