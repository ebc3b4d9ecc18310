/*
 * Checks which script values turn into an address and how the resulting object behaves. One table
 * holds only constructor arguments, which forms() wraps in a constructor call before reading the
 * address back; the other holds whole scripts. A rejected argument raises no error but gives the
 * null address, whose text is empty, so an empty expectation means either no argument or an
 * unusable one. Every row runs on a post started anew by init, which also defines the byte helper
 * again.
 */
#include <QtTest>

#include "valueprobe.h"

// QHostAddress from texts, 32-bit numbers, four list items and four raw
// bytes (the first of them the last octet), and its accessor, which runs
// the constructor on the instance.
class tst_QHostAddress : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup() { m_post.stop(); }
    void forms_data();
    void forms();
    void scripts_data();
    void scripts() { m_post.compareRow(); }

private:
    PostHost m_post;
    ValueProbe m_probe;
};

void tst_QHostAddress::init()
{
    // QPoint is needed only as an instance of a foreign type in the forms table.
    m_probe.start(m_post, {"QHostAddress", "QPoint"});
    // Fills a ByteArray item by item, so that rows can write raw bytes as a list.
    m_post.run(QStringLiteral("function bytes(list) { var b = new ByteArray(list.length); "
                              "for (var i = 0; i < list.length; ++i) b[i] = list[i]; return b; }"));
}

void tst_QHostAddress::forms_data()
{
    // These rows need their own columns because the first one is an argument, not a complete
    // script.
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("address");
    QTest::newRow("no argument") << "" << "";
    QTest::newRow("IPv4 text") << "'192.168.0.1'" << "192.168.0.1";
    QTest::newRow("IPv6 text") << "'::1'" << "::1";
    QTest::newRow("no address") << "'host.example'" << "";
    // The highest byte is the first octet: 0xC0 is 192, 0xA8 is 168, then 0 and 1.
    QTest::newRow("a number") << "0xC0A80001" << "192.168.0.1";
    QTest::newRow("a small number") << "5" << "0.0.0.5";
    // Lists run opposite to the written form: item 0 is the last octet.
    QTest::newRow("a list, last octet first") << "[1, 0, 168, 192]" << "192.168.0.1";
    QTest::newRow("the list the other way") << "[192, 168, 0, 1]" << "1.0.168.192";
    // 266 - 256 = 10, and as item 0 it lands in the last octet.
    QTest::newRow("items modulo 256") << "[266, 0, 0, 1]" << "1.0.0.10";
    // Items after the fourth are ignored, while fewer than four give the null address.
    QTest::newRow("more items") << "[1, 0, 168, 192, 7]" << "192.168.0.1";
    QTest::newRow("three items") << "[1, 0, 168]" << "";
    QTest::newRow("text items") << "['1', '0', '168', '192']" << "192.168.0.1";
    // One unusable item discards the whole list; it does not count as 0.
    QTest::newRow("an item no number") << "['x', '0', '168', '192']" << "";
    QTest::newRow("four bytes") << "bytes([1, 0, 0xA8, 0xC0])" << "192.168.0.1";
    QTest::newRow("three bytes") << "bytes([1, 0, 0xA8])" << "";
    // A boolean is not taken as the number 1, which would give 0.0.0.1.
    QTest::newRow("a boolean") << "true" << "";
    QTest::newRow("a plain object") << "({a: 1})" << "";
    QTest::newRow("another type") << "new QPoint(1, 2)" << "";
    QTest::newRow("a copy") << "new QHostAddress('10.0.0.7')" << "10.0.0.7";
}

void tst_QHostAddress::forms()
{
    // An empty argument leaves the parentheses empty, so the first row calls the constructor with
    // nothing.
    QFETCH(QString, argument);
    QTEST(m_post.text(QStringLiteral("new QHostAddress(%1).address").arg(argument)), "address");
}

void tst_QHostAddress::scripts_data()
{
    PostHost::addColumns();
    PostHost::addRow("the null address", "var a = new QHostAddress(); String(a) + a.toUInt32()", "QHostAddress('')0");
    // The number is unsigned: 0xC0A80001 lies above 2^31, and a signed value would print with a
    // minus.
    PostHost::addRow("toUInt32", "new QHostAddress('192.168.0.1').toUInt32().toString(16)", "c0a80001");
    PostHost::addRow("and back", "new QHostAddress(new QHostAddress('192.168.0.1').toUInt32()).address", "192.168.0.1");
    // An IPv6 address gives 0, the same as the null address, so 0 alone does not identify an
    // address.
    PostHost::addRow("IPv6 has no number", "new QHostAddress('::1').toUInt32()", "0");
    PostHost::addRow("a copy is new", "var a = new QHostAddress('10.0.0.1'); var b = new QHostAddress(a); "
                       "(a === b) + b.address", "false10.0.0.1");
    PostHost::addRow("a plain call", "String(QHostAddress('10.0.0.2'))", "QHostAddress('10.0.0.2')");
    PostHost::addRow("assigned text", "var a = new QHostAddress(); a.address = '10.0.0.1'; a.address", "10.0.0.1");
    PostHost::addRow("setAddress answers the instance", "var a = new QHostAddress(); var r = a.setAddress(5); "
                       "(r === a) + a.address", "true0.0.0.5");
    // With an instance as argument the constructor's copy comes back: r is neither a nor b,
    // carries the address of b, and a keeps its own. Other arguments change the instance and
    // return it, as in the row before.
    PostHost::addRow("setAddress with an instance gives a new one", "var a = new QHostAddress('10.0.0.1'); "
                       "var b = new QHostAddress('10.0.0.2'); var r = a.setAddress(b); "
                       "(r === a) + ',' + (r === b) + ',' + r.address + ',' + a.address", "false,false,10.0.0.2,10.0.0.1");
    PostHost::addRow("members", "var n = []; for (var k in new QHostAddress()) n.push(k); n.join()",
                       "setAddress,toUInt32");
    // The host method gets an address only from an instance; a text is not parsed on the way.
    PostHost::addRow("to a host method", "probe.addressText(new QHostAddress('10.0.0.1')) + ';' + "
                       "probe.addressText('10.0.0.1')", "10.0.0.1;null");
    // 10 * 16777216 + 1 * 65536 + 2 * 256 + 3 = 167838211.
    PostHost::addRow("a host result", "var a = probe.address(); String(a) + a.toUInt32()",
                       "QHostAddress('10.1.2.3')167838211");
}

VORN_POST_TEST_MAIN(tst_QHostAddress)
#include "tst_qhostaddress.moc"
