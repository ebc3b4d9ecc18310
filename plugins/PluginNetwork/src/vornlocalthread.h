/*
 * Holds the state of one local client: its settings, counters, input buffer and the links to
 * server, worker and shutdown helper. Raw, binary, compression, protocol and encryption settings
 * are passed straight to the framing member, while stop marks, interval and trace flag are plain
 * fields here. Messages come in through the private ReadyRead() slot and leave as readyRead(); the
 * signals writeToSocket() and closeSocket() carry orders to the worker in its own thread.
 */
#ifndef VORNLOCALTHREAD_H
#define VORNLOCALTHREAD_H

#include <QAtomicInt>
#include <QPointer>
#include <QScriptValue>
#include <QThread>
#include <QVariant>
#include <QtNetwork/QLocalSocket>

#include "vornlocalsocketerror.h"

#include "vornframing.h"

class QScriptEngine;
class VORNLocalServer;
class VORNLocalSocketWorker;
class VORNSocketShutdownHelper;

// One accepted client of a local server as its script sees it. The object
// lives in the server's thread and decodes messages there; its own thread
// runs only the event loop of the socket worker.
class VORNLocalThread : public QThread
{
    Q_OBJECT
    Q_PROPERTY(int timeout READ timeout WRITE setTimeout)
    Q_PROPERTY(bool raw READ raw WRITE setRaw)
    Q_PROPERTY(uchar intrval READ intrval WRITE setIntrval)
    Q_PROPERTY(bool bin READ bin WRITE setBin)
    Q_PROPERTY(bool compressor READ compressor WRITE setCompressor)
    Q_PROPERTY(uchar protoSelf READ protoSelf WRITE protoSelf)
    Q_PROPERTY(uchar protoDest READ protoDest)
    Q_PROPERTY(bool crypt READ crypt WRITE setCrypt)
    Q_PROPERTY(QString cryptPsw READ cryptPsw WRITE setCryptPsw)
    Q_PROPERTY(double inCount READ inCount)
    Q_PROPERTY(double outCount READ outCount)
    Q_PROPERTY(double inCountBytes READ inCountBytes)
    Q_PROPERTY(double outCountBytes READ outCountBytes)
    Q_PROPERTY(QVariant socketDescriptor READ socketDescriptorValue)
    Q_PROPERTY(bool isWork READ isOpen)
    Q_PROPERTY(bool isConnected READ isOpen)
    Q_PROPERTY(bool traceLog READ traceLog WRITE setTraceLog)
    Q_PROPERTY(int stopChar READ stopChar WRITE setStopChar)
    Q_PROPERTY(QString stopWord READ stopWord WRITE setStopWord)

public:
    VORNLocalThread(QLocalSocket* socket, VORNLocalServer* server);
    ~VORNLocalThread() override;

    int timeout() const { return m_timeout; }
    void setTimeout(int ms) { m_timeout = ms; }
    bool raw() const { return m_framing.raw(); }
    void setRaw(bool on) { m_framing.setRaw(on); }
    uchar intrval() const { return m_intrval; }
    // Kept within 1 to 25: 0 becomes 1 and 40 becomes 25. The worker got its interval when it was
    // created, so a change here does not reach it.
    void setIntrval(uchar ms) { m_intrval = uchar(qBound(1, int(ms), 25)); }
    bool bin() const { return m_framing.bin(); }
    void setBin(bool on) { m_framing.setBin(on); }
    bool compressor() const { return m_framing.compressor(); }
    void setCompressor(bool on) { m_framing.setCompressor(on); }
    uchar protoSelf() const { return m_framing.protoSelf(); }
    // The compressor bit follows the server's.
    void protoSelf(uchar version);
    uchar protoDest() const { return m_framing.protoDest(); }
    bool crypt() const { return m_framing.crypt(); }
    void setCrypt(bool on) { m_framing.setCrypt(on); }
    QString cryptPsw() const { return m_framing.password(); }
    void setCryptPsw(const QString& password) { m_framing.setPassword(password); }
    // Counters go out as double, the number type of scripts; values are exact up to 2^53.
    double inCount() const { return double(m_inCount); }
    double outCount() const { return double(m_outCount); }
    double inCountBytes() const { return double(m_inCountBytes); }
    double outCountBytes() const { return double(m_outCountBytes); }
    quintptr descriptor() const { return m_descriptor; }
    QVariant socketDescriptorValue() const { return QVariant(quint64(m_descriptor)); }
    bool traceLog() const { return m_traceLog; }
    void setTraceLog(bool on) { m_traceLog = on; }
    int stopChar() const { return m_stopChar; }
    // Only the low byte counts and it is kept signed, so 200 is stored, and read back, as -56; 0
    // means no stop character.
    void setStopChar(int c) { m_stopChar = qint8(c & 0xFF); }
    QString stopWord() const { return m_stopWord; }
    void setStopWord(const QString& word) { m_stopWord = word; }

    // sendMessage() calls these two after testing that the connection is open; they do not test
    // m_open themselves.
    qint64 sendMessage_var(const QVariant& message);
    qint64 sendMessage_raw(const QVariant& message);
    QScriptValue getScriptValueThis(QScriptEngine* engine);

signals:
    void readyRead(const QVariant& message);
    void disconnected();
    // Two signals share this name, so a pointer-to-member connect must pick the overload by its
    // argument types.
    void error(quintptr descriptor, const QString& text);
    void error(QLocalSocket::LocalSocketError code);
    void protoSelfChange(quintptr descriptor, uchar peerVersion, uchar ownVersion);
    void inc_in(qint64 bytes);
    void inc_out(qint64 bytes);
    void writeToSocket(const QByteArray& data);
    void closeSocket();
    void s_msg(const char* file, int line, const char* function, const QString& text, int level);

public slots:
    void stop();
    qlonglong sendMessage(const QVariant& message);
    void closeConnection();
    QVariant clientInfo();
    qlonglong waitForReadyRead(int ms);
    qlonglong waitForReadyRead();
    bool waitForReadyLine(int ms);
    bool waitForReadyLine();

private slots:
    void ReadyRead(const QByteArray& data);
    void workerError(int code, const QString& message);
    void workerFinished();
    void slt_in(qlonglong bytes);
    void slt_out(qlonglong bytes);

protected slots:
    void msg(const char* fl, int ln, const char* fn, const QString& msg, int val);
    void slError(QLocalSocket::LocalSocketError code);

public:
#ifndef VORN_HOST_BUILD
    Q_INVOKABLE bool setScriptValueThis(const QScriptValue& scriptValue);
#endif
    Q_INVOKABLE bool isOpen() const { return m_open; }

protected:
    void run() override;

private:
    void report(const char* function, const QString& text, int level);
    void wire(QLocalSocket* socket);
    bool decodeRaw();
    bool decodeFrame();
    void giveUp(const QString& text);

    // Cleared by Qt when the server dies. This object is the server's child and can be destroyed
    // while the server is being torn down, so the pointer is tested before use.
    QPointer<VORNLocalServer> m_server;
    // Worker and helper are deleted through deleteLater() when the thread finishes, and these
    // pointers then turn null by themselves.
    QPointer<VORNLocalSocketWorker> m_worker;
    QPointer<VORNSocketShutdownHelper> m_shutdown;
    VORNFraming m_framing;
    // Atomic because stop() may run in either thread while ReadyRead() tests the flag in the
    // server's.
    QAtomicInt m_stopped = 0;
    // Whole size of the frame being awaited, counted from the start of m_buffer; 0 while no length
    // has been read. It must be reset whenever the buffer is cleared.
    qint64 m_pending = 0;
    QByteArray m_buffer;
    bool m_traceLog = false;
    int m_timeout = 333;
    uchar m_intrval = 1;
    qint8 m_stopChar = 0;
    QString m_stopWord;
    qint64 m_inCount = 0;
    qint64 m_outCount = 0;
    qint64 m_inCountBytes = 0;
    qint64 m_outCountBytes = 0;
    quintptr m_descriptor = 0;
    // True from the start, as the socket handed in is already accepted; once false it is not set
    // again.
    bool m_open = true;
    QString m_fullServerName;
    QString m_serverName;
    QString m_lastError;
    QScriptValue m_scriptThis;
};

#endif
