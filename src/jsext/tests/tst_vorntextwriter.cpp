/*
 * Checks the text that values turn into, in a JSON form and in a script form, through the static
 * stringify and objToString of VornExtention. Two tables feed the data-driven slots: Qt Test runs
 * the slot with the _data suffix first and then calls its partner once per row. The other slots
 * build their values in place, for layout, dates, objects and the two stops on recursion. The
 * tests share no state. Expected texts are mostly compared whole, so even a changed blank or key
 * order fails.
 */
#include <QtTest>

#include <QBitArray>
#include <QLocale>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QUrl>

#include <cmath>
#include <limits>

#include "vornextention.h"
#include "vorntextwriter.h"

// An object of two properties, one of which may lead to another object.
class Node : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* next READ next)
    Q_PROPERTY(int value READ value)
public:
    QObject* next() const { return m_next; }
    int value() const { return 7; }
    // Not owned. Null is the normal end of a chain and is written as "deleted"; the tests point it
    // at objects on the stack, also in circles.
    QObject* m_next = nullptr;
};

class tst_VornTextWriter : public QObject
{
    Q_OBJECT
private slots:
    void jsonForm_data();
    void jsonForm();
    void scriptForm_data();
    void scriptForm();
    void prettyLayout();
    void dates();
    void objects();
    void cyclesStop();
    void deepNestingStops();
};

namespace {

// One scalar and one list, so that a single value shows both layouts: with an indent each key gets
// its own line, while the list stays on one line as [1, 2].
QVariantMap mapAB()
{
    return QVariantMap{{"a", 1}, {"b", QVariantList{1, 2}}};
}

} // namespace

void tst_VornTextWriter::jsonForm_data()
{
    // Cells must have exactly the type of their column, hence the explicit QVariant around the
    // values. Qt Test itself turns a plain character literal into a QString cell.
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("undefined") << QVariant() << "null";
    QTest::newRow("text with escapes") << QVariant("a\"b\\c\nd\re\tf") << "\"a\\\"b\\\\c\\nd\\re\tf\"";
    QTest::newRow("boolean") << QVariant(false) << "false";
    QTest::newRow("integer") << QVariant(-12) << "-12";
    // 2^40 does not fit into 32 bits, so this row fails if the number passes through an int.
    QTest::newRow("64-bit") << QVariant(qlonglong(1) << 40) << "1099511627776";
    QTest::newRow("character") << QVariant(QChar('x')) << "x";
    QTest::newRow("double") << QVariant(0.5) << "0.5";
    QTest::newRow("NaN") << QVariant(std::nan("")) << "null";
    QTest::newRow("infinity") << QVariant(std::numeric_limits<double>::infinity()) << "inf";
    QTest::newRow("float NaN") << QVariant(std::numeric_limits<float>::quiet_NaN()) << "null";
    // Expected as a number, not a character. 200 is above 127, so reading the byte as signed would
    // show up as -56.
    QTest::newRow("unsigned char") << QVariant::fromValue(uchar(200)) << "200";
    QTest::newRow("list") << QVariant(QVariantList{1, "x", QVariant()}) << "[1,\"x\",null]";
    QTest::newRow("string list") << QVariant(QStringList{"a", "b"}) << "[\"a\",\"b\"]";
    QTest::newRow("bytes") << QVariant(QByteArray::fromHex("0aff")) << "[0x0A,0xFF]";
    QTest::newRow("map") << QVariant(mapAB()) << "{\"a\":1,\"b\":[1,2]}";
    QTest::newRow("empty map") << QVariant(QVariantMap()) << "{}";
    // The map under "z" holds a prototype key and is dropped whole. QVariantMap sorts its keys, so
    // the dropped entry comes after "a", and the row catches a comma left behind the 1.
    QTest::newRow("prototype entry left out, last") << QVariant(QVariantMap{{"a", 1}, {"z", QVariantMap{{"prototype", 1}}}})
                                                    << "{\"a\":1}";
    QTest::newRow("key with a quote") << QVariant(QVariantMap{{"a\"b", 1}}) << "{\"a\\\"b\":1}";
    QTest::newRow("point") << QVariant(QPoint(1, 2)) << "\"QPoint(1,2)\"";
    QTest::newRow("size") << QVariant(QSize(3, 4)) << "\"QSize(3,4)\"";
    // QRect takes x, y, width, height, but the text has y before x: 20,10 and then 30,40.
    QTest::newRow("rectangle, top first") << QVariant(QRect(10, 20, 30, 40)) << "\"QRect(20,10,30,40)\"";
    QTest::newRow("locale") << QVariant(QLocale(QLocale::Russian, QLocale::Russia)) << "\"QLocale('ru')\"";
    // A port is left out only where it is the default of its scheme: 80 goes for http, 443 for
    // https, and 8080 stays.
    QTest::newRow("url with default port") << QVariant(QUrl("http://a:80/x")) << "\"QUrl(http://a/x)\"";
    QTest::newRow("url with its port") << QVariant(QUrl("http://a:8080/x")) << "\"QUrl(http://a:8080/x)\"";
    QTest::newRow("https default port") << QVariant(QUrl("https://a:443/")) << "\"QUrl(https://a/)\"";
    QTest::newRow("url without port") << QVariant(QUrl("http://a/")) << "\"QUrl(http://a/)\"";
    // A typed null pointer is a valid QVariant, so it is told apart from the undefined value,
    // which gives null.
    QTest::newRow("deleted object") << QVariant::fromValue<QObject*>(nullptr) << "\"deleted\"";
    // The message carries the type name and its QMetaType number, so the row depends on Qt's
    // numbering.
    QTest::newRow("unsupported kind") << QVariant(QBitArray(3)) << "\"тип данных 'QBitArray' (13) не поддерживается\"";
}

// Both entry points have to agree on every row: stringify with its defaults, and objToString with
// true for the JSON form and no indent.
void tst_VornTextWriter::jsonForm()
{
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    QCOMPARE(VornExtention::stringify(value), text);
    QCOMPARE(VornExtention::objToString(value, true, 0), text);
}

// Containers, bytes, null and a deleted object get parentheses, while text and numbers stand bare.
// A nonzero cnt also puts blanks inside the parentheses and after commas: the list 1, 2 gives
// ([1,2]) for 0 and ( [1, 2] ) for 4.
void tst_VornTextWriter::scriptForm_data()
{
    QTest::addColumn<QVariant>("value");
    // The column is a uint, so the rows must write 0u and 4u; a plain 0 would be an int and stop
    // the test.
    QTest::addColumn<uint>("cnt");
    QTest::addColumn<QString>("text");
    QTest::newRow("undefined compact") << QVariant() << 0u << "(null)";
    QTest::newRow("undefined pretty") << QVariant() << 4u << "( null )";
    QTest::newRow("list compact") << QVariant(QVariantList{1, 2}) << 0u << "([1,2])";
    QTest::newRow("list pretty") << QVariant(QVariantList{1, 2}) << 4u << "( [1, 2] )";
    // Only the outermost value gets the parentheses.
    QTest::newRow("nested list is not wrapped") << QVariant(QVariantList{QVariantList{1}}) << 0u << "([[1]])";
    QTest::newRow("bytes") << QVariant(QByteArray("\x01", 1)) << 0u << "([0x01])";
    QTest::newRow("bytes pretty") << QVariant(QByteArray::fromHex("00a5ff")) << 4u << "( [0x00, 0xA5, 0xFF] )";
    QTest::newRow("no bytes") << QVariant(QByteArray()) << 4u << "( [] )";
    QTest::newRow("deleted object") << QVariant::fromValue<QObject*>(nullptr) << 0u << "(\"deleted\")";
    QTest::newRow("text is not wrapped") << QVariant("x") << 0u << "\"x\"";
    QTest::newRow("number is not wrapped") << QVariant(1) << 4u << "1";
    QTest::newRow("map pretty") << QVariant(QVariantMap{{"a", 1}}) << 2u << "( {\n  \"a\": 1\n} )";
}

void tst_VornTextWriter::scriptForm()
{
    QFETCH(QVariant, value);
    QFETCH(uint, cnt);
    QFETCH(QString, text);
    QCOMPARE(VornExtention::objToString(value, false, cnt), text);
}

void tst_VornTextWriter::prettyLayout()
{
    QCOMPARE(VornExtention::stringify(mapAB(), QVariant(), 4), QStringLiteral("{\n    \"a\": 1,\n    \"b\": [1, 2]\n}"));
    // With an indent an empty map keeps the line breaks after its opening and before its closing
    // brace, unlike the compact {}.
    QCOMPARE(VornExtention::stringify(QVariantMap(), QVariant(), 4), QStringLiteral("{\n\n}"));
    const QVariantMap nested{{"m", QVariantMap{{"k", true}}}};
    // The indent grows with depth, two blanks for "m" and four for "k", and a closing brace lines
    // up with the line that opened it.
    QCOMPARE(VornExtention::stringify(nested, QVariant(), 2),
             QStringLiteral("{\n  \"m\": {\n    \"k\": true\n  }\n}"));
    // Given the value alone, objToString uses the script form with an indent of four.
    QCOMPARE(VornExtention::objToString(mapAB()),
             QStringLiteral("( {\n    \"a\": 1,\n    \"b\": [1, 2]\n} )"));
}

void tst_VornTextWriter::dates()
{
    const QDateTime local(QDate(2024, 1, 31), QTime(13, 5, 6, 7), Qt::LocalTime);
    // The JSON form is in UTC. The expected text is worked out from the same local time, so the
    // test holds in whatever time zone it runs.
    QCOMPARE(VornExtention::stringify(local),
             QLatin1Char('"') + local.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QStringLiteral("Z\""));
    // Script months count from 0, so January is 0. The local parts are written unshifted, and a
    // date standing alone gets no parentheses.
    QCOMPARE(VornExtention::objToString(local, false, 0), QStringLiteral("new Date(2024,0,31,13,5,6,7)"));
    QCOMPARE(VornExtention::objToString(QVariantMap{{"d", local}}, false, 0),
             QStringLiteral("({\"d\":new Date(2024,0,31,13,5,6,7)})"));
    // Only the quote and the year are compared: a shift to UTC may change the day, but from 1
    // February it cannot leave 2024.
    QCOMPARE(VornExtention::stringify(QDate(2024, 2, 1)).left(5), QStringLiteral("\"2024"));
    QCOMPARE(VornExtention::stringify(QTime(1, 2)), QStringLiteral("null"));
    QCOMPARE(VornExtention::stringify(QDateTime()), QStringLiteral("null"));
}

void tst_VornTextWriter::objects()
{
    QObject plain;
    plain.setObjectName(QStringLiteral("x"));
    QCOMPARE(VornExtention::stringify(QVariant::fromValue(&plain)), QStringLiteral("{\"objectName\":\"x\"}"));
    QCOMPARE(VornExtention::objToString(QVariant::fromValue(&plain), false, 0), QStringLiteral("({\"objectName\":\"x\"} )"));
    Node node;
    Node child;
    node.m_next = &child;
    // Properties come in name order, although objectName belongs to the base class. The child's
    // null next ends the chain.
    QCOMPARE(VornExtention::stringify(QVariant::fromValue<QObject*>(&node)),
             QStringLiteral("{\"next\":{\"next\":\"deleted\",\"objectName\":\"\",\"value\":7},\"objectName\":\"\",\"value\":7}"));
}

void tst_VornTextWriter::cyclesStop()
{
    Node a;
    Node b;
    a.m_next = &b;
    b.m_next = &a;
    const QString text = VornExtention::stringify(QVariant::fromValue<QObject*>(&a));
    // The marker stands where a would be written a second time. The test adds no quotes around it,
    // so the constant must bring any it needs.
    QCOMPARE(text, QStringLiteral("{\"next\":{\"next\":%1,\"objectName\":\"\",\"value\":7},\"objectName\":\"\",\"value\":7}")
                       .arg(QLatin1String(VornTextWriter::kCycleMarker)));
    // The shortest cycle, an object leading to itself, this time in the script form.
    Node self;
    self.m_next = &self;
    QVERIFY(VornExtention::objToString(QVariant::fromValue<QObject*>(&self)).contains(QLatin1String(VornTextWriter::kCycleMarker)));
}

void tst_VornTextWriter::deepNestingStops()
{
    QVariant value = 1;
    // Ten levels more than the limit, so the innermost 1 lies beyond the depth that is written.
    for (int i = 0; i < VornTextWriter::kMaxDepth + 10; ++i)
        value = QVariantMap{{"a", value}};
    const QString text = VornExtention::stringify(value);
    QVERIFY(text.contains(QLatin1String(VornTextWriter::kDepthMarker)));
    // Only the innermost map would end in :1}, so its absence shows that the writer stopped before
    // the bottom.
    QVERIFY(!text.contains(QStringLiteral(":1}")));
}

// Runs under QCoreApplication, so no display is needed. The moc include has to follow, because the
// classes with Q_OBJECT are defined in this source file.
QTEST_GUILESS_MAIN(tst_VornTextWriter)
#include "tst_vorntextwriter.moc"
