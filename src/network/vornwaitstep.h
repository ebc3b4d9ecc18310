#ifndef VORNWAITSTEP_H
#define VORNWAITSTEP_H

class QIODevice;

// One short wait of a reader for more input on its socket. Qt reports the
// end of such a wait as a time-out error of the socket; it is none of the
// link's, so the socket's error handler asks whether a step is running.
class VornWaitStep
{
public:
    bool run(QIODevice* device, int ms);
    bool running() const { return m_running; }

private:
    bool m_running = false;
};

#endif
