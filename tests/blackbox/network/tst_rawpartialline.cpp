#include <QtTest>

#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <csignal>

#include "servicetree.h"

// A peer that sends a post's raw TCP client its lines in pieces, and lines
// longer than the client's maxFrameSize: the client keeps a piece until its
// line ends, without holding the post's thread or raising its error signal,
// and refuses an over-long line whether or not its end came with it. The
// short waits of the client's other raw rules raise no error either.
class tst_RawPartialLine : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void piecesMakeOneLine_data();
    void piecesMakeOneLine();
    void overlongLineIsRefused_data();
    void overlongLineIsRefused();
    void arrivalRaisesNoError();

private:
    // Starts the post rc with a raw client of the given settings and takes
    // its connection.
    bool connectClient(const QString& setup);
    // What the client got so far and how often its error signal fired.
    QByteArray clientState();
    void send(const QByteArray& bytes);

    std::unique_ptr<ServiceTree> m_tree;
    std::unique_ptr<QTcpServer> m_listener;
    QTcpSocket* m_peer = nullptr;
};

namespace {

constexpr int kWaitMs = 30000;

const char kAlive[] = "function ans(http) { http.respPlainText('alive'); }\n";

// The time-out is long: a reader that waits for the rest of a line would
// hold the post's thread far beyond the answer waits of the test.
const char kClient[] = R"(post.loadPlugin('PluginNetwork');
var got = [], errors = 0;
var c = new VORNTcpClient('rc');
c.raw = true;
c.timeout = 60000;
%1
c.readyRead.connect(function (m) { got.push(m); post.log('i', 'rc got ' + JSON.stringify(m)); });
c.error.connect(function () { ++errors; });
post.log('i', 'rc connect ' + c.connectToServer('127.0.0.1', %2, 5000));
)";

const char kClientCmd[] = "function ans(http) { http.respPlainText(JSON.stringify({got: got, errors: errors})); }\n";

} // namespace

void tst_RawPartialLine::init()
{
    m_tree = std::make_unique<ServiceTree>();
    m_listener = std::make_unique<QTcpServer>();
    m_peer = nullptr;
}

void tst_RawPartialLine::cleanup()
{
    if (m_tree)
        m_tree->stop(SIGTERM);
    m_tree.reset();
    m_listener.reset();
}

bool tst_RawPartialLine::connectClient(const QString& setup)
{
    if (!m_listener->listen(QHostAddress::LocalHost) || !m_tree->isReady()
        || !m_tree->install().copyPlugins({QStringLiteral("libVornPluginNetwork.so")}))
        return false;
    m_tree->addPost(QStringLiteral("hp"), QString::fromLatin1(kAlive));
    m_tree->addPost(QStringLiteral("rc"), QString::fromLatin1(kClientCmd));
    const QString script = QString::fromLatin1(kClient).arg(setup).arg(m_listener->serverPort());
    if (!m_tree->writeScript(QStringLiteral("rc"), QStringLiteral("init.js"), script) || !m_tree->serve()
        || !m_listener->waitForNewConnection(kWaitMs))
        return false;
    m_peer = m_listener->nextPendingConnection();
    return m_peer && m_tree->waitFor(QStringLiteral("rc connect true"));
}

QByteArray tst_RawPartialLine::clientState()
{
    return ServiceTree::bodyOf(m_tree->get(QStringLiteral("/rc/")));
}

void tst_RawPartialLine::send(const QByteArray& bytes)
{
    m_peer->write(bytes);
    while (m_peer->bytesToWrite() > 0 && m_peer->waitForBytesWritten(kWaitMs)) {
    }
}

void tst_RawPartialLine::piecesMakeOneLine_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<QByteArray>("state");
    QTest::newRow("stop character") << "c.stopChar = 10;" << QList<QByteArray>{"par", "tial", "\nnext\n"}
                                    << QByteArray(R"({"got":["partial\n","next\n"],"errors":0})");
    QTest::newRow("stop word") << "c.stopWord = 'END';" << QList<QByteArray>{"a\nb E", "N", "D\n"}
                               << QByteArray(R"({"got":["a\nb END\n"],"errors":0})");
}

// Before: the client's reader held the post's thread for the time-out
// after "par" (the other post's request went unanswered for 10 s), raised
// the error signal at every 5 ms wait step and dropped "par" when the
// time-out passed.
void tst_RawPartialLine::piecesMakeOneLine()
{
    QFETCH(QString, setup);
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(QByteArray, state);
    QVERIFY2(connectClient(setup), qPrintable(m_tree->output().right(3000)));
    for (const QByteArray& piece : pieces) {
        send(piece);
        QCOMPARE(ServiceTree::bodyOf(m_tree->get(QStringLiteral("/hp/"))), QByteArray("alive"));
    }
    QVERIFY2(m_tree->waitFor(QStringLiteral("rc got .*(next|END)")), qPrintable(m_tree->output().right(3000)));
    QCOMPARE(clientState(), state);
    QVERIFY(!m_tree->output().contains(QStringLiteral("таймаут принятия сообщения")));
}

void tst_RawPartialLine::overlongLineIsRefused_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QList<QByteArray>>("pieces");
    const QByteArray line(40, 'x');
    QTest::newRow("stop character, whole") << "c.stopChar = 10;" << QList<QByteArray>{line + "\nok\n"};
    QTest::newRow("stop character, in pieces")
        << "c.stopChar = 10;" << QList<QByteArray>{line.left(10), line.mid(10) + "\n", "ok\n"};
    QTest::newRow("stop character, without its end first")
        << "c.stopChar = 10;" << QList<QByteArray>{line, "yy\nok\n"};
    QTest::newRow("stop word, whole") << "c.stopWord = 'ok';" << QList<QByteArray>{line + "\n" + line + " ok\nok\n"};
}

// Before: a line of 40 bytes that came whole with its end was delivered in
// spite of a maxFrameSize of 16.
void tst_RawPartialLine::overlongLineIsRefused()
{
    QFETCH(QString, setup);
    QFETCH(QList<QByteArray>, pieces);
    QVERIFY2(connectClient(setup + QStringLiteral(" c.maxFrameSize = 16;")), qPrintable(m_tree->output().right(3000)));
    for (const QByteArray& piece : pieces)
        send(piece);
    QVERIFY2(m_tree->waitFor(QStringLiteral("rc got \"ok\\\\n\"")), qPrintable(m_tree->output().right(3000)));
    QCOMPARE(clientState(), QByteArray(R"({"got":["ok\n"],"errors":0})"));
    QCOMPARE(m_tree->output().count(QStringLiteral("превышен максимальный размер входного буфера")), 1);
    QCOMPARE(ServiceTree::bodyOf(m_tree->get(QStringLiteral("/hp/"))), QByteArray("alive"));
}

// Before: each message cut by arrival raised the error signal once, for
// the wait that found nothing more.
void tst_RawPartialLine::arrivalRaisesNoError()
{
    QVERIFY2(connectClient(QString()), qPrintable(m_tree->output().right(3000)));
    send("abc");
    QVERIFY2(m_tree->waitFor(QStringLiteral("rc got \"abc\"")), qPrintable(m_tree->output().right(3000)));
    QCOMPARE(clientState(), QByteArray(R"({"got":["abc"],"errors":0})"));
}

QTEST_GUILESS_MAIN(tst_RawPartialLine)
#include "tst_rawpartialline.moc"
