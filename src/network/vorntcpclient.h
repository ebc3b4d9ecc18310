/*
 * Declares what scripts see of the TCP client and the state behind it. The stop mark properties
 * pass straight through to the reader, which this object shares with its waits. The opt properties
 * all go through setOption into one array, which is applied when the link comes up, or at once if
 * it is up already. The protected overrides are the points where the base class's connect sequence
 * enters this class.
 */
#ifndef VORNTCPCLIENT_H
#define VORNTCPCLIENT_H

#include "vorntcpsocketobject.h"

// The script TCP and TLS client: framed messages, or raw input cut by a
// packet header, a length field, a stop character, a stop word or arrival;
// socket options applied when the link comes up.
class VORNTcpClient : public VORNTcpSocketObject
{
    Q_OBJECT
    Q_PROPERTY(bool isLocal READ isLocal)
    Q_PROPERTY(bool forceConnect READ forceConnect WRITE setForceConnect)
    Q_PROPERTY(int stopChar READ stopChar WRITE setStopChar)
    Q_PROPERTY(QString stopWord READ stopWord WRITE setStopWord)
    Q_PROPERTY(uchar optLowDelay READ optLowDelay WRITE setOptLowDelay)
    Q_PROPERTY(uchar optKeepAlive READ optKeepAlive WRITE setOptKeepAlive)
    Q_PROPERTY(uchar optMulticastTtl READ optMulticastTtl WRITE setOptMulticastTtl)
    Q_PROPERTY(uchar optMulticastLoopback READ optMulticastLoopback WRITE setOptMulticastLoopback)
    Q_PROPERTY(uchar optTypeOfService READ optTypeOfService WRITE setOptTypeOfService)
    Q_PROPERTY(uint optSendBufferSizeSocket READ optSendBufferSizeSocket WRITE setOptSendBufferSizeSocket)
    Q_PROPERTY(uint optReceiveBufferSizeSocket READ optReceiveBufferSizeSocket WRITE setOptReceiveBufferSizeSocket)
    Q_PROPERTY(ushort optPathMtuSocket READ optPathMtuSocket WRITE setOptPathMtuSocket)

public:
    VORNTcpClient(QObject* parent, QScriptEngine* engine);

    // Not const: the first answer from a socket is stored in m_local.
    bool isLocal();
    bool forceConnect() const { return m_forceConnect; }
    // Takes effect at the next connectHost, which reads it after beginConnect.
    void setForceConnect(bool on) { m_forceConnect = on; }
    // The host's own switch of the trace lines: unlike traceLog, it adds no
    // line of its own, and scripts do not see it.
    void setHostTrace(bool on) { m_ownTrace = on; }
    int stopChar() const { return m_reader.stopChar; }
    // Keeps the low byte as a signed value: 266 becomes 10, and 200 is read back as -56 with the
    // same bits.
    void setStopChar(int c) { m_reader.stopChar = qint8(c & 0xFF); }
    QString stopWord() const { return m_reader.stopWord; }
    void setStopWord(const QString& word) { m_reader.stopWord = word; }

    // On a live link the getters return what the socket reported, which may differ from what was
    // set.
    uchar optLowDelay() const { return uchar(m_options[LowDelay]); }
    // Any value but 0 is taken as 1.
    void setOptLowDelay(uchar v) { setOption(LowDelay, v != 0 ? 1 : 0); }
    uchar optKeepAlive() const { return uchar(m_options[KeepAlive]); }
    void setOptKeepAlive(uchar v) { setOption(KeepAlive, v != 0 ? 1 : 0); }
    uchar optMulticastTtl() const { return uchar(m_options[MulticastTtl]); }
    void setOptMulticastTtl(uchar v) { setOption(MulticastTtl, v); }
    uchar optMulticastLoopback() const { return uchar(m_options[MulticastLoopback]); }
    void setOptMulticastLoopback(uchar v) { setOption(MulticastLoopback, v); }
    uchar optTypeOfService() const { return uchar(m_options[TypeOfService]); }
    void setOptTypeOfService(uchar v) { setOption(TypeOfService, v); }
    uint optSendBufferSizeSocket() const { return m_options[SendBufferSize]; }
    // Clamped to 1048576 in setOption; the system may still settle on another size, which then
    // replaces this one.
    void setOptSendBufferSizeSocket(uint v) { setOption(SendBufferSize, v); }
    uint optReceiveBufferSizeSocket() const { return m_options[ReceiveBufferSize]; }
    void setOptReceiveBufferSizeSocket(uint v) { setOption(ReceiveBufferSize, v); }
    ushort optPathMtuSocket() const { return ushort(m_options[PathMtu]); }
    // Values above 16384 are stored as 16384.
    void setOptPathMtuSocket(ushort v) { setOption(PathMtu, v); }

public slots:
    qlonglong waitForReadyRead(int ms);
    qlonglong waitForReadyRead();
    bool waitForReadyLine(int ms);
    bool waitForReadyLine();
    void enable_proto(bool on);
    void disconnectAll();

protected:
    bool connectHost(const QString& serverName, quint16 port, int timeOut) override;
    // Does nothing while m_wired is set, so repeated calls do not double the connections.
    void wireSocket() override;
    void socketConnected() override;

private:
    // The socket options in QAbstractSocket::SocketOption order.
    enum Option { LowDelay, KeepAlive, MulticastTtl, MulticastLoopback, TypeOfService, SendBufferSize,
                  // OptionCount must stay last: it sizes m_options and ends the loop in
                  // socketConnected. A new option also needs an entry in both kOptionLimits and
                  // kOptionMasks.
                  ReceiveBufferSize, PathMtu, OptionCount };

    void setOption(Option option, quint32 value);
    // Needs a socket: it is used without a check, so callers test for it first.
    void applyOption(Option option);
    bool connectOnce(int timeOut);
    void traceFailure(int timeOut);

    bool m_forceConnect = false;
    // True from the wiring of a socket until disconnectAll clears it.
    bool m_wired = false;
    // -1 while not yet known, then 0 for a remote peer or 1 for a local one.
    int m_local = -1;
    // Zero stands for not set: applyOption writes nothing for it.
    quint32 m_options[OptionCount] = {};
};

#endif
