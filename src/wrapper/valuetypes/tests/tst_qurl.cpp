/*
 * Checks the script URL type, where the default port plays a part in many results. Building a URL
 * from text, or assigning to url, stores port 80, 443 or 21 for http, https and ftp, and the url
 * text hides it again for the first two. Loading from percent encoding and receiving a URL from
 * the host store no port, so port then reads -1. One table checks the port rule for each scheme,
 * while the other runs whole scripts over the components, host forms and host methods.
 */
#include <QtTest>

#include "valueprobe.h"

// QUrl: default ports, ACE and Unicode hosts, paths and queries, percent
// forms, and the reader host methods take URLs through.
class tst_QUrl : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup() { m_post.stop(); }
    void defaultPorts_data();
    void defaultPorts();
    void scripts_data();
    void scripts() { m_post.compareRow(); }

private:
    PostHost m_post;
    ValueProbe m_probe;
};

void tst_QUrl::init()
{
    m_probe.start(m_post, {"QUrl"});
}

void tst_QUrl::defaultPorts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("url");
    QTest::newRow("http") << "http://example.org/a" << 80 << "http://example.org/a";
    QTest::newRow("https") << "https://example.org/a" << 443 << "https://example.org/a";
    // Only http and https have their default port left out of the text; for ftp it stays visible.
    QTest::newRow("ftp shows its port") << "ftp://example.org/a" << 21 << "ftp://example.org:21/a";
    QTest::newRow("other schemes get none") << "ws://example.org/a" << -1 << "ws://example.org/a";
    QTest::newRow("the scheme is case-sensitive") << "HTTP://example.org/a" << 80 << "http://example.org/a";
    // 443 is not the default for http, so it must remain in the text or the URL would lead
    // elsewhere.
    QTest::newRow("http on 443 keeps it") << "http://example.org:443/a" << 443 << "http://example.org:443/a";
    QTest::newRow("https on 80 keeps it") << "https://example.org:80/a" << 80 << "https://example.org:80/a";
    // Only the port after the host is left out; the same characters in path, query and fragment
    // are kept.
    QTest::newRow("a port-like path stays") << "http://example.org/x:80/y?q=:80#f:80" << 80
                                            << "http://example.org/x:80/y?q=:80#f:80";
    QTest::newRow("relative") << "a/b.html" << -1 << "a/b.html";
}

void tst_QUrl::defaultPorts()
{
    QFETCH(QString, text);
    // The text is passed as a global variable, so it needs no quoting inside the script.
    m_post.engine()->globalObject().setProperty(QStringLiteral("text"), text);
    QTEST(m_post.run(QStringLiteral("new QUrl(text).port")).toInt32(), "port");
    QTEST(m_post.text(QStringLiteral("new QUrl(text).url")), "url");
}

void tst_QUrl::scripts_data()
{
    PostHost::addColumns();
    const char* u = "var u = new QUrl('http://example.org/a/b?x=1&y=2#top'); ";
    PostHost::addRow("no argument", "var e = new QUrl(); String(e) + e.port", "Url('')-1");
    PostHost::addRow("a number", "String(new QUrl(5))", "Url('')");
    // The constructor does not copy an instance; assigning one to url does work, as a later row
    // shows.
    PostHost::addRow("another instance", "String(new QUrl(new QUrl('http://a.example/')))", "Url('')");
    PostHost::addRow("a plain call", "String(QUrl('http://a.example/x'))", "Url('http://a.example/x')");
    // args covers everything after the question mark, including the fragment.
    PostHost::addRow(u, "components", "[u.scheme, u.host, u.port, u.path, u.args].join('|')",
                       "http|example.org|80|/a/b|x=1&y=2#top");
    // Clearing the query keeps the fragment in the URL, but args then reads empty: the fragment
    // appears there only along with a query.
    PostHost::addRow(u, "no query", "u.args = ''; u.args + '|' + u.url", "|http://example.org/a/b#top");
    // The port is stored as an unsigned 16-bit number, so -1 becomes 65535 and does not remove the
    // port.
    PostHost::addRow(u, "port -1 wraps", "u.port = -1; u.port", "65535");
    PostHost::addRow(u, "a text is no port", "u.port = '8080'; u.port", "80");
    PostHost::addRow(u, "setPort answers the instance", "(u.setPort(8080) === u) + u.url",
                       "truehttp://example.org:8080/a/b?x=1&y=2#top");
    // The stored 80 is not recalculated for the new scheme, and as it is no default for https it
    // now shows.
    PostHost::addRow(u, "scheme keeps the port", "u.scheme = 'https'; u.port + ',' + u.url",
                       "80,https://example.org:80/a/b?x=1&y=2#top");
    // The URL comes in without a port. Assigning a number does not replace the URL but still runs
    // the step that adds the default port, so -1 becomes 80.
    PostHost::addRow("url from a non-string adds the port", "var u = new QUrl(); u.fromPercentEncoding('http://a.example/'); "
                       "var p = u.port; u.url = 5; p + ',' + u.port", "-1,80");
    PostHost::addRow("url from an instance", "var u = new QUrl('ftp://b.example/'); var v = new QUrl(); v.url = u; v.url",
                       "ftp://b.example:21/");
    PostHost::addRow("setUrl answers the instance", "var u = new QUrl(); (u.setUrl('https://c.example/') === u) + ',' + u.port",
                       "true,443");
    PostHost::addRow("setHost reads without an argument", "new QUrl('http://d.example/').setHost()", "d.example");
    // A URL with a host needs a path that starts with a slash; without it the URL is invalid and
    // its text empty.
    PostHost::addRow(u, "a relative path makes it invalid", "u.path = 'p'; u.url", "");
    // The text is split at the first question mark, a later one becomes an ampersand, and the old
    // fragment is kept.
    PostHost::addRow(u, "path with a query", "u.path = '/p/q?m=1?n=2'; u.path + '|' + u.args", "/p/q|m=1&n=2#top");
    // With nothing before the question mark the path becomes a single slash, whereas args in the
    // next row leaves the path alone.
    PostHost::addRow(u, "path starting with a query", "u.path = '?m=1'; u.path + '|' + u.args", "/|m=1#top");
    PostHost::addRow(u, "args starting with a query", "u.args = '?m=1?n=2'; u.path + '|' + u.args", "/a/b|m=1&n=2#top");
    PostHost::addRow(u, "args with a path", "u.setArgs('/c?k=v'); u.path + '|' + u.args", "/c|k=v#top");
    PostHost::addRow(u, "args from a number", "u.args = 7; u.args", "7#top");
    // host reads back in ACE form and hostIDNA() in Unicode. The expected literals are split after
    // the escape because the c that follows is a hex digit.
    PostHost::addRow("a Unicode host", "var u = new QUrl('http://a.example/'); u.host = 'b\\u00fccher.de'; "
                       "u.host + '|' + u.hostIDNA() + '|' + u.url + '|' + String(u)",
                       "xn--bcher-kva.de|b\xc3\xbc" "cher.de|http://xn--bcher-kva.de/|"
                       "Url('http://xn--bcher-kva.de/')");
    PostHost::addRow("an ACE host reads back", "var u = new QUrl('http://xn--bcher-kva.de/'); u.host + '|' + u.hostIDNA()",
                       "xn--bcher-kva.de|b\xc3\xbc" "cher.de");
    // The two readers do not depend on which form the URL was built from.
    PostHost::addRow("hostIDNA sets as given", "var u = new QUrl('http://a.example/'); var r = u.hostIDNA('b\\u00fccher.de'); "
                       "(r === u) + u.host", "truexn--bcher-kva.de");
    // Without an argument hostIDNA reads; with one it sets the host and returns the instance.
    PostHost::addRow("host from an instance", "var u = new QUrl('http://a.example/p'); "
                       "u.host = new QUrl('https://b.example/'); u.url", "http://b.example/p");
    PostHost::addRow("a number is no host", "var u = new QUrl('http://a.example/p'); u.host = 5; u.host", "a.example");
    PostHost::addRow("isIp", "[new QUrl('http://10.0.0.1/').isIp(), new QUrl('http://[::1]:8080/').isIp(), "
                       "new QUrl('http://a.example/').isIp()].join()", "true,true,false");
    // The encoded form spells out the stored port 80, which the url text would hide.
    PostHost::addRow("toPercentEncoding", "new QUrl('http://a.example/p q').toPercentEncoding()",
                       "http%3A%2F%2Fa.example%3A80%2Fp%20q");
    PostHost::addRow("fromPercentEncoding", "var u = new QUrl(); var r = u.fromPercentEncoding('http%3A%2F%2Fa.example%2Fx'); "
                       "(r === u) + u.url + ',' + u.port", "truehttp://a.example/x,-1");
    PostHost::addRow("fromPercentEncoding without an argument", "var u = new QUrl('http://a.example/'); "
                       "u.fromPercentEncoding(); u.url", "http://a.example/");
    // A space in the host makes the whole URL invalid, so no text remains and no default port is
    // added.
    PostHost::addRow("an invalid text", "var u = new QUrl('http://a b.example/'); u.url + '|' + String(u) + '|' + u.port",
                       "|Url('')|-1");
    PostHost::addRow("members", "var n = []; for (var k in new QUrl()) n.push(k); n.join()",
                       "setUrl,setScheme,setHost,setPort,setPath,setArgs,hostIDNA,isIp,toPercentEncoding,"
                       "fromPercentEncoding");
    // An instance carries its stored port 80 over to the host, while a plain text in the next row
    // arrives without one.
    PostHost::addRow("a host method takes an instance", "probe.urlText(new QUrl('http://a.example/x'))",
                       "http://a.example:80/x");
    PostHost::addRow("a host method takes a text", "probe.urlText('http://a.example/x')", "http://a.example/x");
    // A plain object is read through its url property, and no ftp port is added on this route.
    PostHost::addRow("a host method takes a url entry", "probe.urlText({url: 'ftp://f.example/'})", "ftp://f.example/");
    PostHost::addRow("a host method takes an ACE host in Unicode", "probe.urlText('http://xn--bcher-kva.de/')",
                       "http://b\xc3\xbc" "cher.de/");
    // Default ports are not added to a URL made by the host, so the port stays -1.
    PostHost::addRow("a host result", "var u = probe.url(); u.args + '|' + u.port", "b=1|-1");
}

VORN_POST_TEST_MAIN(tst_QUrl)
#include "tst_qurl.moc"
