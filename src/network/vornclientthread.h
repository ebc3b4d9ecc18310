#ifndef VORNCLIENTTHREAD_H
#define VORNCLIENTTHREAD_H

#include <QAtomicInt>
#include <QPointer>
#include <QScriptValue>
#include <QThread>
#include <QVariant>

#include <memory>

#include "vornclientreader.h"
#include "vornframedendpoint.h"
#include "vornframedproperties.h"
#include "vornframedsettings.h"
#include "vornstoprule.h"
#include "vorntrafficreadout.h"

class QIODevice;
class QScriptEngine;
class VornDirectWriter;
class VornFramedServerSettings;
class VornMessageInbox;
class VORNSocketShutdownHelper;
class VORNSocketWorker;

// One accepted client of a local or TCP server as its script sees it. The
// object lives in the server's thread. The socket worker, which owns the
// socket, and the reader, which decodes what arrives there, run where the
// server chose (Home): in this object's own thread, so a peer's frames
// reach the script's thread only as finished messages, or in the server's
// thread itself, whose event loop then serves the socket with no thread
// hop per message. Either way they talk with this object by queued signals
// only; the reader gets a copy of the reading settings whenever a script
// changes them. The server's settings are taken by reference: the server
// outlives its clients.
class VORNClientThread : public QThread,
                         public VORNFramedSettings,
                         public VornTrafficReadout<double>,
                         public VornStopRule,
                         private VornFramedEndpoint::Link
{
    Q_OBJECT
    // The frame size follows the server's.
    VORN_FRAMED_PROPERTY_BLOCK(double, , VORN_FRAMED_READING_PROPERTIES)
    Q_PROPERTY(bool isWork READ isOpen)
    Q_PROPERTY(bool isConnected READ isOpen)
    VORN_FRAMED_FOLLOWED_PROPERTIES

public:
    // Where the socket is served.
    enum class Home
    {
        OwnThread,
        ServerThread,
    };
    // A client served on the server's thread goes through these; one on
    // its own thread is serving while the thread runs.
    enum class Serving
    {
        NotYet,
        Now,
        Ended,
    };

    VORNClientThread(QObject* server, qint64 descriptor, const VornFramedServerSettings& settings);
    ~VORNClientThread() override;

    // Starts serving the socket: the own thread at high priority (waiting
    // briefly until it runs), or on the server's thread once the current
    // call has returned.
    void serve();
    bool isServing() const;

    using VORNFramedSettings::protoSelf;
    // The compressor bit follows the server's.
    void protoSelf(uchar version);
    void setCrypt(bool on);
    // The settings the reader follows go to it as they change.
    void setTimeout(int ms);
    void setRaw(bool on);
    void setBin(bool on);
    void setCryptPsw(const QString& password);
    void setMaxFrameSize(uint bytes);
    void setIdleTimeout(int ms);
    bool traceLog() const { return m_traceLog; }
    void setTraceLog(bool on) { m_traceLog = on; }
    void setStopChar(int c);
    void setStopWord(const QString& word);

    qint64 descriptor() const { return m_descriptor; }
    // What sendMessage sends: 0 once the client is closed.
    qlonglong sendValue(const QVariant& message);
    QScriptValue getScriptValueThis(QScriptEngine* engine);

signals:
    // The server's relays of a client's start and end: emitted in the
    // thread that serves the socket.
    void served();
    void servingEnded();
    void readyRead(const QVariant& message);
    void disconnected();
    void inc_in(qlonglong bytes);
    void inc_out(qlonglong bytes);
    void writeToSocket(const QByteArray& data);
    void closeSocket();
    void s_msg(const char* file, int line, const char* function, const QString& text, int level);

public slots:
    void stop();
    qlonglong sendMessage(const QScriptValue& message);
    void closeConnection();
    qlonglong waitForReadyRead(int ms);
    qlonglong waitForReadyRead();
    bool waitForReadyLine(int ms);
    bool waitForReadyLine();

private slots:
    // Hands on what the inbox holds, one by one, for a turn of the loop;
    // the ends of a link first take all that arrived before them.
    void takeTurn();
    void scheduleTurn();
    void peerClosed();
    void workerError(int code, const QString& message);
    void workerFinished();
    void beginOnServerThread();
    void endOnServerThread();

protected slots:
    void msg(const char* fl, int ln, const char* fn, const QString& msg, int val);

public:
    Q_INVOKABLE bool setScriptValueThis(const QScriptValue& scriptValue);
    Q_INVOKABLE bool isOpen() const { return m_open; }

protected:
    void run() override;
    // Moves the worker with its socket, the reader and a shutdown helper to
    // their home and wires them with this object.
    void wire(QIODevice* socket, VORNSocketWorker* worker, Home home);
    void report(const char* function, const QString& text, int level);
    // The pause of a raw reader that joins what arrives close together;
    // 0 while a stop rule cuts the messages.
    int coalesceMs() const;
    const VornTrafficCounters& traffic() const override { return m_endpoint.counters; }

    virtual void emitVersionChange(quint8 peerVersion, quint8 ownVersion) = 0;
    virtual void emitSocketError(int code) = 0;

    qint64 m_descriptor;
    int m_lastErr = -1;
    QString m_lastError;

private:
    VORNClientReader::Settings readerSettings() const;
    void messageDecoded(const QVariant& message, qint64 bytes, quint8 peerVersion);
    void peerVersionChanged(quint8 peerVersion, quint8 ownVersion);
    void updateReader();
    void takeAll();
    bool deliverArrived(qint64 turnMs);
    void wireOwnThread(VORNSocketWorker* worker, VORNClientReader* reader, VORNSocketShutdownHelper* shutdown);
    void wireServerThread(VORNSocketWorker* worker, VORNSocketShutdownHelper* shutdown);
    // Ends the exchange: the socket is cut off, the client's home told to end.
    bool shutDown();
    // Sends past the worker what the kernel takes at once; the rest is
    // queued to the worker.
    qint64 write(const QByteArray& bytes) override;

    // The compressor bit follows the server's, whose trace flag governs the
    // packing lines of its clients.
    const VornFramedServerSettings& m_server;
    VornFramedEndpoint m_endpoint;

    Home m_home = Home::OwnThread;
    Serving m_serving = Serving::NotYet;
    QPointer<VORNSocketWorker> m_worker;
    QPointer<VORNClientReader> m_reader;
    std::shared_ptr<VornDirectWriter> m_direct;
    std::shared_ptr<VORNClientReader::Backlog> m_backlog;
    std::shared_ptr<VornMessageInbox> m_inbox;
    quint32 m_maxFrameSize;
    int m_idleTimeoutMs;
    QPointer<VORNSocketShutdownHelper> m_shutdown;
    QAtomicInt m_stopped = 0;
    bool m_traceLog = false;
    bool m_open = true;
    QScriptValue m_scriptThis;
};

#endif
