#ifndef VORNSOCKETWORKER_H
#define VORNSOCKETWORKER_H

#include <QByteArray>
#include <QIODevice>
#include <QObject>
#include <QPointer>

#include <memory>

class QTimer;
class VornDirectWriter;
class VORNHalfClosedLink;

// Reads and writes one accepted socket in its client's own thread; the
// client thread object talks to it by queued signals only. With a
// coalescing interval, bytes arriving close together go out as one piece.
// The socket classes say how their socket is wired, tested and aborted.
// A plain socket's peer that ends its stream may still be waiting for
// answers: the worker then tells peerClosed and writes on until it is told
// to close. Answers the script's thread sent on its own (see
// VornDirectWriter) keep their order with the ones handed over here.
class VORNSocketWorker : public QObject
{
    Q_OBJECT
public:
    VORNSocketWorker(QIODevice* socket, int coalesceMs);
    ~VORNSocketWorker() override;

    void finish();
    const std::shared_ptr<VornDirectWriter>& directWriter() const { return m_direct; }

signals:
    void dataReady(const QByteArray& data);
    // Something was handed over to be written to the peer.
    void wrote();
    void disconnected();
    void peerClosed();
    void error(int code, const QString& message);
    void finished();

public slots:
    void initialize();
    void writeData(const QByteArray& data);
    void closeSocket();
    // While paused the socket's bytes stay where they are: the socket takes
    // no more than its read buffer, and the peer waits in the kernel.
    void pauseReading();
    void resumeReading();

protected slots:
    void readSocket();
    void socketDisconnected();
    void flushReadBuffer();
    void socketWrote();

protected:
    // Connects the socket's data, end and error signals to the slots above.
    virtual void wireSocket() = 0;
    // Runs once the worker is in its thread, before the first read.
    virtual void startSocket() {}
    virtual bool socketConnected() const = 0;
    virtual void abortSocket() = 0;
    virtual void flushSocket() = 0;
    virtual void limitReadBuffer(qint64 bytes) = 0;
    // The descriptor of a socket without TLS; -1 for an encrypted one.
    virtual qintptr plainDescriptor() const { return -1; }

    QPointer<QIODevice> m_socket;

private:
    qintptr heldDescriptor() const;

    std::shared_ptr<VornDirectWriter> m_direct;
    bool m_finished = false;
    bool m_peerClosed = false;
    bool m_readPaused = false;
    VORNHalfClosedLink* m_halfClosed = nullptr;
    int m_coalesceMs = 0;
    QByteArray m_buffer;
    QTimer* m_timer = nullptr;
};

#endif
