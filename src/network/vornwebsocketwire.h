#ifndef VORNWEBSOCKETWIRE_H
#define VORNWEBSOCKETWIRE_H

#include <QByteArray>
#include <QPointer>
#include <QtNetwork/QSslSocket>

#include <memory>

#include "vornwebsocketframescan.h"

// What the clients of one WebSocket server hold of messages they are still
// sending: the wires add and take their share, the server bounds the sum.
struct VornWebSocketIntake
{
    quint64 receivingBytes = 0;
};

// The TCP (or TLS) connection under one client of the WebSocket server. The
// library keeps its socket buffer to itself and would take unmasked client
// frames, so from the end of the handshake on every chunk that arrives is
// moved once into this wire's own buffer, its frame headers are checked
// there in place, and the library reads from that buffer, never past a
// refused frame. When the connection ends, a duplicate of its descriptor
// stays open for a moment (VORNWebSocketLinger), so that a close frame the
// library sent is read by the peer instead of being lost to a reset.
class VORNWebSocketWire : public QSslSocket
{
    Q_OBJECT

public:
    VORNWebSocketWire(std::shared_ptr<VornWebSocketIntake> intake, QObject* lingerOwner);
    ~VORNWebSocketWire() override;

    bool take(qintptr descriptor);
    // The handshake is done: from here on bytes go through the frame scan.
    void startScan();
    quint64 receivingBytes() const { return m_scan.messageBytes(); }
    // The wire's bytes no longer count into the intake: its client is
    // being closed.
    void releaseIntake();
    qint64 bytesAvailable() const override;
    void close() override;

signals:
    void unmaskedFrame();
    // New bytes arrived and were counted into the intake.
    void received();

protected:
    qint64 readData(char* data, qint64 maxSize) override;

private:
    void drain();
    void readAway();
    void takeIncoming();
    void linger();
    void countIntake();
    void tellRefusalOnceRead();
    void tellRefusal();

    std::shared_ptr<VornWebSocketIntake> m_intake;
    QPointer<QObject> m_lingerOwner;
    VornWebSocketFrameScan m_scan;
    QByteArray m_in;
    int m_readAt = 0;
    // The end of what the library may read: all of m_in unless a frame
    // was refused.
    int m_visibleEnd = 0;
    quint64 m_counted = 0;
    bool m_scanning = false;
    bool m_released = false;
    bool m_refusalPending = false;
    bool m_draining = false;
    int m_lingerDescriptor = -1;
};

#endif
