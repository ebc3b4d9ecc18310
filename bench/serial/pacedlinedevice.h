#ifndef PACEDLINEDEVICE_H
#define PACEDLINEDEVICE_H

#include <QByteArray>
#include <QThread>

#include <atomic>
#include <functional>

#include "ptypair.h"

// A serial device on the master side of a pseudo-terminal pair that keeps
// the time of a real line, which a pty has not: a request written at once
// reaches it as if sent at the line's rate, it answers after the 3.5
// characters of silence that end a Modbus RTU frame, and each byte of its
// reply comes one character time after the last. The line is half duplex,
// as RS-485 is: bytes sent while the device answers collide and are lost,
// so a host that cut a reply short cannot run ahead of the line. A device
// played on a loaded machine may not get its time: a reply with a byte
// 3.5 characters late, a gap that ends an RTU frame, is counted as late,
// and what the host sent during it is taken as the next request, since the
// device made the gap the host saw.
class PacedLineDevice : public QThread
{
public:
    using Responder = std::function<QByteArray(const QByteArray& request)>;
    // The name of its thread, which plays the line and is no part of the
    // host.
    static constexpr const char* kThreadName = "paced device";

    PacedLineDevice(int baudRate, int requestSize, Responder responder);
    ~PacedLineDevice() override;

    QString path() const { return m_pty.slavePath(); }
    bool isValid() const { return m_pty.isValid(); }
    // Requests taken by slave address (the first byte).
    int requestsFor(quint8 slave) const { return m_requests[slave].load(); }
    int collisions() const { return m_collisions.load(); }
    int lateReplies() const { return m_lateReplies.load(); }
    // Seconds one character takes on the line: start, data and stop bits.
    double charSeconds() const { return m_charNs / 1e9; }

protected:
    void run() override;

private:
    bool takeRequest(QByteArray* request, qint64* firstNs);
    // True when every byte went out on time.
    bool answer(const QByteArray& reply, qint64 startNs, bool* collided);
    bool inputWaiting() const;
    void dropInput();

    PtyPair m_pty;
    const qint64 m_charNs;
    const int m_requestSize;
    const Responder m_responder;
    std::atomic<int> m_requests[256] = {};
    std::atomic<int> m_collisions{0};
    std::atomic<int> m_lateReplies{0};
    std::atomic<bool> m_stop{false};
};

#endif
