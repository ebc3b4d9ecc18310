/*
 * Holds VornValueReader against Qt's own QVariant stream format. Values that
 * VornFraming::valueStream writes must come back equal, of the same type and with every byte used.
 * Byte strings written out by hand must be refused with a particular Refusal. In these bytes a
 * value is a four-byte type number, a one-byte null flag and then the content, with counts and
 * lengths as four big-endian bytes. The reader is a static function without state, so the tests do
 * not depend on each other.
 */
#include <QtTest>

#include <QRegExp>
#include <QUuid>
#include <QtEndian>

#include "vornframing.h"
#include "vornvaluereader.h"

using Refusal = VornValueReader::Refusal;
// Lets the enumeration be held in a QVariant, which the "refusal" column and its QFETCH need.
Q_DECLARE_METATYPE(VornValueReader::Refusal)

// The bounded reader of peer values: it reads what Qt's own stream writes,
// and refuses what would recurse or allocate past the bytes it was given.
class tst_VORNValueReader : public QObject
{
    Q_OBJECT
private slots:
    void readsWhatQtWrites_data();
    void readsWhatQtWrites();
    void refusals_data();
    void refusals();
    void deepNestingEndsWithoutRecursion();
    void readsFromAnOffset();
};

namespace {

// The spaces separate the fields for the eye: type, null flag, count, content.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// A list nested `depth` times around an empty list, as a peer writes it
// without building the value: 9 bytes a level.
QByteArray nestedLists(int depth)
{
    // Each level is type 9, a null flag and a count of 1, and the innermost list has a count of 0.
    // Depth 2 gives 3 * 9 = 27 bytes.
    QByteArray bytes;
    for (int i = 0; i < depth; ++i)
        bytes += hex("00 00 00 09 00 00 00 00 01");
    return bytes + hex("00 00 00 09 00 00 00 00 00");
}

// A value of a type this stream version names, with nothing behind.
QByteArray namedType(const char* name)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(VornFraming::kStreamVersion);
    // Type 127 says that the type is given by name. QDataStream writes a const char* as a length
    // that includes the closing zero byte, followed by the characters.
    out << quint32(127) << qint8(0) << name;
    return bytes;
}

} // namespace

void tst_VORNValueReader::readsWhatQtWrites_data()
{
    QTest::addColumn<QVariant>("value");
    QVariantMap map{{QStringLiteral("ключ"), 1.5}, {QStringLiteral("list"), QVariantList{true, QStringLiteral("x")}}};
    QTest::newRow("invalid") << QVariant();
    QTest::newRow("bool") << QVariant(true);
    QTest::newRow("int") << QVariant(-7);
    QTest::newRow("uint") << QVariant(7U);
    // Needs more than 32 bits and is negative, so a reader that takes only half of it or loses the
    // sign would show.
    QTest::newRow("long long") << QVariant(-(qlonglong(1) << 40));
    QTest::newRow("unsigned long long") << QVariant(~qulonglong(0));
    QTest::newRow("double") << QVariant(3.25);
    QTest::newRow("float") << QVariant(1.5F);
    QTest::newRow("short") << QVariant::fromValue<short>(-3);
    QTest::newRow("unsigned char") << QVariant::fromValue<uchar>(200);
    QTest::newRow("char") << QVariant(QChar(0x0416));
    QTest::newRow("text") << QVariant(QStringLiteral("привет"));
    QTest::newRow("empty text") << QVariant(QString(""));
    // Qt writes a null text with the length 0xFFFFFFFF. That is a mark and not a count, so the
    // check against the remaining bytes must let it through. Null bytes are written the same way.
    QTest::newRow("null text") << QVariant(QString());
    QTest::newRow("bytes") << QVariant(QByteArray("\x00\x01\xFF", 3));
    QTest::newRow("null bytes") << QVariant(QByteArray());
    QTest::newRow("text list") << QVariant(QStringList{QStringLiteral("a"), QString(), QStringLiteral("ж")});
    QTest::newRow("byte array list") << QVariant::fromValue(QByteArrayList{"a", QByteArray()});
    // Lists within lists, with a map as the last entry, so the reader has to find its way back to
    // the outer container after each inner one ends.
    QTest::newRow("nested list") << QVariant(QVariantList{1, QVariantList{QVariantList{2}}, map});
    QTest::newRow("map") << QVariant(map);
    QTest::newRow("hash") << QVariant(QVariantHash{{QStringLiteral("k"), QStringLiteral("v")}});
    QTest::newRow("date") << QVariant(QDate(2024, 2, 29));
    QTest::newRow("time") << QVariant(QTime(23, 59, 58, 7));
    QTest::newRow("date and time") << QVariant(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC));
    QTest::newRow("url") << QVariant(QUrl(QStringLiteral("http://127.0.0.1:8080/a?b=c")));
    QTest::newRow("regexp") << QVariant(QRegExp(QStringLiteral("^a+$"), Qt::CaseInsensitive));
    QTest::newRow("point") << QVariant(QPoint(-1, 2));
    QTest::newRow("rect") << QVariant(QRectF(0.5, 1, 2, 3));
    QTest::newRow("uuid") << QVariant(QUuid::createUuid());
}

void tst_VORNValueReader::readsWhatQtWrites()
{
    QFETCH(QVariant, value);
    const QByteArray bytes = VornFraming::valueStream(value);
    const VornValueReader::Result read = VornValueReader::read(bytes);
    QCOMPARE(read.refusal, Refusal::None);
    // A reader that stopped early could still return an equal value, and whatever follows in the
    // buffer would then be read from the wrong place.
    QCOMPARE(read.consumed, bytes.size());
    // The types are compared on their own because QVariant's equality may convert one side, so an
    // int could pass for a long long of the same value.
    QCOMPARE(read.value.userType(), value.userType());
    QCOMPARE(read.value, value);
}

// Two refusals lie close together. CountPastEnd means that a count or length was read and promises
// more than is left. Truncated means that a field of fixed size, or half a character, is cut off.
void tst_VORNValueReader::refusals_data()
{
    qRegisterMetaType<Refusal>("VornValueReader::Refusal");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Refusal>("refusal");
    // The bound counts the lists around the innermost one: kMaxDepth of them are still read, and
    // one more is refused.
    QTest::newRow("nesting at the bound") << nestedLists(VornValueReader::kMaxDepth) << Refusal::None;
    QTest::newRow("nesting past the bound") << nestedLists(VornValueReader::kMaxDepth + 1) << Refusal::TooDeep;
    // The 29-byte frame's payload: a list of 0x10000000 entries with one there.
    QTest::newRow("list count past the end") << hex("00 00 00 09 00 10 00 00 00 00 00 00 02 00 00 00 00 01")
                                             << Refusal::CountPastEnd;
    QTest::newRow("map count past the end") << hex("00 00 00 08 00 7F FF FF FF") << Refusal::CountPastEnd;
    // Every text in a list needs at least four bytes for its length, so two entries need eight and
    // only four are left. The count can be refused before an entry is read.
    QTest::newRow("text list count past the end") << hex("00 00 00 0B 00 00 00 00 02 00 00 00 00") << Refusal::CountPastEnd;
    QTest::newRow("text length past the end") << hex("00 00 00 0A 00 7F FF FF FE 00 61") << Refusal::CountPastEnd;
    // The length reads 00 00 10 00, or 4096, with two bytes behind it.
    QTest::newRow("bytes length past the end") << hex("00 00 00 0C 00 00 00 10 00 01 02") << Refusal::CountPastEnd;
    QTest::newRow("url length past the end") << hex("00 00 00 11 00 7F 00 00 00 41") << Refusal::CountPastEnd;
    // All three bytes are there, but text comes in two-byte units, so the last unit is only half
    // present.
    QTest::newRow("text of odd length") << hex("00 00 00 0A 00 00 00 00 03 00 61 00") << Refusal::Truncated;
    QTest::newRow("text length cut short") << hex("00 00 00 0A 00 00 00") << Refusal::Truncated;
    QTest::newRow("bytes cut by one") << hex("00 00 00 0C 00 00 00 00 03 01 02") << Refusal::CountPastEnd;
    QTest::newRow("number cut short") << hex("00 00 00 02 00 00 00") << Refusal::Truncated;
    QTest::newRow("no null flag") << hex("00 00 00 02") << Refusal::Truncated;
    QTest::newRow("nothing") << QByteArray() << Refusal::Truncated;
    // refusals_data has registered this very name with Qt above, so Qt could resolve it. The
    // reader still refuses, since being known to the program is not enough.
    QTest::newRow("type a program registered") << namedType("VornValueReader::Refusal") << Refusal::UnknownType;
    // The length of 4 covers "Qzz" and its closing zero byte, so the name itself is complete and
    // only unknown.
    QTest::newRow("type by a name no one has") << hex("00 00 00 7F 00 00 00 00 04 51 7A 7A 00") << Refusal::UnknownType;
    QTest::newRow("type name past the end") << hex("00 00 00 7F 00 00 00 10 00 51") << Refusal::CountPastEnd;
    QTest::newRow("type 0xFFFF") << hex("00 00 FF FF 00 00 00 00 00") << Refusal::UnknownType;
    QTest::newRow("colour") << hex("00 00 00 43 00 01 FF FF 00 00 00 00 00 00 00 00") << Refusal::UnknownType;
    QTest::newRow("object pointer") << hex("00 00 00 88 00 00 00 00 00 00 00 00 01") << Refusal::UnknownType;
}

void tst_VORNValueReader::refusals()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Refusal, refusal);
    const VornValueReader::Result read = VornValueReader::read(bytes);
    QCOMPARE(read.refusal, refusal);
    // refusalText is empty for None and must have a text for each of the other results.
    QCOMPARE(VornValueReader::refusalText(read.refusal).isEmpty(), refusal == Refusal::None);
    // No half-read value may come out together with a refusal.
    if (refusal != Refusal::None)
        QVERIFY(!read.value.isValid());
}

// 100,000 levels: Qt's own reader overflows the stack on these bytes.
void tst_VORNValueReader::deepNestingEndsWithoutRecursion()
{
    // These are 100,001 lists of 9 bytes, 900,009 bytes in all. Every count is truthful, so only
    // the depth bound can stop the reader.
    const VornValueReader::Result read = VornValueReader::read(nestedLists(100000));
    QCOMPARE(read.refusal, Refusal::TooDeep);
}

// The value starts behind two foreign bytes and is followed by a third. The text "abc" takes 4 + 1
// + 4 + 6 = 15 bytes, so consumed is 15 of 18: it counts from the offset and leaves the trailing
// byte alone.
void tst_VORNValueReader::readsFromAnOffset()
{
    const QByteArray bytes = hex("AA BB") + VornFraming::valueStream(QStringLiteral("abc")) + hex("CC");
    const VornValueReader::Result read = VornValueReader::read(bytes, 2);
    QCOMPARE(read.value, QVariant(QStringLiteral("abc")));
    QCOMPARE(read.consumed, bytes.size() - 3);
    // An offset past the end is answered like missing bytes.
    QCOMPARE(VornValueReader::read(bytes, bytes.size() + 1).refusal, Refusal::Truncated);
}

QTEST_GUILESS_MAIN(tst_VORNValueReader)
#include "tst_vornvaluereader.moc"
