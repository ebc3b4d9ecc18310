#ifndef RELAYCLIENT_H
#define RELAYCLIENT_H

#include <QObject>
#include <QStringList>
#include <QVector>
#include <QWebSocket>

// What a relay message says of a frame it carries.
struct RelayFrame
{
    int lead = 0;
    quint32 seconds = 0;
    quint32 nanoseconds = 0;
    int channel = 0;
    int count = 0;
    QVector<qint64> samples;
};

// A WebSocket client of the relay that keeps every message it gets: the
// binary ones carry frames, the text ones answer commands.
class RelayClient : public QObject
{
    Q_OBJECT
public:
    explicit RelayClient(QObject* parent = nullptr);

    // Connects to the relay's port on 127.0.0.1; false when refused.
    bool open(quint16 port, int timeoutMs = 20000);
    bool waitForMessages(int count, int timeoutMs = 20000);
    bool waitForTexts(int count, int timeoutMs = 20000);
    bool waitForClose(int timeoutMs = 20000);
    void send(const QString& text) { m_socket.sendTextMessage(text); }

    QWebSocket& socket() { return m_socket; }
    const QVector<QByteArray>& messages() const { return m_messages; }
    const QStringList& texts() const { return m_texts; }
    // The frames of every message so far, in order.
    QVector<RelayFrame> frames() const;

private:
    QWebSocket m_socket;
    QVector<QByteArray> m_messages;
    QStringList m_texts;
    bool m_closed = false;
};

#endif
