#ifndef VORNFORWARDEDPAIR_H
#define VORNFORWARDEDPAIR_H

#include <QObject>
#include <QTimer>

class QTcpSocket;

// A client of a forwarding rule and the connection opened for it to the
// rule's destination, relaying the bytes of each to the other unchanged.
// The destination is connected to without waiting, so that the host serves
// others meanwhile; one that has not answered within the connect time
// closes the client. A side is read only while the bytes queued towards the
// other stay under a bound: a fast sender and a slow receiver then hold the
// sender back through the system's buffers and the TCP window instead of
// filling the host's memory. When one side closes, what it sent still
// reaches the other before that one is closed in turn.
class VornForwardedPair : public QObject
{
    Q_OBJECT
public:
    enum class State {
        Connecting,  // the destination has not answered yet; the client's bytes wait
        Relaying,    // both sides connected
        Closing,     // one side has gone; its last bytes go to the other, which closes then
        Ended,       // both closed; the pair is deleted later
    };

    // Bytes queued towards one side beyond which the other is not read.
    static constexpr qint64 kQueueBound = 1 << 20;
    static constexpr int kConnectMs = 333;

    // Takes the client over. The rule's peer text names the pair in the
    // log, written as its parent, the listener.
    VornForwardedPair(QTcpSocket* client, const QString& peer, const QString& host, quint16 port, QObject* parent);

    State state() const { return m_state; }

signals:
    // Both sides are closed: the pair holds no descriptor any more.
    void ended();

private:
    void connected();
    void connectFailed();
    void relay(QTcpSocket* from, QTcpSocket* to);
    void sideClosed(QTcpSocket* side);
    void finishIfDrained();
    void end();
    QTcpSocket* partner(const QTcpSocket* side) const;
    void log(const char* function, const QString& text) const;

    QTcpSocket* m_client;
    QTcpSocket* m_destination;
    QString m_peer;
    QString m_host;
    quint16 m_port;
    State m_state = State::Connecting;
    QTimer m_connectLimit;
};

#endif
