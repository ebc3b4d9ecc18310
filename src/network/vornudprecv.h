#ifndef VORNUDPRECV_H
#define VORNUDPRECV_H

#include <QDateTime>
#include <QStringList>
#include <QVariant>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QUdpSocket>

#include "plugin_base.h"
#include "vornframedproperties.h"
#include "vornframedsettings.h"
#include "vornstoprule.h"
#include "vorntrafficreadout.h"
#include "vornudpfragments.h"

class QTimer;

// A UDP socket for scripts and for the host's update search: framed
// messages, or bytes and text in raw mode. A message too long for one
// datagram travels as authenticated fragment datagrams. The object, its
// socket and its timer live in the thread of their creator.
class VORNUdpRecv : public Plugin_base,
                    public VORNFramedSettings,
                    public VornTrafficReadout<double>,
                    public VornStopRule
{
    Q_OBJECT
    VORN_FRAMED_PROPERTIES(double)
    Q_PROPERTY(QVariant socketDescriptor READ socketDescriptor)
    Q_PROPERTY(bool isWork READ isOpen)
    Q_PROPERTY(bool isLocal READ isLocal)
    Q_PROPERTY(QString listen_addr READ listenAddr WRITE setListenAddr)
    Q_PROPERTY(int listen_port READ listenPort WRITE setListenPort)
    Q_PROPERTY(QString dest_addr READ destAddr WRITE setDestAddr)
    Q_PROPERTY(QStringList allAddresses READ allAddresses)
    Q_PROPERTY(int dest_port READ destPort WRITE setDestPort)
    Q_PROPERTY(int stopChar READ stopChar WRITE setStopChar)
    Q_PROPERTY(QString stopWord READ stopWord WRITE setStopWord)
    // The text that starts the key of the fragment MAC: both ends of a link
    // must hold the same one.
    Q_PROPERTY(QString fragmentLabel READ fragmentLabel WRITE setFragmentLabel)

public:
    VORNUdpRecv(QObject* parent, QScriptEngine* engine);
    ~VORNUdpRecv() override;

    // Drops every message being reassembled.
    void setMaxFrameSize(uint bytes);
    QVariant socketDescriptor() const;
    bool isLocal();
    QString listenAddr() const { return m_listenAddress.toString(); }
    void setListenAddr(const QString& text) { m_listenAddress.setAddress(text); }
    int listenPort() const { return m_listenPort; }
    void setListenPort(int port) { m_listenPort = quint16(port); }
    QString destAddr() const { return m_destAddress.toString(); }
    void setDestAddr(const QString& text) { m_destAddress.setAddress(text); }
    QStringList allAddresses() const;
    int destPort() const { return m_destPort; }
    void setDestPort(int port) { m_destPort = quint16(port); }
    QString fragmentLabel() const { return QString::fromUtf8(m_fragmentLabel); }
    // An empty text brings the built-in label back.
    void setFragmentLabel(const QString& label);

    qint64 sendMessage_raw(const QVariant& message);
    qint64 sendMessage_var(const QVariant& message);
    // Up to one chunk as one datagram, else fragment datagrams; -1 when not
    // all of it went out.
    qint64 writeFragmentedDatagrams(const QByteArray& data);
    // False for a datagram that is no fragment; message is set when the
    // datagram completed one.
    bool parseFragmentDatagram(const QByteArray& datagram, const QHostAddress& sender, quint16 port,
                               QByteArray* message = nullptr);
    void cleanupFragmentAssemblies(qint64 nowMs);
    QByteArray fragmentMacKey() const;
    QByteArray serialize(const QVariant& value) const { return m_framing.serialize(value); }
    int fragmentAssemblies() const { return m_fragments.assemblies(); }

    // Not slots: beside the script form a script call would be ambiguous.
    bool bind(const QString& addr, quint16 port);
    bool bind(const QHostAddress& addr, quint16 port);

signals:
    void readyRead(const QVariant& message, const QString& host, quint16 port);
    void error(const QString& text);
    void protoSelfChange(uchar peerVersion, uchar ownVersion);
    void aUdp(quint16 port);
    void rUdp(quint16 port);

public slots:
    QVariant clientInfo();
    qlonglong sendMessage(const QVariant& message, const QString& host, quint16 port);
    qlonglong sendMessage(const QVariant& message);
    bool bind();
    bool bind(quint16 port);
    // An address object or a text (any other value as its text).
    bool bind(const QScriptValue& addr, quint16 port);
    void closeConnection();
    bool waitForReadyRead(int ms);
    bool waitForReadyRead();
    QAbstractSocket::SocketState ConnectState() const;
    QString errorString() const;
    bool setScriptValueThis(const QScriptValue& scriptValue);

private slots:
    void ReadyRead();
    void error(QAbstractSocket::SocketError err);
    void cleanupFragmentAssemblies();

public:
    Q_INVOKABLE bool isOpen() const;
    Q_INVOKABLE bool isBind() const { return isOpen(); }
    Q_INVOKABLE QDateTime serverWorkTime() const { return m_created; }

private:
    bool nextMessage(QByteArray* message, QHostAddress* sender, quint16* port);
    void deliverRaw(const QByteArray& message, const QString& host, quint16 port);
    void deliverFrame(const QByteArray& message, const QString& host, quint16 port);
    void countSent(qint64 written);
    const VornTrafficCounters& traffic() const override { return m_traffic; }
    static QString hostText(const QHostAddress& address);
    static QString logAddress(const QHostAddress& address);
    void report(const char* function, const QString& text, int level);

    QUdpSocket* m_socket = nullptr;
    QTimer* m_cleanupTimer = nullptr;
    QHostAddress m_listenAddress = QHostAddress(QHostAddress::Any);
    quint16 m_listenPort = 0;
    QHostAddress m_destAddress;
    quint16 m_destPort = 0;
    QDateTime m_created;
    VornUdpFragments m_fragments;
    QByteArray m_fragmentLabel;
    int m_isLocal = -1;
    VornTrafficCounters m_traffic;
};

#endif
