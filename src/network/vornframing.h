#ifndef VORNFRAMING_H
#define VORNFRAMING_H

#include <QByteArray>
#include <QDataStream>
#include <QString>
#include <QVariant>

#include <functional>

class QIODevice;

#include "vorntrafficcounters.h"

class QDataStream;

// The framed message of the local, TCP and UDP links: a qint64 length of the
// whole frame, a flags byte (bit 0 compressed, bits 1..7 the header extension
// version), with the extension a CRC-16 of the rest and a crypt flag, then
// one QVariant or a QByteArray holding its stream compressed and/or
// encrypted; all in a data stream of version 12, big-endian. One object per
// socket keeps the framing settings and builds and reads frames; it knows no
// socket, so frames are tested as bytes.
class VornFraming
{
public:
    static constexpr qint64 kMinFrame = 9;
    static constexpr qint64 kExtendedFrame = 12;
    static constexpr quint32 kFrameSizeCap = 268435456;
    static constexpr quint32 kDefaultMaxFrameSize = 67108864;
    // The most bytes of a raw message whose stop character or stop word
    // is still out: a peer that never sends it makes a reader hold no more.
    static constexpr quint32 kMaxRawLine = 16777216;
    static constexpr int kStreamVersion = 12;

    // How a generated password is drawn: the clients and client threads take
    // 16-bit numbers as three or four hex digits, the servers three digits.
    enum class PasswordChunks { Word16, Digits3 };
    // What a reader does with an encrypted uncompressed payload that does not
    // decrypt: the clients read the undecrypted bytes as the value, the
    // server threads drop the frame. The UDP socket drops every frame whose
    // value does not come out whole, compressed ones included: a datagram
    // has no stream behind it to resynchronise on.
    enum class DecryptFailure { ReadUndecrypted, Drop, DropBroken };

    // Warnings (level 0) and the zip/unz trace lines (level 3, while the
    // trace is on) go to the owner's report.
    using Report = std::function<void(const char* function, const QString& text, int level)>;
    using TraceOn = std::function<bool()>;

    VornFraming();
    ~VornFraming();

    void setReport(Report report, TraceOn traceOn);

    bool raw() const { return m_raw; }
    void setRaw(bool on);
    bool compressor() const { return m_flags & 1; }
    void setCompressor(bool on);
    quint8 flags() const { return m_flags; }
    quint8 protoSelf() const { return m_self & 0x7F; }
    // Stores 0 or 1; 0 switches encryption off. Returns the new flags byte.
    quint8 setProtoSelf(quint8 version);
    quint8 protoDest() const { return m_dest & 0x7F; }
    bool crypt() const { return m_crypt && m_self != 0; }
    bool cryptFlag() const { return m_crypt; }
    // requireExtension false: the servers switch it on whatever protoSelf is.
    void setCrypt(bool on, PasswordChunks chunks = PasswordChunks::Word16, bool requireExtension = true);
    QString password() const { return m_password; }
    // The old password is overwritten in memory first.
    void setPassword(const QString& password);
    void wipePassword();
    quint32 maxFrameSize() const { return m_maxFrameSize; }
    void setMaxFrameSize(quint32 bytes) { m_maxFrameSize = qMin(bytes, kFrameSizeCap); }
    // kMaxRawLine, or maxFrameSize when that is smaller.
    static quint32 maxRawLine(quint32 maxFrameSize) { return qMin(maxFrameSize, kMaxRawLine); }
    bool bin() const { return m_bin; }
    void setBin(bool on) { m_bin = on; }
    // Back to the settings a stopped client thread starts from.
    void resetPeer() { m_dest = 0; }
    // What a reader in another thread saw: the writer takes the peer's
    // version as its own (encryption goes off with 0) or notes it.
    void adoptVersion(quint8 version);
    void setProtoDest(quint8 version) { m_dest = version; }

    // One frame of the value; empty when the value holds an object that
    // carries no bytes (refusal then names it).
    QByteArray encode(const QVariant& message, QString* refusal = nullptr) const;

    // As encode and rawBytes, with a refusal reported as a warning of
    // sendMessage_var or sendMessage_raw.
    QByteArray frame(const QVariant& message) const;
    QByteArray rawMessage(const QVariant& message, bool* ok) const;

    // The length field of a frame at the start of bytes: false while fewer
    // than 8 bytes are there.
    static bool peekLength(const QByteArray& bytes, qint64* length);
    // The first length bytes of a reader's buffer, taken off it; moved
    // without a copy when they are all it holds.
    static QByteArray takeFront(QByteArray* buffer, int length);
    // What a device has ready, read straight onto the end of a reader's
    // buffer (a device's readAll grows an array of its own in steps and
    // copies it at each); the count read, 0 when nothing was there.
    static qint64 appendAvailable(QIODevice* device, QByteArray* buffer);
    // The length bounds every reader checks before it waits for the rest.
    bool lengthAcceptable(qint64 length) const;

    struct Decoded
    {
        enum Outcome { Message, BadHeader, Dropped };
        Outcome outcome = Dropped;
        QVariant value;
        bool versionChanged = false;
        quint8 oldVersion = 0;
        quint8 newVersion = 0;
    };
    // Reads one whole frame (exactly its bytes), adopting the peer's
    // extension version.
    Decoded decode(const QByteArray& frame, DecryptFailure onDecryptFailure);

    // The bytes a raw send writes: those of a byte-carrying object or of the
    // value (text as UTF-8). Empty with refusal set when nothing converts.
    static QByteArray rawBytes(const QVariant& message, QString* refusal);
    // The information map of one local connection.
    QVariantMap connectionInfo(const QString& fullServerName, const QString& serverName, quint64 descriptor,
                               const VornTrafficCounters& traffic) const;
    // What every connection report holds of the framing and the traffic.
    void addLinkState(QVariantMap* info, const VornTrafficCounters& traffic) const;

    // The value as this format streams it, and compressed: the payload.
    static QByteArray valueStream(const QVariant& value);
    QByteArray serialize(const QVariant& value) const;
    QByteArray zip(const QByteArray& in) const;
    // False when the declared length exceeds maxFrameSize or does not match.
    bool unz(const QByteArray& in, QByteArray* out) const;
    // A raw message as it goes out: encrypted with the own password when
    // encryption is on.
    QByteArray encryptRaw(const QByteArray& bytes) const;
    // A raw message decrypted with the own password; an invalid value, the
    // failure reported, when it does not decrypt.
    QVariant decryptRaw(const QByteArray& block) const;
    // The encrypted block; the input itself when encryption is not there.
    static QByteArray encryptBytes(const QByteArray& data, const QString& password, bool* ok);
    static QVariant decryptBytes(const QByteArray& block, const QString& password);

private:
    struct Header
    {
        quint8 version = 0;
        bool compressed = false;
        qint8 cryptFlag = 0;
        int valueOffset = 0;
    };
    Decoded::Outcome readHeader(const QByteArray& frame, Header* header);
    static void appendStreamed(const QVariant& value, QByteArray* out);
    bool refusesClear(quint8 version, qint8 cryptFlag) const;
    bool decryptPayload(QByteArray* bytes, bool compressed, DecryptFailure policy) const;
    void decodeBytes(const QByteArray& bytes, bool compressed, DecryptFailure policy, Decoded* decoded) const;
    void readValue(const QByteArray& bytes, int offset, DecryptFailure policy, Decoded* decoded) const;
    void report(const char* function, const QString& text, int level) const;
    bool traceOn() const { return m_traceOn && m_traceOn(); }
    QByteArray packedPayload(const QVariant& message, bool* encrypted) const;
    QVariant undecodable(const QByteArray& bytes) const;
    void adoptPeer(Decoded* decoded);

    bool m_raw = false;
    bool m_bin = false;
    quint8 m_flags = 0;
    quint8 m_self = 0;
    quint8 m_dest = 0;
    bool m_crypt = false;
    QString m_password;
    quint32 m_maxFrameSize = kDefaultMaxFrameSize;
    Report m_report;
    TraceOn m_traceOn;
};

#endif
