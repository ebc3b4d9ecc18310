#ifndef VORNUDPFRAGMENTS_H
#define VORNUDPFRAGMENTS_H

#include <QBitArray>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QVector>
#include <QtNetwork/QHostAddress>

#include <functional>

// UDP fragment datagrams: a message too long for one datagram travels as
// chunks of 1141 bytes, each behind a 27-byte big-endian header and an
// HMAC-SHA-256 of header and chunk. This class cuts messages into such
// datagrams and reassembles them on the other side, under bounds on the
// bytes the incomplete messages hold, their number and their age. Without a
// password anyone can make a valid MAC, so a fragment is charged only the
// bytes it brings, to its own sender, and room is made by dropping the
// assembly that has waited longest: a forged fragment cannot keep a genuine
// message out. It knows no socket: datagrams go in and out as bytes.
class VornUdpFragments
{
public:
    static constexpr qint32 kMagic = 0x564E5546;  // "VNUF"
    static constexpr qint8 kVersion = 1;
    static constexpr int kChunk = 1141;
    static constexpr int kHeader = 27;
    static constexpr int kMac = 32;
    static constexpr int kOverhead = kHeader + kMac;
    static constexpr int kMaxAssemblies = 1024;
    static constexpr int kMinAgeMs = 5000;
    // The label that starts every MAC key unless the owner sets another.
    static const QByteArray& defaultLabel();

    using Report = std::function<void(const QString& text)>;

    // The key of the MAC: a digest of the label and the password.
    static QByteArray macKey(const QByteArray& label, const QString& password);
    // The datagrams of one message longer than one chunk, in index order.
    static QList<QByteArray> split(const QByteArray& message, const QByteArray& macKey, quint64 messageId);

    enum class Offer { NotFragment, Consumed, Completed };
    // A datagram that does not start with the magic is no fragment; every
    // other one is consumed, and the one that completes a message hands it
    // over in message.
    Offer offer(const QByteArray& datagram, const QHostAddress& sender, quint16 port, const QByteArray& macKey,
                qint64 nowMs, QByteArray* message);
    // Drops the messages idle for longer than max(timeoutMs, 5000) ms.
    void expire(qint64 nowMs, int timeoutMs);
    void clear();

    void setReport(Report report) { m_report = std::move(report); }
    // The largest message; one sender's incomplete messages hold at most as
    // many bytes, all senders' together twice as many.
    void setMaxTotal(quint32 bytes) { m_maxTotal = bytes; }
    quint64 maxBytesPerSender() const { return m_maxTotal; }
    quint64 maxBytesPending() const { return 2 * quint64(m_maxTotal); }
    int assemblies() const { return m_assemblies.size(); }
    // The bytes of the chunks held, over all senders and for one.
    quint64 bytesPending() const { return m_bytesPending; }
    quint64 bytesPending(const QHostAddress& sender, quint16 port) const;

    static QString assemblyKey(const QHostAddress& address, quint16 port, quint64 messageId);

private:
    struct Header
    {
        qint32 magic = 0;
        qint8 version = 0;
        quint64 messageId = 0;
        quint32 index = 0;
        quint32 count = 0;
        quint32 total = 0;
        quint16 chunkLength = 0;
    };

    struct UdpAssembly
    {
        QHostAddress sender;
        quint16 senderPort = 0;
        QString senderKey;
        quint32 totalLength = 0;
        quint32 fragmentCount = 0;
        int receivedCount = 0;
        quint64 receivedBytes = 0;
        qint64 lastActivityMs = 0;
        QVector<QByteArray> chunks;
        QBitArray receivedMask;
    };

    static quint32 countFor(quint64 total);
    static quint32 expectedChunk(const Header& header);
    bool headerSound(const QByteArray& datagram, Header* header) const;
    bool store(const Header& header, const QByteArray& chunk, const QHostAddress& sender, quint16 port,
               qint64 nowMs, QByteArray* message);
    UdpAssembly* assemblyFor(const QString& key, const Header& header, const QHostAddress& sender, quint16 port,
                             qint64 nowMs);
    bool makeRoom(const QString& keep, const QString& senderKey, quint64 bytes, bool newAssembly);
    QString stalest(const QString& keep, const QString& senderKey) const;
    void charge(UdpAssembly* assembly, quint64 bytes);
    void discard(const QString& key);
    void report(const char* text) const;
    static QString senderKeyOf(const QHostAddress& address, quint16 port);

    QHash<QString, UdpAssembly> m_assemblies;
    QHash<QString, quint64> m_senderBytes;
    quint64 m_bytesPending = 0;
    quint32 m_maxTotal = 67108864;
    Report m_report;
};

#endif
