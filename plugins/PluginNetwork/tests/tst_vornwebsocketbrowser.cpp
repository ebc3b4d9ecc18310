/*
 * Runs a VORNWebSocketServer and a small HTTP server in one process and lets headless Chromium
 * connect them. The browser loads the page over HTTP, takes the WebSocket port from the query
 * string and exchanges messages with the server's readyRead handler. What the script saw comes
 * back as messages starting with "report:", which the handler collects instead of echoing. The
 * test passes once two reports have arrived with the expected text and order.
 */
#include <QtTest>

#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include "headlesschromium.h"
#include "vornwebsocketserver.h"

// A browser as the client of the WebSocket server: headless Chromium opens
// a page that talks to the server and sends back what it saw.
class tst_VORNWebSocketBrowser : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void browserRoundTripAndTooLargeMessage();
};

namespace {

// The first report goes out only after both echoes, and only then does the second socket open.
// That one is closed by its big message, so its close code travels over the first socket. Reports
// get no echo, so got stays at two entries.
const char kPage[] = R"(<!doctype html>
<html><body><script>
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

// Answers every request with the page.
class PageServer : public QTcpServer
{
protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
        connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            if (!socket->readAll().contains("\r\n\r\n"))
                return;
            const QByteArray body(kPage);
            // Content-Length counts UTF-8 bytes, not characters: each Cyrillic letter in the page
            // takes two.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: "
                          + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            // Pending data is still written before the socket closes, and disconnected then
            // deletes it.
            socket->disconnectFromHost();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
};

} // namespace

void tst_VORNWebSocketBrowser::initTestCase()
{
    if (HeadlessChromium::program().isEmpty())
        QSKIP("no Chromium on PATH (scripts/deps.sh installs Debian's chromium)");
}

void tst_VORNWebSocketBrowser::browserRoundTripAndTooLargeMessage()
{
    VORNWebSocketServer server(nullptr, nullptr);
    server.setListenAddr(QStringLiteral("127.0.0.1"));
    // The page's 2000 characters exceed this limit, while its other messages stay far below it.
    server.setMaxFrameSize(1000);
    QStringList reports;
    connect(&server, &VORNWebSocketServer::readyRead, &server, [&](const QVariant& message, qulonglong client) {
        const QString text = message.toString();
        // The type check keeps binary data out of the text branches, so bytes 1,2,3 go back as
        // bytes, without the echo prefix.
        if (message.userType() == QMetaType::QString && text.startsWith(QLatin1String("report:")))
            reports << text.mid(7);
        else if (message.userType() == QMetaType::QString)
            server.sendClient(QVariant(QStringLiteral("echo:") + text), client);
        else
            server.sendClient(message, client);
    });
    QVERIFY(server.serverStart());
    PageServer pages;
    // Port 0 lets the system pick a free port, read back below for the URL.
    QVERIFY(pages.listen(QHostAddress::LocalHost, 0));

    HeadlessChromium browser;
    QVERIFY(browser.open(QStringLiteral("http://127.0.0.1:%1/page.html?%2").arg(pages.serverPort()).arg(server.listenPort())));
    QTRY_VERIFY2_WITH_TIMEOUT(reports.size() == 2, qPrintable(reports.join('\n') + browser.output()), 60000);
    QCOMPARE(reports, (QStringList{QStringLiteral("echo:привет|bytes 1,2,3"), QStringLiteral("closed 1009")}));
}

QTEST_GUILESS_MAIN(tst_VORNWebSocketBrowser)
#include "tst_vornwebsocketbrowser.moc"
