#ifndef SENDINGONLYPEER_H
#define SENDINGONLYPEER_H

#include <QByteArray>
#include <QString>

// A peer of a Unix-domain socket that sends and never reads what it is
// answered, as a flooding client does (a QLocalSocket reads whatever comes
// while it waits). Its socket blocks; a send gives up after the limit.
class SendingOnlyPeer
{
public:
    SendingOnlyPeer(const QString& path, int sendLimitMs);
    ~SendingOnlyPeer();
    SendingOnlyPeer(const SendingOnlyPeer&) = delete;
    SendingOnlyPeer& operator=(const SendingOnlyPeer&) = delete;

    bool isConnected() const { return m_fd >= 0; }
    // 0 when every byte went out, else the errno of the send that failed
    // (EAGAIN: the limit passed).
    int send(const QByteArray& bytes);
    void close();

private:
    int m_fd = -1;
};

#endif
