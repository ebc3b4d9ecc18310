#include <QtTest>

#include <csignal>

#include "headlesschromium.h"
#include "servicetree.h"

// A browser as the client of a post's WebSocket server: the service serves
// the page from stat/, headless Chromium runs it, and the page talks to the
// server the post's script made through the network plug-in.
class tst_WebSocketBrowser : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void pageTalksToScriptServer();
};

namespace {

// Sends text and bytes, reports the echoes, then sends a message over the
// server's limit on a second socket and reports its close code.
const char kPage[] = R"(<!doctype html>
<html><head><meta charset="utf-8"></head><body><script>
var url = 'ws://127.0.0.1:' + location.search.substring(1);
var got = [];
var ws = new WebSocket(url);
ws.binaryType = 'arraybuffer';
ws.onopen = function () { ws.send('привет'); ws.send(new Uint8Array([1, 2, 3])); };
ws.onmessage = function (e) {
  got.push(typeof e.data === 'string' ? e.data : 'bytes ' + Array.from(new Uint8Array(e.data)).join(','));
  if (got.length === 2) { ws.send('report:' + got.join('|')); tooLarge(); }
};
function tooLarge() {
  var big = new WebSocket(url);
  big.onopen = function () { big.send('x'.repeat(2000)); };
  big.onclose = function (e) { ws.send('report:closed ' + e.code); };
}
</script></body></html>
)";

// Echoes text with a prefix and bytes as they came; logs the page's reports.
const char kServerScript[] = R"(post.loadPlugin('PluginNetwork');
var ws = new VORNWebSocketServer('ws');
ws.listen_addr = '127.0.0.1';
ws.maxFrameSize = 1000;
ws.readyRead.connect(function (message, client) {
    if (typeof message === 'string' && message.indexOf('report:') === 0)
        post.log('i', 'page ' + message.substring(7));
    else
        ws.sendClient(typeof message === 'string' ? 'echo:' + message : message, client);
});
if (ws.serverStart())
    post.log('i', 'ws port ' + ws.listen_port + ' ' + ws.isWork);
)";

} // namespace

void tst_WebSocketBrowser::initTestCase()
{
    if (HeadlessChromium::program().isEmpty())
        QSKIP("no Chromium on PATH (scripts/deps.sh installs Debian's chromium)");
}

void tst_WebSocketBrowser::pageTalksToScriptServer()
{
    ServiceTree tree;
    QVERIFY(tree.isReady());
    QVERIFY(tree.install().copyPlugins({QStringLiteral("libVornPluginNetwork.so")}));
    QVERIFY(tree.install().writeFile(QStringLiteral("stat/ws.html"), kPage));
    tree.addPost(QStringLiteral("wsp"), QString());
    QVERIFY(tree.writeScript(QStringLiteral("wsp"), QStringLiteral("init.js"), QString::fromUtf8(kServerScript)));
    QVERIFY2(tree.serve(), qPrintable(tree.output()));
    QVERIFY2(tree.waitFor(QStringLiteral("ws port \\d+ true")), qPrintable(tree.output()));
    const QRegularExpressionMatch port = QRegularExpression(QStringLiteral("ws port (\\d+)")).match(tree.output());
    QVERIFY(tree.get(QStringLiteral("/stat/ws.html")).contains("new WebSocket(url)"));

    HeadlessChromium browser;
    QVERIFY(browser.open(QStringLiteral("http://127.0.0.1:%1/stat/ws.html?%2").arg(tree.httpPort()).arg(port.captured(1))));
    QVERIFY2(tree.waitFor(QStringLiteral("page closed \\d+"), 60000), qPrintable(tree.output() + browser.output()));
    const QString out = tree.output();
    QVERIFY2(out.contains(QStringLiteral("page echo:привет|bytes 1,2,3")), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("page closed 1009")), qPrintable(out));
    QVERIFY(tree.stop(SIGTERM));
}

QTEST_GUILESS_MAIN(tst_WebSocketBrowser)
#include "tst_websocketbrowser.moc"
