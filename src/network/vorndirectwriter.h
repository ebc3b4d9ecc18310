#ifndef VORNDIRECTWRITER_H
#define VORNDIRECTWRITER_H

#include <QByteArray>
#include <QRecursiveMutex>

#include <atomic>
#include <functional>

// The short way of a plain TCP client's answers: the script's thread sends
// them on a descriptor of its own while the socket worker has nothing
// waiting, and hands the worker only what the kernel did not take. The
// worker's writes run under the same lock, so the bytes of a link keep
// their order; the copy is closed under the lock too, so no send reaches a
// closed or reused descriptor. TLS and half-closed links have no copy and
// go the worker's way. Either way it counts the bytes that wait for the
// peer, handed over or in the worker's socket, and drops a peer that lets
// more than kMaxWaitingBytes wait. Shared by the client object and its
// worker.
class VornDirectWriter
{
public:
    // As the WebSocket server's maxQueuedBytes: a peer that reads nothing
    // would make the host hold all its script sends it.
    static constexpr qint64 kMaxWaitingBytes = 128 * 1024 * 1024;

    struct Sending
    {
        enum class Outcome
        {
            Sent,        // the kernel took it all
            HandedOver,  // the rest goes to the worker
            Dropped,     // the peer would pass the bound: it is to be closed
            Refused,     // the peer was dropped before
        };
        Outcome outcome = Outcome::Sent;
        QByteArray rest;
        // The bytes that waited for a dropped peer.
        qint64 waiting = 0;
    };

    VornDirectWriter() = default;
    ~VornDirectWriter();
    VornDirectWriter(const VornDirectWriter&) = delete;
    VornDirectWriter& operator=(const VornDirectWriter&) = delete;

    // In the worker's thread, once its plain socket runs.
    void open(qintptr descriptor);
    // From either side, before the socket ends; later answers take the
    // worker's way.
    void close();
    // In the script's thread: sends what the kernel takes at once and gives
    // the rest, which the caller hands to the worker and which counts as
    // waiting there until the worker has written it. With bytes waiting
    // already, a send that would bring them over the bound drops the peer
    // (a single larger message alone may wait).
    Sending send(const QByteArray& bytes);
    // In the worker's thread: writes bytes handed over (none for a dropped
    // peer); writeOut returns how many its socket still holds.
    void writeHandedOver(qint64 bytes, const std::function<qint64()>& writeOut);
    // In the worker's thread: what its socket still holds after a write.
    void socketHolds(qint64 bytes);
    // When the last answer went out this way, in ms of the steady clock;
    // 0 before the first.
    qint64 lastSendMs() const { return m_lastSendMs.load(std::memory_order_relaxed); }
    static qint64 nowMs();
    // What the kernel takes of the bytes at once on a non-blocking stream
    // descriptor; errno tells why it took less.
    static qint64 sendAtOnce(qintptr descriptor, const QByteArray& bytes);

private:
    void closeLocked();

    // Recursive: a write of the worker's socket may end the link from
    // inside itself.
    QRecursiveMutex m_lock;
    int m_descriptor = -1;
    qint64 m_handedOver = 0;
    bool m_dropped = false;
    // Written by the worker only: what its socket buffers.
    std::atomic<qint64> m_socketBytes{0};
    std::atomic<qint64> m_lastSendMs{0};
};

#endif
