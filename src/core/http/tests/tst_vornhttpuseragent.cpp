/*
 * Checks the browser versions read from User-Agent text, where 0 means that the browser was not
 * found. The tables call the static readers directly with lower-case text. The last test goes
 * through a VornHttpUserAgent object and whole requests, to see what the object keeps between
 * calls.
 */
#include <QtTest>

#include "vornhttprequest.h"
#include "vornhttpuseragent.h"
#include "vorntext.h"

// The browser versions a connection reports: Trident's numbers are those of
// Internet Explorer 8 to 11, and a connection keeps what it read of the first
// request asked about, whatever later requests on it say.
class tst_VornHttpUserAgent : public QObject
{
    Q_OBJECT
private slots:
    void ie_data();
    void ie();
    void chromium_data();
    void chromium();
    void keptForTheConnection();
};

namespace {
// Builds a request whose head has just this one header line.
VornHttpRequest requestWithAgent(const QString& agent)
{
    VornHttpRequest request;
    request.head.appendHeaderLine(VornText::viewOf("User-Agent: " + agent.toUtf8() + "\r\n"));
    return request;
}
}  // namespace

void tst_VornHttpUserAgent::ie_data()
{
    QTest::addColumn<QString>("agent");
    QTest::addColumn<int>("ie");
    QTest::addColumn<int>("firefox");
    // The version is Trident's number plus 4, here 4 + 4 = 8, and it wins over the "msie 7.0" in
    // the same text.
    QTest::newRow("trident 4 is ie 8") << "mozilla/4.0 (compatible; msie 7.0; trident/4.0)" << 8 << 0;
    QTest::newRow("trident 7 is ie 11") << "mozilla/5.0 (trident/7.0; rv:11.0) like gecko" << 11 << 0;
    // Trident 8 is past the known range, and the rv number beside it isn't used instead.
    QTest::newRow("later trident is none") << "mozilla/5.0 (trident/8.0; rv:12.0)" << 0 << 0;
    QTest::newRow("earlier trident is none") << "mozilla/5.0 (trident/3.1)" << 0 << 0;
    QTest::newRow("msie alone") << "mozilla/4.0 (compatible; msie 9.0; windows nt 6.1)" << 9 << 0;
    // An rv number counts as Internet Explorer's only if the text doesn't name Firefox.
    QTest::newRow("rv without firefox") << "mozilla/5.0 (windows nt 10.0; rv:11.0) like gecko" << 11 << 0;
    QTest::newRow("firefox") << "mozilla/5.0 (x11; rv:115.0) gecko/20100101 firefox/115.0" << 0 << 115;
    // Firefox's name alone isn't enough; rv must be there too.
    QTest::newRow("firefox without rv") << "firefox/115.0" << 0 << 0;
    QTest::newRow("empty") << "" << 0 << 0;
}

void tst_VornHttpUserAgent::ie()
{
    QFETCH(QString, agent);
    QTEST(VornHttpUserAgent::ieOf(agent), "ie");
    QTEST(VornHttpUserAgent::firefoxOf(agent), "firefox");
}

void tst_VornHttpUserAgent::chromium_data()
{
    QTest::addColumn<QString>("agent");
    QTest::addColumn<QList<int>>("versions");  // Chrome, Opera, Edge
    QTest::newRow("chrome") << "mozilla/5.0 applewebkit/537.36 chrome/120.0.0.0 safari/537.36" << QList<int>{120, 0, 0};
    // Opera and Edge also name Chrome in their text, so finding either sets Chrome's version to 0.
    QTest::newRow("opera") << "chrome/120.0.0.0 safari/537.36 opr/105.0.0.0" << QList<int>{0, 105, 0};
    QTest::newRow("edge") << "chrome/120.0.0.0 safari/537.36 edg/120.0.2210.61" << QList<int>{0, 0, 120};
    QTest::newRow("edge behind opera") << "chrome/1.0 opr/2.0 edg/3.0" << QList<int>{0, 2, 3};
    // Without "chrome/" the other two aren't reported either.
    QTest::newRow("no chrome") << "opr/105.0 edg/120.0" << QList<int>{0, 0, 0};
}

void tst_VornHttpUserAgent::chromium()
{
    QFETCH(QString, agent);
    const VornHttpUserAgent::Chromium found = VornHttpUserAgent::chromiumOf(agent);
    // The outer parentheses keep the commas in the braces from splitting the macro's arguments.
    QTEST((QList<int>{found.chrome, found.opera, found.edge}), "versions");
}

void tst_VornHttpUserAgent::keptForTheConnection()
{
    // Mixed case, unlike the tables' text, and the versions must still be found.
    const VornHttpRequest chrome = requestWithAgent(QStringLiteral("Mozilla/5.0 Chrome/120.0 Safari/537.36"));
    const VornHttpRequest ie = requestWithAgent(QStringLiteral("Mozilla/4.0 (compatible; MSIE 6.0)"));
    VornHttpUserAgent agent;
    QCOMPARE(agent.chrome(chrome), 120);
    // The first question about Internet Explorer, so it is answered from this second request,
    // although Chrome's version came from the first.
    QCOMPARE(agent.ie(ie), 6);
    // Each family was read with the request it was first asked about.
    QCOMPARE(agent.chrome(ie), 120);
    // Edge is read together with Chrome, so this was settled by the first request.
    QCOMPARE(agent.edge(ie), 0);
    QCOMPARE(agent.ie(chrome), 6);
    QCOMPARE(agent.firefox(chrome), 0);
}

// Nothing here needs an event loop, so no application object is created.
QTEST_APPLESS_MAIN(tst_VornHttpUserAgent)
#include "tst_vornhttpuseragent.moc"
