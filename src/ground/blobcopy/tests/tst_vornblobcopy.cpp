/*
 * Checks the blob copy in both directions: script values, variants, objects and devices into a
 * byte array, and the array back out. The data-driven tests compare the returned size and the
 * bytes as hex, while refusals are checked by the -1 result and, for script values, by the
 * exception left in the engine. No test needs a GUI.
 */
#include <QtTest>
#include <QBuffer>
#include <QScriptEngine>

#include "vornblobcopy.h"

// Offers its bytes through a data() method, as the host's data classes do.
class DataHolder : public QObject
{
    Q_OBJECT
public:
    QByteArray bytes = "xyz";
    // Invokable, so the copy can find it by name; the array stays a member of the holder and the
    // copy only reads through the pointer.
    Q_INVOKABLE QByteArray* data() { return &bytes; }
};

class tst_VornBlobCopy : public QObject
{
    Q_OBJECT
private slots:
    void scriptValues_data();
    void scriptValues();
    void refusedScriptValueThrows_data();
    void refusedScriptValueThrows();
    void deepValueIsRefusedUnconverted();
    void variants_data();
    void variants();
    void appendsUnlessCleared();
    void objects();
    void copyOut();
    void copyToDevice();
};

void tst_VornBlobCopy::scriptValues_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QByteArray>("bytes");
    // 65 gives 41, 256 keeps only its low byte 00, 255 gives ff, and the string adds its own bytes
    // 42 43.
    QTest::newRow("array with numbers and string") << "[65, 256, 255, 'BC']" << QByteArray::fromHex("4100ff4243");
    // The map has three entries, so indexes 0 to 2 are tried: 0 and 1 give bytes, 2 is absent and
    // x is never looked up.
    QTest::newRow("index-keyed object") << "({0: 1, 1: 2, x: 9})" << QByteArray::fromHex("0102");
    QTest::newRow("string utf8") << "'Жа'" << QByteArray("Жа");
    QTest::newRow("empty string") << "''" << QByteArray();
    QTest::newRow("empty array") << "[]" << QByteArray();
    // The same number alone is refused, as the "number" row of the refusal test shows.
    QTest::newRow("number inside list") << "[7]" << QByteArray::fromHex("07");
}

void tst_VornBlobCopy::scriptValues()
{
    QFETCH(QString, code);
    QFETCH(QByteArray, bytes);
    QScriptEngine engine;
    // The old content must be gone afterwards, which proves that clearing comes before appending.
    QByteArray target("junk");
    VornBlobCopy blob(&target);
    QCOMPARE(blob.copyFrom(engine.evaluate(code), true, true), bytes.size());
    QCOMPARE(target.toHex(), bytes.toHex());
    QVERIFY(!engine.hasUncaughtException());
}

void tst_VornBlobCopy::refusedScriptValueThrows_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    // The number in brackets is the variant's type id; null becomes an invalid variant with id 0
    // and no type name.
    QTest::newRow("number") << "5" << "тип данных 'double' (6) не поддерживается";
    QTest::newRow("bool") << "true" << "тип данных 'bool' (1) не поддерживается";
    QTest::newRow("null") << "null" << "тип данных '' (0) не поддерживается";
}

void tst_VornBlobCopy::refusedScriptValueThrows()
{
    QFETCH(QString, code);
    QFETCH(QString, message);
    QScriptEngine engine;
    QByteArray target;
    VornBlobCopy blob(&target);
    QCOMPARE(blob.copyFrom(engine.evaluate(code)), -1);
    QVERIFY(engine.hasUncaughtException());
    QCOMPARE(engine.uncaughtException().property(QStringLiteral("message")).toString(), message);
}

// Converting the value would recurse once a level, deeper than the stack.
void tst_VornBlobCopy::deepValueIsRefusedUnconverted()
{
    // Wraps 7 in n arrays, one inside the other, so n is the nesting depth.
    const QString nested = QStringLiteral("(function (n) { var v = 7; for (var i = 0; i < n; ++i) v = [v]; return v; })");
    const QString refusal = QStringLiteral("значение вложено глубже 256 уровней");
    QScriptEngine engine;
    const QScriptValue deep = engine.evaluate(nested + QStringLiteral("(100000)"));
    QCOMPARE(VornBlobCopy::variantOf(deep).isValid(), false);
    QCOMPARE(VornBlobCopy::noSupported(deep), refusal);
    QByteArray target("junk");
    // The target is emptied even though the value is refused, because clear is honoured on that
    // path too.
    QCOMPARE(VornBlobCopy(&target).copyFrom(deep, true), -1);
    QCOMPARE(target, QByteArray());
    QVERIFY(engine.hasUncaughtException());
    QCOMPARE(engine.uncaughtException().property(QStringLiteral("name")).toString(), QStringLiteral("RangeError"));
    QCOMPARE(engine.uncaughtException().property(QStringLiteral("message")).toString(), refusal);
    // Otherwise the exception of the refused copy would still be pending at the last check.
    engine.clearExceptions();
    // Exactly 256 levels is still accepted: the limit is inclusive.
    const QScriptValue within = engine.evaluate(nested + QStringLiteral("(256)"));
    QCOMPARE(VornBlobCopy::variantOf(within).userType(), int(QMetaType::QVariantList));
    // The outer array has one element, itself a list. A list has no unsigned value and reads as 0,
    // so one byte is appended, not the innermost 7.
    QCOMPARE(VornBlobCopy(&target).copyFrom(within, true), 1);
    QVERIFY(!engine.hasUncaughtException());
}

void tst_VornBlobCopy::variants_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("bytes");
    // 0x1234 & 0xFF is 0x34; higher bytes are dropped without an error.
    QTest::newRow("int low byte") << QVariant(0x1234) << 1 << QByteArray::fromHex("34");
    QTest::newRow("uint64") << QVariant(quint64(0x1ff)) << 1 << QByteArray::fromHex("ff");
    QTest::newRow("digit char") << QVariant(QChar('7')) << 1 << QByteArray::fromHex("07");
    // A character counts by its digit value, not its code: a letter has -1, whose low byte is ff.
    QTest::newRow("letter char") << QVariant(QChar('A')) << 1 << QByteArray::fromHex("ff");
    QTest::newRow("bytes") << QVariant(QByteArray("ab")) << 2 << QByteArray("ab");
    QTest::newRow("date refused") << QVariant(QDate(2024, 1, 1)) << -1 << QByteArray();
    QTest::newRow("double refused") << QVariant(1.5) << -1 << QByteArray();
    QTest::newRow("string list refused") << QVariant(QStringList{QStringLiteral("a")}) << -1 << QByteArray();
    // Key 2 is the missing one: three entries make the loop try 0, 1 and 2, and the gap is skipped
    // without failing the copy.
    QTest::newRow("map key missing") << QVariant(QVariantMap{{QStringLiteral("0"), 1}, {QStringLiteral("1"), 2},
                                                             {QStringLiteral("x"), 3}})
                                     << 2 << QByteArray::fromHex("0102");
}

void tst_VornBlobCopy::variants()
{
    QFETCH(QVariant, value);
    QFETCH(int, result);
    QFETCH(QByteArray, bytes);
    QByteArray target;
    VornBlobCopy blob(&target);
    QCOMPARE(blob.copyFrom(value, true, true), result);
    QCOMPARE(target.toHex(), bytes.toHex());
}

void tst_VornBlobCopy::appendsUnlessCleared()
{
    QByteArray target;
    VornBlobCopy blob(&target);
    QCOMPARE(blob.copyFrom(QVariant(QStringLiteral("AB"))), 2);
    // The result is the size of the whole target, 2 + 2, not the number of bytes just added.
    QCOMPARE(blob.copyFrom(QVariant(QStringLiteral("AB"))), 4);
    QCOMPARE(target, QByteArray("ABAB"));
    // A string list isn't an accepted type, yet the target is cleared before the type is examined.
    QCOMPARE(blob.copyFrom(QVariant(QStringList()), true), -1);
    QVERIFY(target.isEmpty());
}

void tst_VornBlobCopy::objects()
{
    QByteArray target;
    VornBlobCopy blob(&target);
    DataHolder holder;
    // The holder is no device, so its bytes come through data().
    QCOMPARE(blob.copyFrom(&holder), 3);
    QBuffer device;
    device.setData("dev");
    // readAll() gives nothing from a device that isn't open for reading.
    device.open(QIODevice::ReadOnly);
    // The variant is recognised as an object and read as a device; 6 is the earlier 3 bytes plus
    // "dev".
    QCOMPARE(blob.copyFrom(QVariant::fromValue<QObject*>(&device)), 6);
    QCOMPARE(target, QByteArray("xyzdev"));
    QObject plain;
    plain.setObjectName(QStringLiteral("p"));
    QCOMPARE(blob.copyFrom(&plain), -1);
    // For objects the message carries the class name and, in brackets, the object name instead of
    // a type id.
    QCOMPARE(VornBlobCopy::noSupported(QVariant::fromValue<QObject*>(&plain)),
             QStringLiteral("тип данных 'QObject' (p) не поддерживается"));
}

void tst_VornBlobCopy::copyOut()
{
    QByteArray target = QByteArray::fromHex("410042");
    VornBlobCopy blob(&target);
    // Text ends at the first zero byte, so 42 is lost here, while the byte array copy below keeps
    // all three.
    QCOMPARE(blob.copyOutStr(), QStringLiteral("A"));
    QCOMPARE(blob.copyOutByteArr().toByteArray(), target);
    QByteArray single = QByteArray::fromHex("ff");
    // 255 and not -1: bytes are listed as unsigned.
    QCOMPARE(VornBlobCopy(&single).copyOutArr().toList(), QVariantList{255});
}

void tst_VornBlobCopy::copyToDevice()
{
    QByteArray target("hello");
    VornBlobCopy blob(&target);
    QBuffer device;
    device.open(QIODevice::WriteOnly);
    QCOMPARE(blob.copyToObj(&device), qint64(5));
    QCOMPARE(device.data(), QByteArray("hello"));
    QObject plain;
    // A plain object is neither a device nor has a data method, so nothing takes the bytes.
    QCOMPARE(blob.copyToObj(&plain), qint64(-1));
}

QTEST_GUILESS_MAIN(tst_VornBlobCopy)
#include "tst_vornblobcopy.moc"
