/*
 * Builds and reads length-prefixed message frames, compressing and encrypting the payload on
 * request. Going out, frame() wraps encode(), which turns an object into bytes, packs the value
 * through packedPayload() when compression or encryption is on, and fills in length and checksum
 * last. For reading, appendAvailable(), peekLength(), lengthAcceptable() and takeFront() let a
 * caller cut one whole frame out of a buffer for decode(), which checks the header, takes over the
 * peer's version, then decrypts, unpacks and reads the value. Both directions share flags,
 * versions and password, so a decoded frame can change how the next one is encoded.
 */
#include "vornframing.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QIODevice>
#include <QtEndian>

#include "vorn_sslcrypt.h"
#include "vornblobcopy.h"
#include "vornframechecksum.h"
#include "vornplainvaluewriter.h"
#include "vornvaluereader.h"

namespace {

// With the extension, bytes 0 to 7 hold the length, 8 the flags, 9 and 10 the checksum, 11 the
// crypt flag, and the value starts at 12. Without it the value starts at 9.
constexpr int kChecksumOffset = 9;
constexpr int kExtensionBody = 11;
constexpr int kLengthFieldSize = 8;
// A generated password ends once it is longer than this.
constexpr int kPasswordMinLength = 31;
// -1 lets zlib use its default level.
constexpr int kZipLevel = -1;
const QChar kWipe(0x00AA);

QString tr(const char* text)
{
    return QCoreApplication::translate("VornFraming", text);
}

QObject* objectOf(const QVariant& value)
{
    // Asked before the cast, so that values of other types are told apart by their type alone. A
    // null object pointer also comes back as nullptr and is then treated as a plain value.
    if (!(QMetaType::typeFlags(value.userType()) & QMetaType::PointerToQObject))
        return nullptr;
    return qvariant_cast<QObject*>(value);
}


QString sizesText(const char* word, const QByteArray& in, const QByteArray& out, double ratio, const QByteArray& text)
{
    // The text stops at the first zero byte or at the end of the array, so binary data is cut
    // short in the trace.
    return QString::asprintf("%s in=%4d\tout=%4d\teko=%6.3f ", word, in.size(), out.size(), ratio)
        + QString::fromUtf8(text.constData(), int(qstrnlen(text.constData(), uint(text.size()))));
}

} // namespace

QByteArray VornFraming::valueStream(const QVariant& value)
{
    QByteArray bytes;
    appendStreamed(value, &bytes);
    return bytes;
}

void VornFraming::appendStreamed(const QVariant& value, QByteArray* out)
{
    // Append makes the stream start behind what out already holds; without it, writing would start
    // at offset 0, over the header encode() has laid out.
    QDataStream stream(out, QIODevice::WriteOnly | QIODevice::Append);
    stream.setVersion(kStreamVersion);
    stream << value;
}

VornFraming::VornFraming() = default;

VornFraming::~VornFraming()
{
    wipePassword();
}

void VornFraming::setReport(Report report, TraceOn traceOn)
{
    m_report = std::move(report);
    m_traceOn = std::move(traceOn);
}

void VornFraming::report(const char* function, const QString& text, int level) const
{
    if (m_report)
        m_report(function, text, level);
}

void VornFraming::setRaw(bool on)
{
    // Raw mode and compression exclude each other: switching raw on clears the compression bit,
    // and switching it off does not bring the bit back.
    m_raw = on;
    if (on)
        m_flags &= ~quint8(1);
}

void VornFraming::setCompressor(bool on)
{
    m_flags = quint8((m_flags & ~quint8(1)) | ((on && !m_raw) ? 1 : 0));
}

quint8 VornFraming::setProtoSelf(quint8 version)
{
    // Any nonzero version is stored as 1. With compression on, setProtoSelf(5) returns 3: version
    // 1 shifted left by one, plus the compression bit. Version 0 ends encryption but keeps the
    // password, which a later setCrypt() finds and reuses.
    m_self = version != 0 ? 1 : 0;
    if (m_self == 0)
        m_crypt = false;
    m_flags = quint8((m_self << 1) | (m_flags & 1));
    return m_flags;
}

void VornFraming::setCrypt(bool on, PasswordChunks chunks, bool requireExtension)
{
    // Switching off also forgets the password, so the next switch-on without a setPassword() draws
    // a new one. With requireExtension false the flag may be set while m_self is 0; crypt() then
    // stays false until a nonzero version is set or adopted.
    if (!on || (requireExtension && m_self == 0)) {
        m_crypt = false;
        wipePassword();
        return;
    }
    m_crypt = true;
    // A password the script set is kept as it is, however short.
    if (!m_password.isEmpty())
        return;
    // Digits3 adds three characters a round and stops at 33 after eleven rounds. Word16 adds three
    // or four, since %03X pads to three but lets 0x1000 and up take four, and so ends between 32
    // and 35.
    while (m_password.size() <= kPasswordMinLength) {
        const quint32 letterCase = VORN_SSLCrypt::random_uint32(0xFFFFFFFFU);
        const quint32 number = VORN_SSLCrypt::random_uint32(0xFFFFFFFFU);
        const quint32 chunk = chunks == PasswordChunks::Word16 ? (number & 0xFFFF) : (number & 0xFFF);
        const QString digits = QString::asprintf("%03X", chunk);
        m_password += (letterCase & 1) ? digits.toUpper() : digits.toLower();
    }
}

void VornFraming::setPassword(const QString& password)
{
    wipePassword();
    m_password = password;
}

void VornFraming::wipePassword()
{
    // Overwriting comes first: after clear() there would be no characters left to fill.
    m_password.fill(kWipe);
    m_password.clear();
}

QByteArray VornFraming::zip(const QByteArray& in) const
{
    // qCompress puts the uncompressed size in front as four big-endian bytes, which unz() checks
    // before it unpacks.
    const QByteArray out = qCompress(in, kZipLevel);
    if (traceOn())
        report("zip", sizesText("zip", in, out, out.isEmpty() ? 0.0 : double(in.size()) / out.size(), in), 3);
    return out;
}

bool VornFraming::unz(const QByteArray& in, QByteArray* out) const
{
    if (!out || in.size() < 4)
        return false;
    // The announced size is compared with the limit before unpacking, so an oversized claim costs
    // no memory. Equality with the limit is still accepted.
    const quint32 declared = qFromBigEndian<quint32>(in.constData());
    if (declared > m_maxFrameSize)
        return false;
    const QByteArray result = qUncompress(in);
    // qUncompress returns an empty array for damaged data, which shows here as a size other than
    // the announced one. An empty payload announces 0 and passes. *out is left untouched on
    // failure.
    if (quint32(result.size()) != declared)
        return false;
    *out = result;
    // The ratio is again unpacked size over packed size, so 1000 bytes held in 250 show as 4.000
    // in both the zip and the unz line.
    if (traceOn())
        report("unz", sizesText("unz", in, result, in.isEmpty() ? 0.0 : double(result.size()) / in.size(), result), 3);
    return true;
}

QByteArray VornFraming::serialize(const QVariant& value) const
{
    return zip(valueStream(value));
}

QByteArray VornFraming::encryptBytes(const QByteArray& data, const QString& password, bool* ok)
{
    // Success is recognised by the type of the returned variant: anything but a QByteArray counts
    // as failure, and the caller gets its input back with *ok false.
    const QVariant block = VORN_SSLCrypt::encrypt(data, password);
    *ok = block.userType() == QMetaType::QByteArray;
    return *ok ? block.toByteArray() : data;
}

QVariant VornFraming::decryptBytes(const QByteArray& block, const QString& password)
{
    const QVariant plain = VORN_SSLCrypt::decrypt(block, password);
    // An invalid QVariant marks failure, which keeps it apart from a message that decrypts to an
    // empty array.
    return plain.userType() == QMetaType::QByteArray ? plain : QVariant();
}

QByteArray VornFraming::encryptRaw(const QByteArray& bytes) const
{
    if (!crypt())
        return bytes;
    bool encrypted = false;
    return encryptBytes(bytes, m_password, &encrypted);
}

QVariant VornFraming::decryptRaw(const QByteArray& block) const
{
    const QVariant plain = decryptBytes(block, m_password);
    if (!plain.isValid())
        report("ReadyRead", tr("ошибка расшифровки сообщения"), 0);
    return plain;
}

// The packed payload, compressed and/or encrypted; without a crypto library
// it goes out in the clear, and the crypt flag says so: a flag the peer
// cannot act on would lose the message.
QByteArray VornFraming::packedPayload(const QVariant& message, bool* encrypted) const
{
    *encrypted = false;
    // Compression comes before encryption because encrypted bytes hardly shrink; decode() undoes
    // the two in the opposite order.
    QByteArray bytes = compressor() ? serialize(message) : valueStream(message);
    if (crypt())
        bytes = encryptBytes(bytes, m_password, encrypted);
    return bytes;
}

QByteArray VornFraming::rawBytes(const QVariant& message, QString* refusal)
{
    QByteArray bytes;
    VornBlobCopy copy(&bytes);
    QObject* object = objectOf(message);
    // A negative result means refusal. An empty array with a result of zero or more is a valid
    // empty message, so callers must look at refusal, not at the size. refusal is written on
    // failure and never cleared here.
    if ((object ? copy.copyFrom(object, true) : copy.copyFrom(message, true, true)) >= 0)
        return bytes;
    if (refusal)
        *refusal = object ? tr("тип данных '%1' (%2) не поддерживается")
                                .arg(QLatin1String(object->metaObject()->className()), object->objectName())
                          : tr("тип данных '%1' (%2) не поддерживается")
                                .arg(QLatin1String(message.typeName()))
                                .arg(message.userType());
    return QByteArray();
}

QVariantMap VornFraming::connectionInfo(const QString& fullServerName, const QString& serverName, quint64 descriptor,
                                        const VornTrafficCounters& traffic) const
{
    QVariantMap info;
    info.insert(QStringLiteral("fullServerName"), fullServerName);
    info.insert(QStringLiteral("serverName"), serverName);
    info.insert(QStringLiteral("socketDescriptor"), descriptor);
    addLinkState(&info, traffic);
    return info;
}

void VornFraming::addLinkState(QVariantMap* info, const VornTrafficCounters& traffic) const
{
    // This is the effective state: false while m_self is 0, even if the crypt flag itself is set.
    info->insert(QStringLiteral("protoIsCrypt"), crypt());
    info->insert(QStringLiteral("protoVerSelf"), int(protoSelf()));
    info->insert(QStringLiteral("protoVerDest"), int(protoDest()));
    info->insert(QStringLiteral("count_in"), traffic.in);
    info->insert(QStringLiteral("count_out"), traffic.out);
    info->insert(QStringLiteral("bytes_in"), traffic.inBytes);
    info->insert(QStringLiteral("bytes_out"), traffic.outBytes);
}

// The value is written straight behind the header, so a plain payload is
// copied once.
QByteArray VornFraming::encode(const QVariant& message, QString* refusal) const
{
    QVariant value = message;
    // A pointer means nothing to the peer, so an object is replaced by the bytes it carries before
    // the value is sized or written.
    if (objectOf(message)) {
        const QByteArray bytes = rawBytes(message, refusal);
        if (bytes.isEmpty() && refusal && !refusal->isEmpty())
            return QByteArray();
        value = QVariant(bytes);
    }
    const bool packed = compressor() || crypt();
    bool encrypted = false;
    // When packed, the payload travels as one QByteArray with the value's stream inside; otherwise
    // the value itself follows the header.
    const QByteArray payload = packed ? packedPayload(value, &encrypted) : QByteArray();
    // The length and the checksum are written last; a frame whose value
    // size is known ahead is allocated once.
    const int head = m_self != 0 ? kExtensionBody + 1 : kLengthFieldSize + 1;
    const int body = packed ? VornPlainValueWriter::bytesSize(payload) : VornPlainValueWriter::size(value);
    QByteArray frame;
    // A negative body means the size is not known ahead; then just the header is reserved and the
    // array grows as it is written.
    frame.reserve(head + qMax(body, 0));
    frame.resize(head);
    frame[kLengthFieldSize] = char(m_flags);
    if (m_self != 0)
        frame[kExtensionBody] = char(encrypted ? 1 : 0);
    if (packed)
        VornPlainValueWriter::appendBytes(payload, &frame);
    else if (!VornPlainValueWriter::append(value, &frame))
        appendStreamed(value, &frame);
    // The length counts the header too: a 20-byte value behind the extended header gives 32.
    qToBigEndian<qint64>(frame.size(), frame.data());
    if (m_self != 0) {
        // The sum covers byte 11 to the end, that is the crypt flag and the value, so both must be
        // in place before it is taken. readHeader() computes it over the same range.
        const quint16 sum = VornFrameChecksum::of(frame.constData() + kExtensionBody, frame.size() - kExtensionBody);
        qToBigEndian<quint16>(sum, frame.data() + kChecksumOffset);
    }
    return frame;
}

QByteArray VornFraming::frame(const QVariant& message) const
{
    QString refusal;
    const QByteArray bytes = encode(message, &refusal);
    // A built frame has at least 9 bytes, so an empty result can only be a refusal.
    if (bytes.isEmpty())
        report("sendMessage_var", refusal, 0);
    return bytes;
}

QByteArray VornFraming::rawMessage(const QVariant& message, bool* ok) const
{
    QString refusal;
    const QByteArray bytes = rawBytes(message, &refusal);
    *ok = refusal.isEmpty();
    if (!*ok)
        report("sendMessage_raw", refusal, 0);
    return bytes;
}

bool VornFraming::peekLength(const QByteArray& bytes, qint64* length)
{
    // This only reads the field; a negative or huge length is passed on, and lengthAcceptable()
    // judges it.
    if (bytes.size() < kLengthFieldSize)
        return false;
    *length = qFromBigEndian<qint64>(bytes.constData());
    return true;
}

QByteArray VornFraming::takeFront(QByteArray* buffer, int length)
{
    QByteArray front;
    // Asked for as much as the buffer holds or more, it hands over the whole buffer and leaves it
    // empty, so the result may be shorter than length.
    if (length >= buffer->size()) {
        front.swap(*buffer);
        return front;
    }
    front = buffer->left(length);
    buffer->remove(0, length);
    return front;
}

qint64 VornFraming::appendAvailable(QIODevice* device, QByteArray* buffer)
{
    const qint64 available = device ? device->bytesAvailable() : 0;
    if (available <= 0)
        return 0;
    const int old = buffer->size();
    buffer->resize(old + int(available));
    const qint64 read = device->read(buffer->data() + old, available);
    // The buffer is cut back to what was really read: with 100 bytes held, 50 announced and 30
    // read it ends at 130. A read error returns -1 and restores the old size.
    buffer->resize(old + int(qMax<qint64>(read, 0)));
    return qMax<qint64>(read, 0);
}

bool VornFraming::lengthAcceptable(qint64 length) const
{
    // A negative length fails the first test, so the unsigned comparison never sees it.
    return length >= kMinFrame && quint64(length) <= quint64(m_maxFrameSize);
}

void VornFraming::adoptPeer(Decoded* decoded)
{
    if (m_self == m_dest)
        return;
    // The old version is recorded and reported before adoptVersion() overwrites m_self.
    decoded->versionChanged = true;
    decoded->oldVersion = m_self;
    decoded->newVersion = m_dest;
    report("ReadyRead", tr("изменена версия протокола обмена %1 > %2").arg(m_self).arg(m_dest), 0);
    adoptVersion(m_dest);
}

void VornFraming::adoptVersion(quint8 version)
{
    // The peer's number is kept as it is, so its next frame compares equal in adoptPeer() and
    // reports no new change. The own flags byte still announces just 0 or 1, with the compression
    // bit preserved.
    m_self = version;
    m_flags = quint8(((m_self != 0 ? 1 : 0) << 1) | (m_flags & 1));
    if (m_self == 0)
        m_crypt = false;
}

QVariant VornFraming::undecodable(const QByteArray& bytes) const
{
    // In binary mode the bytes are handed on whole, otherwise as UTF-8 text up to the first zero
    // byte.
    if (m_bin)
        return QVariant(bytes);
    return QVariant(QString::fromUtf8(bytes.constData(), int(qstrnlen(bytes.constData(), uint(bytes.size())))));
}

// With encryption on, the reader takes only encrypted frames: a peer frame
// in the clear could otherwise switch the extension, and so encryption, off.
bool VornFraming::refusesClear(quint8 version, qint8 cryptFlag) const
{
    if (!crypt() || (version != 0 && cryptFlag != 0))
        return false;
    report("ReadyRead", tr("отклонено незашифрованное сообщение"), 0);
    return true;
}

// The header is read in place: a stream and its buffer object per frame
// would cost more than the rest of a short message.
VornFraming::Decoded::Outcome VornFraming::readHeader(const QByteArray& frame, Header* header)
{
    // The length field must equal the size of the array, so a frame with bytes missing or left
    // over is a bad header.
    if (frame.size() < kMinFrame || qFromBigEndian<qint64>(frame.constData()) != frame.size())
        return Decoded::BadHeader;
    const quint8 flags = quint8(frame.at(kLengthFieldSize));
    header->version = flags >> 1;
    header->compressed = flags & 1;
    header->valueOffset = int(kMinFrame);
    if (header->version == 0)
        return refusesClear(0, 0) ? Decoded::Dropped : Decoded::Message;
    // This test must precede the reads below, which reach up to byte 11.
    if (frame.size() < kExtendedFrame)
        return Decoded::BadHeader;
    const quint16 sum = qFromBigEndian<quint16>(frame.constData() + kChecksumOffset);
    if (sum != VornFrameChecksum::of(frame.constData() + kExtensionBody, frame.size() - kExtensionBody)) {
        // The version is noted although the frame is dropped; m_self stays, because decode()
        // returns before adoptPeer().
        m_dest = header->version;
        report("ReadyRead", tr("ошибка контрольной суммы"), 0);
        return Decoded::Dropped;
    }
    header->cryptFlag = qint8(frame.at(kExtensionBody));
    header->valueOffset = int(kExtendedFrame);
    return refusesClear(header->version, header->cryptFlag) ? Decoded::Dropped : Decoded::Message;
}

VornFraming::Decoded VornFraming::decode(const QByteArray& frame, DecryptFailure onDecryptFailure)
{
    Decoded decoded;
    Header header;
    decoded.outcome = readHeader(frame, &header);
    if (decoded.outcome != Decoded::Message)
        return decoded;
    // From here the outcome is Message, and later steps change it to Dropped at most.
    m_dest = header.version;
    adoptPeer(&decoded);
    // An encrypting reader never hands on what did not decrypt.
    DecryptFailure policy = onDecryptFailure;
    // crypt() is asked after adoptPeer(), so it reflects the version just taken. Drop and
    // DropBroken pass unchanged.
    if (crypt() && policy == DecryptFailure::ReadUndecrypted)
        policy = DecryptFailure::Drop;
    // A plain value is read in place at its offset, without copying the payload out first.
    if (!header.compressed && header.cryptFlag == 0) {
        readValue(frame, header.valueOffset, policy, &decoded);
        return decoded;
    }
    QDataStream in(frame);
    in.setVersion(kStreamVersion);
    in.skipRawData(header.valueOffset);
    QByteArray bytes;
    in >> bytes;
    if (header.cryptFlag != 0 && !decryptPayload(&bytes, header.compressed, policy)) {
        decoded.outcome = Decoded::Dropped;
        return decoded;
    }
    decodeBytes(bytes, header.compressed, policy, &decoded);
    return decoded;
}

bool VornFraming::decryptPayload(QByteArray* bytes, bool compressed, DecryptFailure policy) const
{
    const QVariant plain = decryptBytes(*bytes, m_password);
    if (plain.isValid()) {
        *bytes = plain.toByteArray();
        return true;
    }
    report("ReadyRead", tr("ошибка расшифровки сообщения"), 0);
    // True means going on with the undecrypted bytes. Under Drop that happens for a compressed
    // payload while this side does not encrypt: decodeBytes() then tries to unpack it and, if that
    // fails, passes the bytes on as the value. DropBroken always gives up here.
    return policy == DecryptFailure::ReadUndecrypted || (policy == DecryptFailure::Drop && compressed && !crypt());
}

void VornFraming::decodeBytes(const QByteArray& bytes, bool compressed, DecryptFailure policy, Decoded* decoded) const
{
    if (!compressed) {
        readValue(bytes, 0, policy, decoded);
        return;
    }
    QByteArray unpacked;
    if (!unz(bytes, &unpacked)) {
        // The packed bytes become the value and the outcome stays Message, except under
        // DropBroken.
        decoded->value = undecodable(bytes);
        report("ReadyRead", tr("ошибка распаковки"), 0);
        if (policy == DecryptFailure::DropBroken)
            decoded->outcome = Decoded::Dropped;
        return;
    }
    readValue(unpacked, 0, policy, decoded);
}

// A value nested too deep or counting more than its bytes is dropped with
// a warning whatever the policy: no peer writes such a value. One that ends
// early or holds an unknown type goes by the policy, as a payload Qt's own
// reader could not read always did.
void VornFraming::readValue(const QByteArray& bytes, int offset, DecryptFailure policy, Decoded* decoded) const
{
    using Refusal = VornValueReader::Refusal;
    VornValueReader::Result read = VornValueReader::read(bytes, offset);
    // The value is stored even when the reader refused, because under ReadUndecrypted a value that
    // ends early is still delivered as a Message.
    decoded->value = std::move(read.value);
    if (read.ok())
        return;
    if (read.refusal == Refusal::TooDeep || read.refusal == Refusal::CountPastEnd) {
        report("ReadyRead", VornValueReader::refusalText(read.refusal), 0);
        decoded->outcome = Decoded::Dropped;
    } else if (policy != DecryptFailure::ReadUndecrypted) {
        decoded->outcome = Decoded::Dropped;
    }
}
