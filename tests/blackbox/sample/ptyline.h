#ifndef PTYLINE_H
#define PTYLINE_H

#include <QByteArray>
#include <QMutex>
#include <QString>

#include <atomic>
#include <thread>

#include "ptypair.h"

// A serial line between two programs that each open a port by its path:
// two pseudo-terminal pairs whose masters a thread of the test joins. Either
// end may close and open its port again, as a device that is unplugged and
// plugged back in; bytes sent meanwhile are lost, as on a real line. The
// test may put bytes of its own on the line towards the host.
class PtyLine
{
public:
    PtyLine();
    ~PtyLine();
    PtyLine(const PtyLine&) = delete;
    PtyLine& operator=(const PtyLine&) = delete;

    bool isValid() const { return m_host.isValid() && m_device.isValid() && m_wake[1] >= 0; }
    QString hostPath() const { return m_host.slavePath(); }
    QString devicePath() const { return m_device.slavePath(); }
    // Bytes the host reads as if the device had sent them.
    void sendToHost(const QByteArray& bytes);

private:
    void relay();
    void forward(PtyPair& from, PtyPair& to);

    PtyPair m_host;
    PtyPair m_device;
    QMutex m_toHost;
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

#endif
