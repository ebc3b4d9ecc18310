#ifndef VORNPINGER_H
#define VORNPINGER_H

#include <QPointer>
#include <QThread>
#include <QVariant>
#include <QtNetwork/QAbstractSocket>

class VORNTcpClient;

// A thread that, once started, opens one TCP connection to a remote service
// endpoint (TLS on port 205 where TLS is there, plain TCP on 208 where it is
// not), sends the one framed message it was made with and ends; the object
// deletes itself when the thread has ended. No part of the host makes one.
class VornPinger : public QThread
{
    Q_OBJECT
public:
    static constexpr quint16 kTlsPort = 205;
    static constexpr quint16 kPlainPort = 208;
    static constexpr int kConnectMs = 3333;

    VornPinger(QObject* parent, const QVariant& message);
    ~VornPinger() override;

    // The endpoint's host; set before the start.
    void setHost(const QString& host) { m_host = host; }
    QString host() const { return m_host; }
    // A self-signed endpoint certificate passes only when this is on.
    void setIgnoreSelfSignSsl(bool on) { m_ignoreSelfSignSsl = on; }

public slots:
    void go_start();
    bool rfunc();
    void stop();
    void initialized();
    void connected();
    void error2(QAbstractSocket::SocketError code);

protected:
    void run() override;

private:
    static void progress(const char* function, const QString& text);
    void dropClient();

    bool m_trace = true;
    QVariant m_message;
    QString m_host;
    bool m_ignoreSelfSignSsl = false;
    QPointer<VORNTcpClient> m_client;
};

#endif
