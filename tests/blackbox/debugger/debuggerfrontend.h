#ifndef DEBUGGERFRONTEND_H
#define DEBUGGERFRONTEND_H

#include <QByteArray>
#include <QDataStream>
#include <QList>
#include <QPair>
#include <QTcpSocket>

#include <functional>

// A debugger front end of the tests' own: frames of a little-endian length
// and a Qt data stream (version 12) that starts with the command code.
class DebuggerFrontEnd
{
public:
    using Watches = QList<QPair<QString, QString>>;

    static constexpr int kWaitMs = 15000;

    bool connectTo(const QString& host, quint16 port);
    // Connects until `served` says the host took this front end: the
    // previous one's link may still be ending, for as long as a loaded
    // machine takes. False when a connection is refused or the time is up.
    bool connectServed(const QString& host, quint16 port, const std::function<bool()>& served);
    // The connection that hears the timer's packets is the accepted one.
    bool connectAccepted(const QString& host, quint16 port);

    template <typename Fill>
    void send(qint32 code, Fill fill)
    {
        QByteArray payload;
        QDataStream stream(&payload, QIODevice::WriteOnly);
        stream.setVersion(12);
        stream << code;
        fill(stream);
        sendRaw(payload.size(), payload);
    }
    void send(qint32 code) { send(code, [](QDataStream&) {}); }
    void sendRaw(qint32 length, const QByteArray& payload);
    void sendWatches(const Watches& watches);

    // The next packet with that code; others (the real-time watch packets
    // of the timer) are passed over. Empty when none came in time.
    QByteArray expect(qint32 code);
    // True once the host closed the connection.
    bool waitClosed();

    static qint32 codeOf(const QByteArray& payload);
    // The list of a packet 2 or 12.
    static Watches readWatches(const QByteArray& payload);
    // The frame of a payload, length first.
    static QByteArray frame(const QByteArray& payload);

    QTcpSocket socket;

private:
    QByteArray m_buffer;
};

#endif
