#include <QtTest>

#include <QBuffer>
#include <QtEndian>

#include "vornframechecksum.h"
#include "vornframing.h"

// The framed message as bytes: the layout peers rely on, the round trip of
// every payload form, and what a reader does with damaged frames.
class tst_VORNFraming : public QObject
{
    Q_OBJECT
private slots:
    void goldenFrames_data();
    void goldenFrames();
    void checksum_data();
    void checksum();
    void valuesAsTheStreamWritesThem_data();
    void valuesAsTheStreamWritesThem();
    void roundTrip_data();
    void roundTrip();
    void byteCarryingObjectTravelsAsItsBytes();
    void objectWithoutBytesRefused();
    void lengthBounds_data();
    void lengthBounds();
    void wrongChecksumDropsTheFrame();
    void shortExtendedFrameIsABadHeader();
    void peerVersionAdopted();
    void encryptingReaderRefusesClearFrames_data();
    void encryptingReaderRefusesClearFrames();
    void encryptingReaderDropsWhatDoesNotDecrypt_data();
    void encryptingReaderDropsWhatDoesNotDecrypt();
    void emptyPayloadIsAnInvalidValue();
    void undecodableCompressedPayload_data();
    void undecodableCompressedPayload();
    void undecryptablePayload_data();
    void undecryptablePayload();
    void cryptNeedsTheExtension();
    void generatedPasswords_data();
    void generatedPasswords();
    void compressorAndRaw();
    void hostileValuesDropped_data();
    void hostileValuesDropped();
};

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

const char kAbcVariant[] = "00 00 00 0A 00 00 00 00 06 00 61 00 62 00 63";

// A frame with the extension whose encrypted payload cannot decrypt under
// any password: a block of 20 bytes is no whole number of cipher blocks.
QByteArray undecryptableFrame(bool compressed)
{
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    out.setVersion(VornFraming::kStreamVersion);
    out << QByteArray(20, 'z');
    QByteArray frame = hex("00 00 00 00 00 00 00 00") + char(compressed ? 3 : 2) + hex("00 00 01") + payload;
    qToBigEndian<qint64>(frame.size(), frame.data());
    qToBigEndian<quint16>(qChecksum(frame.constData() + 11, uint(frame.size() - 11)), frame.data() + 9);
    return frame;
}

// A frame without the extension around payload bytes as a peer writes
// them, compressed or not.
QByteArray frameAround(const QByteArray& payload, bool compressed)
{
    QByteArray body = payload;
    if (compressed) {
        body.clear();
        QDataStream out(&body, QIODevice::WriteOnly);
        out.setVersion(VornFraming::kStreamVersion);
        out << qCompress(payload, 9);
    }
    QByteArray frame = hex("00 00 00 00 00 00 00 00") + char(compressed ? 1 : 0) + body;
    qToBigEndian<qint64>(frame.size(), frame.data());
    return frame;
}

QByteArray nestedLists(int depth)
{
    QByteArray bytes;
    for (int i = 0; i < depth; ++i)
        bytes += hex("00 00 00 09 00 00 00 00 01");
    return bytes + hex("00 00 00 09 00 00 00 00 00");
}

} // namespace

void tst_VORNFraming::goldenFrames_data()
{
    QTest::addColumn<int>("extension");
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("plain") << 0 << hex("00 00 00 00 00 00 00 18 00") + hex(kAbcVariant);
    QTest::newRow("with extension") << 1 << hex("00 00 00 00 00 00 00 1B 02 B4 AC 00") + hex(kAbcVariant);
}

void tst_VORNFraming::goldenFrames()
{
    QFETCH(int, extension);
    QFETCH(QByteArray, frame);
    VornFraming writer;
    writer.setProtoSelf(quint8(extension));
    QCOMPARE(writer.encode(QStringLiteral("abc")).toHex(' '), frame.toHex(' '));
    VornFraming reader;
    const VornFraming::Decoded decoded = reader.decode(frame, VornFraming::DecryptFailure::ReadUndecrypted);
    QCOMPARE(decoded.outcome, VornFraming::Decoded::Message);
    QCOMPARE(decoded.value, QVariant(QStringLiteral("abc")));
}

// Known check values, then every length across the eight-byte steps and a
// 64 KiB frame body against Qt's own CRC-16 of ISO 3309.
void tst_VORNFraming::checksum_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("expected");
    QTest::newRow("empty") << QByteArray() << 0x0000;
    QTest::newRow("one zero byte") << QByteArray(1, '\0') << 0xF078;
    QTest::newRow("check string") << QByteArray("123456789") << 0x906E;
    QTest::newRow("golden frame body") << hex("00") + hex(kAbcVariant) << 0xB4AC;
    QByteArray pattern(65536 + 7, Qt::Uninitialized);
    for (int i = 0; i < pattern.size(); ++i)
        pattern[i] = char((i * 131 + 7) ^ (i >> 8));
    for (int length = 1; length <= 33; ++length)
        QTest::addRow("length %d", length) << pattern.left(length) << int(qChecksum(pattern.constData(), uint(length)));
    QTest::newRow("64 KiB and 7") << pattern << int(qChecksum(pattern.constData(), uint(pattern.size())));
    QTest::newRow("64 KiB from an odd address") << pattern.mid(3, 65536)
                                                << int(qChecksum(pattern.constData() + 3, 65536));
}

void tst_VORNFraming::checksum()
{
    QFETCH(QByteArray, data);
    QFETCH(int, expected);
    QCOMPARE(int(VornFrameChecksum::of(data.constData(), data.size())), expected);
}

// Every frame body is what Qt's data stream of version 12 writes for the
// value, whichever way the frame is built.
void tst_VORNFraming::valuesAsTheStreamWritesThem_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::newRow("text") << QVariant(QStringLiteral("abc"));
    QTest::newRow("text beyond Latin-1") << QVariant(QStringLiteral("ъ\u20AC\U0001F600"));
    QTest::newRow("empty text") << QVariant(QStringLiteral(""));
    QTest::newRow("null text") << QVariant(QString());
    QTest::newRow("null text variant") << QVariant(QMetaType::QString, nullptr);
    QTest::newRow("bytes") << QVariant(QByteArray::fromHex("00ff0a7f80"));
    QTest::newRow("empty bytes") << QVariant(QByteArray(""));
    QTest::newRow("null bytes") << QVariant(QByteArray());
    QTest::newRow("null bytes variant") << QVariant(QMetaType::QByteArray, nullptr);
    QTest::newRow("64 KiB") << QVariant(QByteArray(65536, 'Z'));
    QTest::newRow("number") << QVariant(42);
    QTest::newRow("map") << QVariant(QVariantMap{{"a", QStringLiteral("b")}});
}

void tst_VORNFraming::valuesAsTheStreamWritesThem()
{
    QFETCH(QVariant, value);
    for (int extension : {0, 1}) {
        VornFraming writer;
        writer.setProtoSelf(quint8(extension));
        const QByteArray frame = writer.encode(value);
        QByteArray streamed;
        QDataStream out(&streamed, QIODevice::WriteOnly);
        out.setVersion(VornFraming::kStreamVersion);
        out << value;
        const int head = extension ? 12 : 9;
        QCOMPARE(frame.mid(head).toHex(' '), streamed.toHex(' '));
        QCOMPARE(qFromBigEndian<qint64>(frame.constData()), qint64(frame.size()));
        VornFraming reader;
        QCOMPARE(reader.decode(frame, VornFraming::DecryptFailure::ReadUndecrypted).value, value);
    }
}

void tst_VORNFraming::roundTrip_data()
{
    QTest::addColumn<bool>("compress");
    QTest::addColumn<bool>("encrypt");
    QTest::addColumn<QVariant>("value");
    const QVariantMap map{{"a", 1}, {"b", QStringLiteral("текст")}, {"c", QVariantList{1.5, true}}};
    const QByteArray bytes(3000, 'x');
    for (bool compress : {false, true}) {
        for (bool encrypt : {false, true}) {
            const QByteArray tag = QByteArray(compress ? "zip" : "raw") + (encrypt ? "+aes" : "");
            QTest::newRow(tag + " text") << compress << encrypt << QVariant(QStringLiteral("abc"));
            QTest::newRow(tag + " map") << compress << encrypt << QVariant(map);
            QTest::newRow(tag + " bytes") << compress << encrypt << QVariant(bytes);
        }
    }
}

void tst_VORNFraming::roundTrip()
{
    QFETCH(bool, compress);
    QFETCH(bool, encrypt);
    QFETCH(QVariant, value);
    VornFraming writer;
    writer.setProtoSelf(1);
    writer.setCompressor(compress);
    writer.setCrypt(encrypt);
    QCOMPARE(writer.crypt(), encrypt);
    const QByteArray frame = writer.encode(value);
    QCOMPARE(quint8(frame.at(8)), quint8(2 | (compress ? 1 : 0)));
    QCOMPARE(quint8(frame.at(11)), quint8(encrypt ? 1 : 0));
    VornFraming reader;
    reader.setProtoSelf(1);
    reader.setPassword(writer.password());
    const VornFraming::Decoded decoded = reader.decode(frame, VornFraming::DecryptFailure::Drop);
    QCOMPARE(decoded.outcome, VornFraming::Decoded::Message);
    QCOMPARE(decoded.value, value);
    QVERIFY(!decoded.versionChanged);
}

void tst_VORNFraming::byteCarryingObjectTravelsAsItsBytes()
{
    QBuffer buffer;
    buffer.setData("device bytes");
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    VornFraming writer;
    const QByteArray frame = writer.encode(QVariant::fromValue<QObject*>(&buffer));
    QVERIFY(!frame.isEmpty());
    VornFraming reader;
    QCOMPARE(reader.decode(frame, VornFraming::DecryptFailure::Drop).value, QVariant(QByteArray("device bytes")));
}

void tst_VORNFraming::objectWithoutBytesRefused()
{
    QObject plain;
    plain.setObjectName("thing");
    QString refusal;
    QVERIFY(VornFraming().encode(QVariant::fromValue(&plain), &refusal).isEmpty());
    QCOMPARE(refusal, QStringLiteral("тип данных 'QObject' (thing) не поддерживается"));
}

void tst_VORNFraming::lengthBounds_data()
{
    QTest::addColumn<qint64>("length");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("8") << qint64(8) << false;
    QTest::newRow("9") << qint64(9) << true;
    QTest::newRow("limit") << qint64(1000) << true;
    QTest::newRow("above limit") << qint64(1001) << false;
    QTest::newRow("negative") << qint64(-1) << false;
}

void tst_VORNFraming::lengthBounds()
{
    QFETCH(qint64, length);
    VornFraming reader;
    reader.setMaxFrameSize(1000);
    QTEST(reader.lengthAcceptable(length), "accepted");
    QByteArray field(8, '\0');
    qToBigEndian<qint64>(length, field.data());
    qint64 read = 0;
    QVERIFY(!VornFraming::peekLength(field.left(7), &read));
    QVERIFY(VornFraming::peekLength(field, &read));
    QCOMPARE(read, length);
}

void tst_VORNFraming::wrongChecksumDropsTheFrame()
{
    VornFraming writer;
    writer.setProtoSelf(1);
    QByteArray frame = writer.encode(QStringLiteral("abc"));
    frame[frame.size() - 1] = 'x';
    QStringList warnings;
    VornFraming reader;
    reader.setProtoSelf(1);
    reader.setReport([&](const char*, const QString& text, int) { warnings << text; }, nullptr);
    QCOMPARE(reader.decode(frame, VornFraming::DecryptFailure::Drop).outcome, VornFraming::Decoded::Dropped);
    QCOMPARE(warnings, QStringList{"ошибка контрольной суммы"});
}

void tst_VORNFraming::shortExtendedFrameIsABadHeader()
{
    QByteArray frame = hex("00 00 00 00 00 00 00 0A 02 00");
    QCOMPARE(VornFraming().decode(frame, VornFraming::DecryptFailure::Drop).outcome, VornFraming::Decoded::BadHeader);
    frame = hex("00 00 00 00 00 00 00 20 00") + hex(kAbcVariant);
    QCOMPARE(VornFraming().decode(frame, VornFraming::DecryptFailure::Drop).outcome, VornFraming::Decoded::BadHeader);
}

void tst_VORNFraming::peerVersionAdopted()
{
    VornFraming peer;
    peer.setProtoSelf(1);
    VornFraming reader;
    QStringList warnings;
    reader.setReport([&](const char*, const QString& text, int) { warnings << text; }, nullptr);
    VornFraming::Decoded decoded = reader.decode(peer.encode(1), VornFraming::DecryptFailure::Drop);
    QVERIFY(decoded.versionChanged);
    QCOMPARE(decoded.newVersion, quint8(1));
    QCOMPARE(decoded.oldVersion, quint8(0));
    QCOMPARE(warnings, QStringList{"изменена версия протокола обмена 0 > 1"});
    QCOMPARE(reader.protoSelf(), quint8(1));
    QCOMPARE(quint8(reader.encode(2).at(8)), quint8(2));
    decoded = reader.decode(VornFraming().encode(3), VornFraming::DecryptFailure::Drop);
    QVERIFY(decoded.versionChanged);
    QCOMPARE(reader.protoSelf(), quint8(0));
    QCOMPARE(decoded.value, QVariant(3));
}

void tst_VORNFraming::encryptingReaderRefusesClearFrames_data()
{
    QTest::addColumn<int>("extension");
    QTest::addColumn<bool>("compress");
    QTest::newRow("version 0") << 0 << false;
    QTest::newRow("version 0 compressed") << 0 << true;
    QTest::newRow("extension, crypt flag 0") << 1 << false;
    QTest::newRow("extension, crypt flag 0, compressed") << 1 << true;
}

void tst_VORNFraming::encryptingReaderRefusesClearFrames()
{
    QFETCH(int, extension);
    QFETCH(bool, compress);
    VornFraming peer;
    peer.setProtoSelf(quint8(extension));
    peer.setCompressor(compress);
    VornFraming reader;
    reader.setProtoSelf(1);
    reader.setCrypt(true);
    const QString password = reader.password();
    QStringList warnings;
    reader.setReport([&](const char*, const QString& text, int) { warnings << text; }, nullptr);
    const VornFraming::Decoded decoded = reader.decode(peer.encode(QStringLiteral("plain")),
                                                       VornFraming::DecryptFailure::ReadUndecrypted);
    QCOMPARE(int(decoded.outcome), int(VornFraming::Decoded::Dropped));
    QVERIFY(!decoded.versionChanged);
    QCOMPARE(warnings, QStringList{"отклонено незашифрованное сообщение"});
    QVERIFY(reader.crypt());
    QCOMPARE(reader.protoSelf(), quint8(1));
    QCOMPARE(reader.password(), password);
}

void tst_VORNFraming::encryptingReaderDropsWhatDoesNotDecrypt_data()
{
    QTest::addColumn<bool>("compress");
    QTest::newRow("plain payload") << false;
    QTest::newRow("compressed payload") << true;
}

void tst_VORNFraming::encryptingReaderDropsWhatDoesNotDecrypt()
{
    QFETCH(bool, compress);
    VornFraming reader;
    reader.setProtoSelf(1);
    reader.setCrypt(true);
    QStringList warnings;
    reader.setReport([&](const char*, const QString& text, int) { warnings << text; }, nullptr);
    const VornFraming::Decoded decoded =
        reader.decode(undecryptableFrame(compress), VornFraming::DecryptFailure::ReadUndecrypted);
    QCOMPARE(int(decoded.outcome), int(VornFraming::Decoded::Dropped));
    QVERIFY(!decoded.value.isValid());
    QCOMPARE(warnings, QStringList{"ошибка расшифровки сообщения"});
}

void tst_VORNFraming::emptyPayloadIsAnInvalidValue()
{
    const VornFraming::Decoded decoded =
        VornFraming().decode(hex("00 00 00 00 00 00 00 09 00"), VornFraming::DecryptFailure::ReadUndecrypted);
    QCOMPARE(decoded.outcome, VornFraming::Decoded::Message);
    QVERIFY(!decoded.value.isValid());
}

void tst_VORNFraming::undecodableCompressedPayload_data()
{
    QTest::addColumn<bool>("bin");
    QTest::addColumn<QVariant>("delivered");
    QTest::newRow("bytes") << true << QVariant(QByteArray("\x00\x10\x00\x00zz", 6));
    QTest::newRow("text") << false << QVariant(QString());
}

void tst_VORNFraming::undecodableCompressedPayload()
{
    QFETCH(bool, bin);
    // Declares 1 MiB, more than the reader takes.
    const QByteArray payload("\x00\x10\x00\x00zz", 6);
    QByteArray frame = hex("00 00 00 00 00 00 00 00 01") + hex("00 00 00 06") + payload;
    qToBigEndian<qint64>(frame.size(), frame.data());
    VornFraming reader;
    reader.setMaxFrameSize(1000);
    reader.setBin(bin);
    QStringList warnings;
    reader.setReport([&](const char*, const QString& text, int) { warnings << text; }, nullptr);
    const VornFraming::Decoded decoded = reader.decode(frame, VornFraming::DecryptFailure::Drop);
    QCOMPARE(decoded.outcome, VornFraming::Decoded::Message);
    QTEST(decoded.value, "delivered");
    QCOMPARE(warnings, QStringList{"ошибка распаковки"});
}

void tst_VORNFraming::undecryptablePayload_data()
{
    QTest::addColumn<int>("policy");
    QTest::addColumn<int>("outcome");
    QTest::newRow("client reads on") << int(VornFraming::DecryptFailure::ReadUndecrypted)
                                     << int(VornFraming::Decoded::Message);
    QTest::newRow("thread drops") << int(VornFraming::DecryptFailure::Drop) << int(VornFraming::Decoded::Dropped);
}

void tst_VORNFraming::undecryptablePayload()
{
    QFETCH(int, policy);
    VornFraming reader;
    reader.setProtoSelf(1);
    reader.setPassword(QStringLiteral("another password"));
    QStringList warnings;
    reader.setReport([&](const char*, const QString& text, int) { warnings << text; }, nullptr);
    const VornFraming::Decoded decoded = reader.decode(undecryptableFrame(false), VornFraming::DecryptFailure(policy));
    QTEST(int(decoded.outcome), "outcome");
    QVERIFY(warnings.contains("ошибка расшифровки сообщения"));
}

void tst_VORNFraming::cryptNeedsTheExtension()
{
    VornFraming framing;
    framing.setPassword(QStringLiteral("kept until crypt goes off"));
    framing.setCrypt(true);
    QVERIFY(!framing.crypt());
    QVERIFY(framing.password().isEmpty());
    // The servers switch it on whatever the extension says; it reads false
    // until the extension is on.
    framing.setCrypt(true, VornFraming::PasswordChunks::Digits3, false);
    QVERIFY(!framing.crypt());
    QVERIFY(framing.cryptFlag());
    framing.setProtoSelf(1);
    QVERIFY(framing.crypt());
}

void tst_VORNFraming::generatedPasswords_data()
{
    QTest::addColumn<int>("chunks");
    QTest::addColumn<int>("shortest");
    QTest::addColumn<int>("longest");
    QTest::newRow("clients") << int(VornFraming::PasswordChunks::Word16) << 32 << 35;
    QTest::newRow("servers") << int(VornFraming::PasswordChunks::Digits3) << 33 << 33;
}

void tst_VORNFraming::generatedPasswords()
{
    QFETCH(int, chunks);
    QFETCH(int, shortest);
    QFETCH(int, longest);
    for (int i = 0; i < 20; ++i) {
        VornFraming framing;
        framing.setProtoSelf(1);
        framing.setCrypt(true, VornFraming::PasswordChunks(chunks));
        const QString password = framing.password();
        QVERIFY2(password.size() >= shortest && password.size() <= longest, qPrintable(password));
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-Fa-f]+$")).match(password).hasMatch());
        framing.setCrypt(true, VornFraming::PasswordChunks(chunks));
        QCOMPARE(framing.password(), password);
    }
    VornFraming framing;
    framing.setProtoSelf(1);
    framing.setPassword(QStringLiteral("kurz"));
    framing.setCrypt(true, VornFraming::PasswordChunks(chunks));
    QCOMPARE(framing.password(), QStringLiteral("kurz"));
}

void tst_VORNFraming::compressorAndRaw()
{
    VornFraming framing;
    framing.setRaw(true);
    framing.setCompressor(true);
    QVERIFY(!framing.compressor());
    framing.setRaw(false);
    framing.setCompressor(true);
    QVERIFY(framing.compressor());
    framing.setRaw(true);
    QVERIFY(!framing.compressor());
    framing.setMaxFrameSize(4294967295U);
    QCOMPARE(framing.maxFrameSize(), quint32(268435456));
}


// What crashed the host from one frame or datagram: 100,000 nested lists
// (900 KB plain, a few KB compressed) overflowed the stack, and a list
// declaring 0x10000000 entries in a 29-byte frame aborted on the
// allocation. Every reader drops them with a warning.
void tst_VORNFraming::hostileValuesDropped_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("policy");
    const QByteArray deep = nestedLists(100000);
    const QByteArray huge = hex("00 00 00 09 00 10 00 00 00 00 00 00 02 00 00 00 00 01");
    const struct
    {
        const char* name;
        VornFraming::DecryptFailure policy;
    } readers[] = {{"client", VornFraming::DecryptFailure::ReadUndecrypted},
                   {"server thread", VornFraming::DecryptFailure::Drop},
                   {"datagram", VornFraming::DecryptFailure::DropBroken}};
    for (const auto& reader : readers) {
        QTest::addRow("%s, deep", reader.name) << frameAround(deep, false) << int(reader.policy);
        QTest::addRow("%s, deep compressed", reader.name) << frameAround(deep, true) << int(reader.policy);
        QTest::addRow("%s, huge count", reader.name) << frameAround(huge, false) << int(reader.policy);
        QTest::addRow("%s, huge count compressed", reader.name) << frameAround(huge, true) << int(reader.policy);
    }
}

void tst_VORNFraming::hostileValuesDropped()
{
    QFETCH(QByteArray, frame);
    QFETCH(int, policy);
    VornFraming reader;
    QStringList warnings;
    reader.setReport([&](const char*, const QString& text, int) { warnings << text; }, nullptr);
    const VornFraming::Decoded decoded = reader.decode(frame, VornFraming::DecryptFailure(policy));
    QCOMPARE(int(decoded.outcome), int(VornFraming::Decoded::Dropped));
    QCOMPARE(warnings.size(), 1);
}

QTEST_GUILESS_MAIN(tst_VORNFraming)
#include "tst_vornframing.moc"
