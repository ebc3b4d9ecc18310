#ifndef VORNWEBSOCKETLINGER_H
#define VORNWEBSOCKETLINGER_H

#include <QObject>

class QSocketNotifier;

// The last moments of a closed WebSocket connection, on a duplicate of its
// descriptor: the write side is shut, so the peer gets the close frame and
// then the end of the stream, and what the peer still sends is read and
// dropped until it closes too or a few seconds pass. Closing a socket with
// unread bytes would answer with a reset, and a peer that is still writing
// a large message then loses the close frame it was sent.
class VORNWebSocketLinger : public QObject
{
    Q_OBJECT

public:
    static constexpr int kLingerMs = 5000;

    VORNWebSocketLinger(int descriptor, QObject* parent);
    ~VORNWebSocketLinger() override;

private:
    void readAway();
    void finish();

    int m_descriptor;
    QSocketNotifier* m_notifier;
};

#endif
