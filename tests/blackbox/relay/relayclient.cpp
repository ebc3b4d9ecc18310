/*
 * Collects what the relay sends over a WebSocket and decodes the binary messages on demand. The
 * socket's signals fill the message and text lists and set the closed flag, while the waiting
 * methods poll those from the test's thread with the event loop running. Nothing empties the
 * lists, so the counts given to the waits are totals since the client was made, not new arrivals.
 */
#include "relayclient.h"

#include <QDataStream>
#include <QElapsedTimer>
#include <QTest>

namespace {

// The condition is tested before the clock, so one that already holds succeeds without running the
// event loop, even with a timeout of 0.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QTest::qWait(10);
    }
    return true;
}

// The records of one message, as the README sets the layout down.
QVector<RelayFrame> decode(const QByteArray& message)
{
    QDataStream in(message);
    in.setVersion(QDataStream::Qt_4_8);
    in.setByteOrder(QDataStream::LittleEndian);
    in.setFloatingPointPrecision(QDataStream::DoublePrecision);
    // Read only to step over the two bytes in front of the first record; the loop below goes by
    // the end of the data instead.
    quint16 length;
    in >> length;
    QVector<RelayFrame> frames;
    while (!in.atEnd() && in.status() == QDataStream::Ok) {
        quint8 lead[4];
        in >> lead[0] >> lead[1] >> lead[2] >> lead[3];
        RelayFrame frame;
        frame.lead = lead[1];
        qint16 field5;
        quint16 count;
        // The second lead byte picks the layout. This one has 56 bytes before the samples, which
        // are 32 bits wide: a count of 3 gives six samples, so 56 + 24 = 80 bytes.
        if (lead[1] == 4) {
            quint8 bits[4];
            quint64 wide[2];
            qint32 field36, field52;
            double field40;
            qint16 field44, field46;
            in >> field5 >> frame.seconds >> frame.nanoseconds >> bits[0] >> bits[1] >> bits[2] >> bits[3] >> count
                >> wide[0] >> wide[1] >> field36 >> field40 >> field44 >> field46 >> field52;
            // The four bytes become one number, the first as the lowest bit: 1, 0, 1, 0 gives
            // channel 5.
            frame.channel = bits[0] | bits[1] << 1 | bits[2] << 2 | bits[3] << 3;
            for (int i = 0; i < 2 * count; ++i) {
                quint32 sample;
                in >> sample;
                frame.samples << sample;
            }
        } else {
            // Every other lead value has 62 bytes before its samples, which are signed and 16 bits
            // wide: a count of 3 gives 62 + 12 = 74 bytes.
            qint8 field7, channel;
            qint16 field20;
            quint8 nibbles[2];
            quint64 wide[2];
            qint32 field40, field52;
            double floats[2];
            in >> field5 >> field7 >> frame.seconds >> frame.nanoseconds >> channel >> count >> field20 >> nibbles[0]
                >> nibbles[1] >> wide[0] >> wide[1] >> field40 >> floats[0] >> floats[1] >> field52;
            frame.channel = channel;
            for (int i = 0; i < 2 * count; ++i) {
                qint16 sample;
                in >> sample;
                frame.samples << sample;
            }
        }
        frame.count = count;
        frames << frame;
    }
    return frames;
}

} // namespace

RelayClient::RelayClient(QObject* parent)
    : QObject(parent)
{
    connect(&m_socket, &QWebSocket::binaryMessageReceived, this,
            [this](const QByteArray& message) { m_messages << message; });
    connect(&m_socket, &QWebSocket::textMessageReceived, this, [this](const QString& text) { m_texts << text; });
    connect(&m_socket, &QWebSocket::disconnected, this, [this] { m_closed = true; });
    // A refused connection counts as closed too, which lets open() stop waiting at once instead of
    // running into its timeout.
    connect(&m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this] { m_closed = true; });
}

bool RelayClient::open(quint16 port, int timeoutMs)
{
    // Cleared first, or the close of an earlier connection would end the wait below immediately.
    m_closed = false;
    m_socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(port)));
    waitUntil([this] { return m_closed || m_socket.state() == QAbstractSocket::ConnectedState; }, timeoutMs);
    // The state decides, not the result of the wait, because the wait also ends on a close.
    return m_socket.state() == QAbstractSocket::ConnectedState;
}

bool RelayClient::waitForMessages(int count, int timeoutMs)
{
    return waitUntil([this, count] { return m_messages.size() >= count; }, timeoutMs);
}

bool RelayClient::waitForTexts(int count, int timeoutMs)
{
    return waitUntil([this, count] { return m_texts.size() >= count; }, timeoutMs);
}

bool RelayClient::waitForClose(int timeoutMs)
{
    return waitUntil([this] { return m_closed; }, timeoutMs);
}

QVector<RelayFrame> RelayClient::frames() const
{
    QVector<RelayFrame> all;
    for (const QByteArray& message : m_messages)
        all += decode(message);
    return all;
}
