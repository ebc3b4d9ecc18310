#ifndef VORNKEPRECEIVER_H
#define VORNKEPRECEIVER_H

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include "vornkepstream.h"

class QIODevice;
class WebSocketServer;

// Where the bytes of one device stream arrive, over TCP or UDP: the receive
// buffer is allocated when data starts and freed after 250 ms of silence;
// every arrival is parsed and its hand-overs go to the WebSocket server.
class VornKepReceiver : public QObject
{
    Q_OBJECT
public:
    static constexpr int idleMs = 250;

    enum class Intake { Open, Ended };

    VornKepReceiver(WebSocketServer* server, QObject* parent, int capacity = VornKepStream::maxCharBuffSize);
    ~VornKepReceiver() override;

    // Takes what an unbuffered device has waiting, a turn's worth at most;
    // Ended when a read met the end of the stream, which such a device
    // tells in no other way.
    Intake readFrom(QIODevice* device);
    // Takes one datagram.
    void receive(const char* data, qint64 size);

    VornKepStream& stream() { return m_stream; }
    // The running number of the next snapshot; 0 again when the buffer goes.
    int dumpCounter = 0;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void restartIdleTimer();
    char* place(qint64 size);
    void parse();
    void traceFirstFrame(int position);

    VornKepStream m_stream;
    QPointer<WebSocketServer> m_server;
    QElapsedTimer m_rateTimer;
    int m_idleTimerId = 0;
};

#endif
