/*
 * Gives XmlNesting::depth() small texts, whole and broken, and compares the deepest level it
 * counts. The table is run without naming a limit; scanEndsPastTheLimit() then uses very deep
 * texts to show that the scan stops early and on which side of the boundary withinLimit() turns
 * false.
 */
#include <QtTest>

#include "xmlnesting.h"

// The scan counts every level the posts' XML parser enters: it steps over
// what holds no elements as that parser does, and stops where it fails.
class tst_XmlNesting : public QObject
{
    Q_OBJECT
private slots:
    void depth_data();
    void depth();
    void scanEndsPastTheLimit();
};

void tst_XmlNesting::depth_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<int>("depth");
    QTest::newRow("empty") << QByteArray() << 0;
    QTest::newRow("text") << QByteArray("hello") << 0;
    QTest::newRow("one element") << QByteArray("<a>1</a>") << 1;
    QTest::newRow("siblings") << QByteArray("<r><a/><b></b><c>x</c></r>") << 2;
    QTest::newRow("nested") << QByteArray("<a><b><c/></b></a>") << 3;
    QTest::newRow("self-closing with attributes") << QByteArray("<a x='1' y=\"2\"/>") << 1;
    QTest::newRow("quoted '>' and '/>'") << QByteArray("<a x='>' y=\"/>\"><b/></a>") << 2;
    QTest::newRow("declaration") << QByteArray("<?xml version='1.0'?><a/>") << 1;
    QTest::newRow("tags in a comment") << QByteArray("<a><!-- <b><c><d> --></a>") << 1;
    QTest::newRow("tags in CDATA") << QByteArray("<a><![CDATA[<b><c>]]></a>") << 1;
    QTest::newRow("DOCTYPE with its subset") << QByteArray("<!DOCTYPE a [<!ELEMENT a ANY>]><a><b/></a>") << 2;
    // If the "<!--" inside the brackets opened a comment, it would run to the later "-->" and hide
    // both elements.
    QTest::newRow("DOCTYPE's brackets hide a comment's start") << QByteArray("<!DOCTYPE a [<!--]><a><b/><!-- --></a>") << 2;
    // The declaration ends after <y>, so "]>" is left as text outside an element and the scan
    // stops at 0.
    QTest::newRow("other declarations end at their first '>'") << QByteArray("<!X [<y>]><a><b/></a>") << 0;
    // The "</a>" itself counts as one level before the scan stops; going on to b and c would give
    // 2.
    QTest::newRow("closing tag outside elements fails") << QByteArray("</a><b><c></c></b>") << 1;
    QTest::newRow("unclosed tag at the end") << QByteArray("<a><b") << 2;
    QTest::newRow("unclosed comment hides the rest") << QByteArray("<a><!-- <b><c>") << 1;
    // A level counts as soon as its "<" is met, before any name or closing ">".
    QTest::newRow("lone '<' at the end") << QByteArray("<a><") << 2;
    QTest::newRow("text outside elements fails") << QByteArray("x<a><b/></a>") << 0;
    // The quote in the name opens no quoted run, so the next '>' ends the tag and <b/> is a second
    // level.
    QTest::newRow("quotes belong to an element's name") << QByteArray("<a\">\"<b/></a>") << 2;
    // The length is given because a QByteArray made from the literal alone would end at the zero
    // byte; the scan must stop there although the size says 19.
    QTest::newRow("a zero byte ends the text") << QByteArray("<a>\0<b><c/></b></a>", 19) << 1;
    QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF<a><b/></a>") << 2;
}

void tst_XmlNesting::depth()
{
    QFETCH(QByteArray, xml);
    QFETCH(int, depth);
    QCOMPARE(XmlNesting::depth(xml.constData(), std::size_t(xml.size())), depth);
}

void tst_XmlNesting::scanEndsPastTheLimit()
{
    const QByteArray deep = QByteArray("<a>").repeated(1000000);
    // The result is one past the limit, 11 for 10, and not the real depth of a million.
    QCOMPARE(XmlNesting::depth(deep.constData(), std::size_t(deep.size()), 10), 11);
    QVERIFY(!XmlNesting::withinLimit(deep.constData(), std::size_t(deep.size())));
    const QByteArray limit = QByteArray("<a>").repeated(XmlNesting::kMaxDepth);
    QVERIFY(XmlNesting::withinLimit(limit.constData(), std::size_t(limit.size())));
}

QTEST_APPLESS_MAIN(tst_XmlNesting)
#include "tst_xmlnesting.moc"
