/*
 * Feeds literal XML to xml2json() and compares the returned text byte for byte, so member order
 * and number format are fixed as well. Each test takes its rows from its _data() partner:
 * conversion() uses the default settings, settings() sets four fields from the row,
 * malformedInputFails() checks the error path, and nestingHasALimit() tries both sides of
 * XmlNesting::kMaxDepth. A new typing or folding case needs a row, not a new function.
 */
#include <QtTest>

#include "xml2json.h"
#include "xmlnesting.h"

// XML in, the compact JSON text out: typing of texts, folding of repeated
// names, attributes, text members, and what the parser refuses.
class tst_Xml2Json : public QObject
{
    Q_OBJECT
private slots:
    void conversion_data();
    void conversion();
    void settings_data();
    void settings();
    void malformedInputFails_data();
    void malformedInputFails();
    void nestingHasALimit_data();
    void nestingHasALimit();
};

namespace {

QByteArray nested(int depth)
{
    // nested(2) gives "<a><a>1</a></a>"; depth counts elements, and the text adds no level.
    return QByteArray("<a>").repeated(depth) + "1" + QByteArray("</a>").repeated(depth);
}

} // namespace

void tst_Xml2Json::conversion_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("number") << QByteArray("<a>42</a>") << QByteArray(R"({"a":42})");
    // Zeros in front do not mean octal: 010 is ten, not eight.
    QTest::newRow("leading zero is decimal") << QByteArray("<a>010</a>") << QByteArray(R"({"a":10})");
    QTest::newRow("nine after zero") << QByteArray("<a>09</a>") << QByteArray(R"({"a":9})");
    QTest::newRow("double") << QByteArray("<a>1.50</a>") << QByteArray(R"({"a":1.5})");
    QTest::newRow("negative") << QByteArray("<a>-1</a>") << QByteArray(R"({"a":-1})");
    // A minus or a dot with no digit still passes as a number and yields zero, whole for the minus
    // and floating for the dot.
    QTest::newRow("lone minus") << QByteArray("<a>-</a>") << QByteArray(R"({"a":0})");
    QTest::newRow("lone dot") << QByteArray("<a>.</a>") << QByteArray(R"({"a":0.0})");
    QTest::newRow("trailing dot") << QByteArray("<a>3.</a>") << QByteArray(R"({"a":3.0})");
    // This row and the next four pin what is not a number here: an exponent, a plus sign, a hex
    // prefix, a second dot or a letter each leave the whole text a string, though C's strtod would
    // read a number from its start.
    QTest::newRow("exponent stays text") << QByteArray("<a>1e5</a>") << QByteArray(R"({"a":"1e5"})");
    QTest::newRow("plus stays text") << QByteArray("<a>+1</a>") << QByteArray(R"({"a":"+1"})");
    QTest::newRow("hex stays text") << QByteArray("<a>0x10</a>") << QByteArray(R"({"a":"0x10"})");
    QTest::newRow("two dots stay text") << QByteArray("<a>1.2.3</a>") << QByteArray(R"({"a":"1.2.3"})");
    QTest::newRow("letters stay text") << QByteArray("<a>12a</a>") << QByteArray(R"({"a":"12a"})");
    // Twenty nines do not fit a 64-bit integer, so the value comes out as a double, which rounds
    // to 1e20: digits are lost rather than the text being kept.
    QTest::newRow("too long for 64 bits") << QByteArray("<a>99999999999999999999</a>")
                                          << QByteArray(R"({"a":100000000000000000000.0})");
    QTest::newRow("boolean") << QByteArray("<a>true</a>") << QByteArray(R"({"a":true})");
    QTest::newRow("empty element") << QByteArray("<a/>") << QByteArray(R"({"a":null})");
    // Without attributes an empty element is null; with them it becomes an object, and the
    // attribute values are typed too: 1 is a number, "no" a string.
    QTest::newRow("empty element with attributes") << QByteArray("<a x='1' y='no'/>")
                                                   << QByteArray(R"({"a":{"x":1,"y":"no"}})");
    // An element with attributes cannot be a bare value, so its text becomes a "#text" member,
    // which stands before the attributes.
    QTest::newRow("text and attribute") << QByteArray("<a id='7'>abc</a>")
                                        << QByteArray(R"({"a":{"#text":"abc","id":7}})");
    // CDATA gives an object with a text member even without attributes, where <a>12</a> would give
    // a bare number.
    QTest::newRow("cdata is never typed") << QByteArray("<a><![CDATA[12]]></a>")
                                          << QByteArray(R"({"a":{"#text":"12"}})");
    // b comes first in the XML but last in the output, since the member turned into an array
    // stands behind c.
    QTest::newRow("repeated names fold, moving to the end")
        << QByteArray("<p><b>1</b><c>2</c><b>3</b></p>") << QByteArray(R"({"p":{"c":2,"b":[1,3]}})");
    QTest::newRow("three of a name") << QByteArray("<p><b>1</b><b>2</b><b>3</b></p>")
                                     << QByteArray(R"({"p":{"b":[1,2,3]}})");
    // The texts before and after b share the name "#text", so they fold as repeated elements do.
    QTest::newRow("mixed content") << QByteArray("<p>x<b/>y</p>")
                                   << QByteArray(R"({"p":{"b":null,"#text":["x","y"]}})");
    QTest::newRow("entities") << QByteArray("<a>&lt;&amp;&quot;</a>") << QByteArray(R"({"a":"<&\""})");
    QTest::newRow("declaration skipped") << QByteArray("<?xml version='1.0'?><a>1</a>")
                                         << QByteArray(R"({"a":1})");
    QTest::newRow("utf-8 stays text") << QByteArray("<a>\xd0\xb4\xd0\xb0</a>")
                                      << QByteArray("{\"a\":\"\xd0\xb4\xd0\xb0\"}");
}

void tst_Xml2Json::conversion()
{
    QFETCH(QByteArray, xml);
    QFETCH(QByteArray, json);
    std::string out;
    QVERIFY(xml2json(xml.constData(), Xml2JsonSettings(), &out));
    QCOMPARE(QByteArray::fromStdString(out), json);
}

void tst_Xml2Json::settings_data()
{
    QTest::addColumn<bool>("numbers");
    QTest::addColumn<bool>("booleans");
    QTest::addColumn<QByteArray>("textName");
    QTest::addColumn<QByteArray>("prefix");
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QByteArray>("json");
    // With numbers off a bare text is not typed as a boolean either, although booleanSupport is
    // on: b gives "true" in quotes while the attribute flag gives a plain true.
    QTest::newRow("numbers off keep bare booleans text, attribute booleans typed")
        << false << true << QByteArray("#text") << QByteArray() << QByteArray("<a><b>true</b><c flag='true'/></a>")
        << QByteArray(R"({"a":{"b":"true","c":{"flag":true}}})");
    QTest::newRow("numbers off") << false << true << QByteArray("#text") << QByteArray() << QByteArray("<a>5</a>")
                                 << QByteArray(R"({"a":"5"})");
    QTest::newRow("booleans off") << true << false << QByteArray("#text") << QByteArray()
                                  << QByteArray("<a x='false'>true</a>")
                                  << QByteArray(R"({"a":{"#text":"true","x":"false"}})");
    QTest::newRow("text name") << true << true << QByteArray("_t") << QByteArray() << QByteArray("<a id='1'>z</a>")
                               << QByteArray(R"({"a":{"_t":"z","id":1}})");
    QTest::newRow("attribute prefix") << true << true << QByteArray("#text") << QByteArray("@")
                                      << QByteArray("<a id='1' n='x'/>") << QByteArray(R"({"a":{"@id":1,"@n":"x"}})");
}

void tst_Xml2Json::settings()
{
    QFETCH(bool, numbers);
    QFETCH(bool, booleans);
    QFETCH(QByteArray, textName);
    QFETCH(QByteArray, prefix);
    QFETCH(QByteArray, xml);
    QFETCH(QByteArray, json);
    Xml2JsonSettings settings;
    settings.numericSupport = numbers;
    settings.booleanSupport = booleans;
    settings.textAdditionalName = textName.toStdString();
    settings.attributeNamePrefix = prefix.toStdString();
    std::string out;
    QVERIFY(xml2json(xml.constData(), settings, &out));
    QCOMPARE(QByteArray::fromStdString(out), json);
}

void tst_Xml2Json::malformedInputFails_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::newRow("unclosed") << QByteArray("<a><b></a>");
    QTest::newRow("text outside an element") << QByteArray("hello");
    QTest::newRow("cut attribute") << QByteArray("<a x='1");
}

void tst_Xml2Json::malformedInputFails()
{
    QFETCH(QByteArray, xml);
    // Filled beforehand so that the out.empty() check proves a failure clears the output instead
    // of leaving it untouched.
    std::string out = "left over";
    std::string error;
    QVERIFY(!xml2json(xml.constData(), Xml2JsonSettings(), &out, &error));
    QVERIFY(out.empty());
    QVERIFY(!error.empty());
}

void tst_Xml2Json::nestingHasALimit_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<bool>("converted");
    QTest::newRow("at the limit") << XmlNesting::kMaxDepth << true;
    QTest::newRow("one more") << XmlNesting::kMaxDepth + 1 << false;
    // Took the parser's stack, and the process with it.
    QTest::newRow("a hundred thousand") << 100000 << false;
}

// The parser and the conversion recurse once per level: a text nested
// deeper than the limit is refused before either runs.
void tst_Xml2Json::nestingHasALimit()
{
    QFETCH(int, depth);
    QFETCH(bool, converted);
    std::string out;
    std::string error;
    QCOMPARE(xml2json(nested(depth).constData(), Xml2JsonSettings(), &out, &error), converted);
    // On success the error text must stay empty; on refusal it names the limit, so a change of
    // kMaxDepth must change the 256 here.
    QCOMPARE(QByteArray::fromStdString(error), converted ? QByteArray() : QByteArray("elements nested deeper than 256 levels"));
}

QTEST_APPLESS_MAIN(tst_Xml2Json)
#include "tst_xml2json.moc"
