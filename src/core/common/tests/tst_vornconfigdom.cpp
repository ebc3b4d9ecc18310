/*
 * Exercises VornConfigDom on small XML texts: reading attributes by a path of names, creating
 * missing elements, printing the tree, masking secrets and counting changes. Paths start at the
 * first server element below the root, and for reading, the last name is the attribute. Each test
 * parses its own document through loaded(), so a change made by one cannot reach another. Reading
 * must leave the document and its revision alone, while whatever hands out something writable must
 * raise suspicion in readers that cache.
 */
#include <QtTest>

#include <algorithm>

#include "vornconfigdom.h"

namespace {

// The same attribute name, port, stands at several depths and in a second server element with
// other values, so a path that stops too early or picks the wrong server gives a visibly wrong
// number. The two password attributes serve the masking test.
const char* const kConfig =
    "<Vorn>"
    "<post objectName='p'/>"
    "<server port='8080' a='x'>"
    "<auth baseAuthUserName='u' baseAuthUserPass='secret'/>"
    "<ssl port='8443'><cert privateKeyPass='pw' port='1'/></ssl>"
    "</server>"
    "<server port='9999'/>"
    "</Vorn>";

// Ends the whole test program if the text does not parse, so a typing error in a fixture cannot
// pass for a missing attribute.
VornConfigDom loaded(const char* text)
{
    VornConfigDom dom;
    if (!dom.setContent(QString::fromUtf8(text)))
        qFatal("test config does not parse");
    return dom;
}

} // namespace

class tst_VornConfigDom : public QObject
{
    Q_OBJECT
private slots:
    void attributePath_data();
    void attributePath();
    void readCreatesNothing();
    void elementAtCreatesOnce();
    void elementAtWithoutServer();
    void printedTree();
    void secretsMasked_data();
    void secretsMasked();
    void syntaxError();
    void changesAreCounted_data();
    void changesAreCounted();
};

void tst_VornConfigDom::attributePath_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("value");
    // The second server says 9999; getting 8080 shows that the first one is used.
    QTest::newRow("server attribute") << QStringList{"port"} << "8080";
    QTest::newRow("first server wins") << QStringList{"a"} << "x";
    QTest::newRow("element step") << QStringList{"ssl", "port"} << "8443";
    QTest::newRow("two steps") << QStringList{"ssl", "cert", "port"} << "1";
    QTest::newRow("missing element") << QStringList{"folders", "data"} << "";
    QTest::newRow("missing attribute") << QStringList{"none"} << "";
    // An element that is not found gives an empty value, the same as a missing attribute.
    QTest::newRow("case-sensitive step") << QStringList{"SSL", "port"} << "";
    QTest::newRow("empty list") << QStringList{} << "";
    // namePath cuts the list at the empty name, leaving only "a", whose value is "x". The "c" is
    // not looked at.
    QTest::newRow("empty name ends the path") << VornConfigDom::namePath({"a", "", "c"}) << "x";
}

void tst_VornConfigDom::attributePath()
{
    QFETCH(QStringList, names);
    QTEST(loaded(kConfig).configAttribute(names), "value");
}

void tst_VornConfigDom::readCreatesNothing()
{
    VornConfigDom dom = loaded("<Vorn><server/></Vorn>");
    QCOMPARE(dom.configAttribute({"ssl", "port"}), QString());
    // A lookup that created its steps on the way would have left an ssl element here.
    QVERIFY(dom.serverElement().firstChildElement().isNull());
}

// The existing auth element makes the position checkable: a created element goes behind it.
void tst_VornConfigDom::elementAtCreatesOnce()
{
    VornConfigDom dom = loaded("<Vorn><server><auth/></server></Vorn>");
    QDomElement ssl = dom.configElementAt({"ssl"});
    QCOMPARE(ssl.tagName(), QStringLiteral("ssl"));
    QCOMPARE(dom.serverElement().lastChildElement().tagName(), QStringLiteral("ssl"));
    // A QDomElement is a handle to the shared node, so the mark lands in the document. Finding it
    // again below proves that the second call returned the same element and not a new one.
    ssl.setAttribute("mark", "1");
    QCOMPARE(dom.configElementAt({"ssl"}).attribute("mark"), QStringLiteral("1"));
    QCOMPARE(dom.serverElement().elementsByTagName("ssl").count(), 1);
    // With no step to take, the path ends at the server element itself.
    QCOMPARE(dom.configElementAt({}).tagName(), QStringLiteral("server"));
}

void tst_VornConfigDom::elementAtWithoutServer()
{
    // The root's name does not matter. Writing creates both the missing server, behind post, and
    // the folders element in it.
    VornConfigDom dom = loaded("<Root><post/></Root>");
    dom.setConfigAttribute({"folders"}, "data", "/d");
    QCOMPARE(dom.document().documentElement().lastChildElement().tagName(), QStringLiteral("server"));
    QCOMPARE(dom.configAttribute({"folders", "data"}), QStringLiteral("/d"));
}

// Depth is passed by reference: the printer raises it for children and has to bring it back, so
// the second print below can reuse the variable.
void tst_VornConfigDom::printedTree()
{
    const VornConfigDom dom = loaded("<Vorn><server a='1' b='2'><ssl c='3'/></server></Vorn>");
    QString text;
    int depth = 0;
    VornConfigDom::printConfigTree(dom.document().documentElement(), text, depth);
    QCOMPARE(depth, 0);
    QStringList lines = text.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 9);
    // Attributes come in the DOM's own order.
    std::sort(lines.begin() + 1, lines.begin() + 3);
    const QStringList expected{"  <server", "    a='1'", "    b='2'", "  >", "    <ssl", "      c='3'", "    >",
                               "    </ssl>", "  </server>"};
    QCOMPARE(lines, expected);

    QString empty;
    VornConfigDom::printConfigTree(loaded("<Vorn><e/></Vorn>").document().documentElement(), empty, depth);
    QCOMPARE(empty, QStringLiteral("  <e\n  >\n  </e>\n"));
}

void tst_VornConfigDom::secretsMasked_data()
{
    QTest::addColumn<QString>("attribute");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("shown");
    QTest::newRow("password") << "baseAuthUserPass" << "secret" << "***";
    QTest::newRow("key password") << "privateKeyPass" << "pw" << "***";
    QTest::newRow("cookie password prefix") << "cookiePswPrefix" << "k7z" << "***";
    // An empty secret is not starred, so the dump still shows that none is set.
    QTest::newRow("empty stays empty") << "privateKeyPass" << "" << "";
    QTest::newRow("user name shown") << "baseAuthUserName" << "u" << "u";
}

void tst_VornConfigDom::secretsMasked()
{
    QFETCH(QString, attribute);
    QFETCH(QString, value);
    QTEST(VornConfigDom::maskedValue(attribute, value), "shown");

    // The whole dump is checked as well, since masking a single value proves nothing about the
    // printer using it.
    const QString dump = loaded(kConfig).dump();
    QVERIFY(dump.startsWith("<?xml version='1.0' encoding='UTF-8'?>\n<Vorn>\n"));
    QVERIFY(dump.endsWith("\n</Vorn>"));
    QVERIFY(!dump.contains("secret"));
    // The quotes tie the search to a complete attribute value.
    QVERIFY(!dump.contains("'pw'"));
}

// Both elements are left open. Besides the message and position, the document must end up without
// a root, not half filled.
void tst_VornConfigDom::syntaxError()
{
    VornConfigDom dom;
    QString error;
    int line = 0;
    int column = 0;
    QVERIFY(!dom.setContent("<a>\n<b>", &error, &line, &column));
    QVERIFY(!error.isEmpty());
    QVERIFY(line > 0);
    QVERIFY(dom.document().documentElement().isNull());
}

// What readers keep of the document must go stale with every way to change it.
void tst_VornConfigDom::changesAreCounted_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("counted");
    QTest::newRow("new content") << "setContent" << true;
    QTest::newRow("server element made sure of") << "ensureServerElement" << true;
    // The caller writes through the returned element without going through VornConfigDom again, so
    // handing it out has to count as a change already.
    QTest::newRow("element handed out") << "configElementAt" << true;
    QTest::newRow("attribute written") << "setConfigAttribute" << true;
    QTest::newRow("document handed out") << "document" << true;
    QTest::newRow("attribute read") << "configAttribute" << false;
    QTest::newRow("server element read") << "serverElement" << false;
    QTest::newRow("printed") << "dump" << false;
}

void tst_VornConfigDom::changesAreCounted()
{
    QFETCH(QString, change);
    VornConfigDom dom = loaded(kConfig);
    // Through the const reference only const members can be called, which keeps the reading cases
    // on the reading side.
    const VornConfigDom& reader = dom;
    const quint64 before = dom.revision();
    if (change == QLatin1String("setContent"))
        dom.setContent(QStringLiteral("<Vorn/>"));
    else if (change == QLatin1String("ensureServerElement"))
        dom.ensureServerElement();
    else if (change == QLatin1String("configElementAt"))
        dom.configElementAt({"folders"}).setAttribute("stat", "/s");
    else if (change == QLatin1String("setConfigAttribute"))
        dom.setConfigAttribute({"folders"}, "stat", "/s");
    else if (change == QLatin1String("document"))
        dom.document().documentElement().setAttribute("x", "1");
    else if (change == QLatin1String("configAttribute"))
        reader.configAttribute({"port"});
    else if (change == QLatin1String("serverElement"))
        reader.serverElement();
    else
        reader.dump();
    // Only a difference is asked for; how far the number moves is left open.
    QTEST(dom.revision() != before, "counted");
}

QTEST_GUILESS_MAIN(tst_VornConfigDom)
#include "tst_vornconfigdom.moc"
