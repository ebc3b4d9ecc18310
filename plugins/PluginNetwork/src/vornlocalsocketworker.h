#ifndef VORNLOCALSOCKETWORKER_H
#define VORNLOCALSOCKETWORKER_H

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QtNetwork/QLocalSocket>

#include "vornlocalsocketerror.h"

class QTimer;

// Reads and writes one accepted local socket in the client's own thread;
// the client thread object talks to it by queued signals only. With a
// coalescing interval, bytes arriving close together go out as one piece.
class VORNLocalSocketWorker : public QObject
{
    Q_OBJECT
public:
    VORNLocalSocketWorker(QLocalSocket* socket, int coalesceMs);
    ~VORNLocalSocketWorker() override;

    void finish();

signals:
    void dataReady(const QByteArray& data);
    void disconnected();
    void error(int code, const QString& message);
    void finished();

public slots:
    void initialize();
    void writeData(const QByteArray& data);
    void closeSocket();

private slots:
    void readSocket();
    void socketDisconnected();
    void socketError(QLocalSocket::LocalSocketError error);
    void flushReadBuffer();

private:
    QPointer<QLocalSocket> m_socket;
    bool m_finished = false;
    int m_coalesceMs = 0;
    QByteArray m_buffer;
    QTimer* m_timer = nullptr;
};

#endif
