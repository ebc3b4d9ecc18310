#ifndef COLDROOMCONTROLLER_H
#define COLDROOMCONTROLLER_H

#include <QThread>
#include <QtGlobal>

// The cold room's controller as the sample post expects it: a TCP server in
// a thread of its own (the test's thread blocks on the host's output) that
// answers each line "READ" with a reading "T=-18.N D=0", N counting the
// readings from 1. It can fall silent on an open link, go down (listener
// and links closed, connections refused) and come back on the same port.
class ColdRoomController
{
public:
    ColdRoomController();
    ~ColdRoomController();

    bool start(quint16 port);
    void setSilent(bool silent);
    void goDown();
    bool comeBack();
    int readingsSent() const;

private:
    class Server;

    // Made here, it lives and is deleted in the thread.
    Server* m_server;
    QThread m_thread;
};

#endif
