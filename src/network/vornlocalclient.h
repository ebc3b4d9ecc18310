#ifndef VORNLOCALCLIENT_H
#define VORNLOCALCLIENT_H

#include <QAtomicInt>
#include <QPointer>
#include <QVariant>
#include <QtNetwork/QLocalSocket>

#include "vornlocalsocketerror.h"

#include "plugin_base.h"
#include "vornframedendpoint.h"
#include "vornframedproperties.h"
#include "vornframedsettings.h"
#include "vornrawlinecutter.h"
#include "vornstoprule.h"
#include "vorntrafficreadout.h"
#include "vornwaitstep.h"

// The client end of a local socket: framed messages, or plain bytes and
// text in raw mode. It lives in the thread of its creator; its waits block
// that thread (the connection wait runs a local event loop), save for a
// line of the stop character, which waits in the buffer for its end.
class VORNLocalClient : public Plugin_base,
                        public VORNFramedSettings,
                        public VornTrafficReadout<qlonglong>,
                        public VornStopRule,
                        private VornFramedEndpoint::Link
{
    Q_OBJECT
    VORN_FRAMED_PROPERTIES(qlonglong)
    Q_PROPERTY(QVariant socketDescriptor READ socketDescriptor)
    Q_PROPERTY(bool isWork READ isOpen)
    Q_PROPERTY(bool isConnected READ isConnected)
    Q_PROPERTY(int stopChar READ stopChar WRITE setStopChar)

public:
    VORNLocalClient(QObject* parent, QScriptEngine* engine);
    ~VORNLocalClient() override;

    QVariant socketDescriptor() const;
    bool isConnected() const;

    // What sendMessage sends: 0 unless connected without a close request.
    qlonglong sendValue(const QVariant& message);
    QByteArray serialize(const QVariant& value) const { return m_framing.serialize(value); }
    bool isConnectionPending() const;
    void setConnectionTimeoutError();
    QString errorString() const;

signals:
    void readyRead(const QVariant& message);
    void connected();
    void disconnected();
    void error(const QString& text);
    void error2(QLocalSocket::LocalSocketError code);
    void protoSelfChange(uchar peerVersion, uchar ownVersion);

public slots:
    // A ByteArray goes as its bytes, as the TCP client sends it.
    qlonglong sendMessage(const QScriptValue& message);
    QVariant clientInfo();
    bool connectToServer(const QString& serverName, int timeOut);
    bool connectToServer(const QString& serverName);
    void closeConnection();
    void markCloseConnection();
    bool waitForConnection(int ms);
    bool waitForConnection();
    bool waitForReadyRead(int ms);
    bool waitForReadyRead();
    bool waitForReadyLine(int ms);
    bool waitForReadyLine();

private slots:
    void ReadyRead();
    void slDisconnected();
    void slError(QLocalSocket::LocalSocketError code);

public:
    Q_INVOKABLE bool isOpen() const;

private:
    void createSocket();
    qint64 write(const QByteArray& bytes) override;
    QString sendLine(bool rawSend, qint64 size) const override;
    const VornTrafficCounters& traffic() const override { return m_endpoint.counters; }
    bool closing() const { return m_closing.loadAcquire() == 1; }
    bool waitForData(int ms, bool line);
    void readFrames();
    bool collectFrame();
    void readRaw();
    void readLines();
    void deliverRaw(const QByteArray& received);
    void dropInput(bool abortSocket);
    void report(const char* function, const QString& text, int level);

    VornFramedEndpoint m_endpoint;
    QPointer<QLocalSocket> m_socket;
    QAtomicInt m_closing = 0;
    bool m_timedOut = false;
    qint64 m_pending = 0;
    QByteArray m_buffer;
    VornRawLineCutter m_lines;
    VornWaitStep m_waitStep;
};

#endif
