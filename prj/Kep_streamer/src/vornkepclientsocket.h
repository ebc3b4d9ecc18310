#ifndef VORNKEPCLIENTSOCKET_H
#define VORNKEPCLIENTSOCKET_H

#include <QByteArray>
#include <QTcpSocket>

// The TCP connection under one WebSocket client. The library would take a
// client's unmasked frames, so once the handshake is done every byte that
// arrives is moved from Qt's buffer into this socket's own and its frame
// headers are checked there (VornKepMaskCheck); the library reads from that
// buffer, and never an unmasked frame or what follows it.
class VornKepClientSocket : public QTcpSocket
{
    Q_OBJECT
public:
    explicit VornKepClientSocket(QObject* parent = nullptr);

    // The handshake is done: from here on frames are checked.
    void startChecking();
    qint64 bytesAvailable() const override;
    void close() override;

signals:
    // After the frames before it have been read.
    void unmaskedFrame();

protected:
    qint64 readData(char* data, qint64 maxSize) override;

private:
    enum class Stage { Handshake, Frames, Refused };

    void pull();
    void admit(const char* data, qint64 size);
    void refuseOnceRead();

    Stage m_stage = Stage::Handshake;
    // Set while the check empties Qt's buffer, which then reads the socket.
    bool m_pulling = false;
    bool m_refusalTold = false;
    QByteArray m_in;
    int m_readAt = 0;
    // The end of what the library may read; the bytes behind it are not yet
    // whole headers, or belong to a refused frame.
    int m_passEnd = 0;
    quint64 m_payloadLeft = 0;
};

#endif
