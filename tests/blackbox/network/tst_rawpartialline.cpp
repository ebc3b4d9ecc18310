#include <QtTest>

#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <csignal>

#include "servicetree.h"
#include "vornframing.h"

// A peer that sends a post's raw TCP or local client its lines in pieces,
// and lines longer than the client's maxFrameSize: the client keeps a piece
// until its line ends, without holding the post's thread (another post
// answers HTTP at once) or raising its error signal, and refuses an
// over-long line whether or not its end came with it. The short waits of
// the client's other rules raise no error either.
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
    void waitStepsRaiseNoError_data();
    void waitStepsRaiseNoError();

private:
    // Starts the post rc with a raw client, local or TCP, of the given
    // settings and takes its connection.
    bool connectClient(bool local, const QString& setup);
    // What the client got so far and how often its error signal fired.
    QByteArray clientState();
    void send(const QByteArray& bytes);
    // The other post's answer time, logged; -1 without its answer.
    qint64 otherPostAnswerMs();

    std::unique_ptr<ServiceTree> m_tree;
    QTcpServer m_tcp;
    QLocalServer m_pipe;
    std::unique_ptr<QIODevice> m_peer;
};

namespace {

constexpr int kWaitMs = 30000;
// Far below the client's time-out: a reader that waits for the rest of a
// line holds the post's thread for all of that.
constexpr qint64 kPromptMs = 15000;

const char kAlive[] = "function ans(http) { http.respPlainText('alive'); }\n";

// The time-out is long: a reader that waits for the rest of a line would
// hold the post's thread far beyond the answer waits of the test.
const char kClient[] = R"(post.loadPlugin('PluginNetwork');
var got = [], errors = 0;
var c = new %2('rc');
c.raw = true;
c.timeout = 60000;
%1
c.readyRead.connect(function (m) { got.push(m); post.log('i', 'rc got ' + JSON.stringify(m)); });
c.error.connect(function () { ++errors; });
post.log('i', 'rc connect ' + c.connectToServer(%3, 5000));
)";

const char kClientCmd[] = "function ans(http) { http.respPlainText(JSON.stringify({got: got, errors: errors})); }\n";

} // namespace

void tst_RawPartialLine::init()
{
    m_tree = std::make_unique<ServiceTree>();
}

void tst_RawPartialLine::cleanup()
{
    if (m_tree)
        m_tree->stop(SIGTERM);
    m_tree.reset();
    m_peer.reset();
    m_tcp.close();
    m_pipe.close();
}

bool tst_RawPartialLine::connectClient(bool local, const QString& setup)
{
    // A full path: the host's own temp folder is not the test's.
    const QString pipeName = m_tree->install().path(QStringLiteral("rawline"));
    if (!m_tree->isReady() || !(local ? m_pipe.listen(pipeName) : m_tcp.listen(QHostAddress::LocalHost))
        || !m_tree->install().copyPlugins({QStringLiteral("libVornPluginNetwork.so")}))
        return false;
    m_tree->addPost(QStringLiteral("hp"), QString::fromLatin1(kAlive));
    m_tree->addPost(QStringLiteral("rc"), QString::fromLatin1(kClientCmd));
    const QString script = QString::fromLatin1(kClient).arg(
        setup, local ? "VORNLocalClient" : "VORNTcpClient",
        local ? "'" + pipeName + "'" : "'127.0.0.1', " + QString::number(m_tcp.serverPort()));
    if (!m_tree->writeScript(QStringLiteral("rc"), QStringLiteral("init.js"), script) || !m_tree->serve()
        || !(local ? m_pipe.waitForNewConnection(kWaitMs) : m_tcp.waitForNewConnection(kWaitMs)))
        return false;
    m_peer.reset(local ? static_cast<QIODevice*>(m_pipe.nextPendingConnection()) : m_tcp.nextPendingConnection());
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

qint64 tst_RawPartialLine::otherPostAnswerMs()
{
    QElapsedTimer clock;
    clock.start();
    const QByteArray body = ServiceTree::bodyOf(m_tree->get(QStringLiteral("/hp/")));
    const qint64 ms = clock.elapsed();
    qInfo("other post answered %s in %lld ms", body.constData(), ms);
    return body == "alive" ? ms : -1;
}

void tst_RawPartialLine::piecesMakeOneLine_data()
{
    QTest::addColumn<bool>("local");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<QByteArray>("state");
    for (const bool local : {false, true})
        QTest::newRow(local ? "local, stop character" : "stop character")
            << local << "c.stopChar = 10;" << QList<QByteArray>{"par", "tial", "\nnext\n"}
            << QByteArray(R"({"got":["partial\n","next\n"],"errors":0})");
    QTest::newRow("stop word") << false << "c.stopWord = 'END';" << QList<QByteArray>{"a\nb E", "N", "D\n"}
                               << QByteArray(R"({"got":["a\nb END\n"],"errors":0})");
}

// Before: the client's reader held the post's thread for the time-out
// after "par" (the other post's request went unanswered for 10 s), raised
// the error signal at every wait step and dropped "par" when the time-out
// passed; the local client dropped "tial" too, and left "next" unread.
void tst_RawPartialLine::piecesMakeOneLine()
{
    QFETCH(bool, local);
    QFETCH(QString, setup);
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(QByteArray, state);
    QVERIFY2(connectClient(local, setup), qPrintable(m_tree->output().right(3000)));
    for (const QByteArray& piece : pieces) {
        send(piece);
        const qint64 ms = otherPostAnswerMs();
        QVERIFY(ms >= 0);
        QVERIFY2(ms < kPromptMs, qPrintable(QString::number(ms)));
    }
    QVERIFY2(m_tree->waitFor(QStringLiteral("rc got .*(next|END)")), qPrintable(m_tree->output().right(3000)));
    QCOMPARE(clientState(), state);
    QVERIFY(!m_tree->output().contains(QStringLiteral("таймаут принятия сообщения")));
}

void tst_RawPartialLine::overlongLineIsRefused_data()
{
    QTest::addColumn<bool>("local");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QList<QByteArray>>("pieces");
    const QByteArray line(40, 'x');
    for (const bool local : {false, true}) {
        const QByteArray client = local ? "local, " : "";
        QTest::newRow(client + "stop character, whole")
            << local << "c.stopChar = 10;" << QList<QByteArray>{line + "\nok\n"};
        QTest::newRow(client + "stop character, in pieces")
            << local << "c.stopChar = 10;" << QList<QByteArray>{line.left(10), line.mid(10) + "\n", "ok\n"};
        QTest::newRow(client + "stop character, without its end first")
            << local << "c.stopChar = 10;" << QList<QByteArray>{line, "yy\nok\n"};
    }
    QTest::newRow("stop word, whole") << false << "c.stopWord = 'ok';"
                                      << QList<QByteArray>{line + "\n" + line + " ok\nok\n"};
}

// Before: a line of 40 bytes that came whole with its end was delivered in
// spite of a maxFrameSize of 16.
void tst_RawPartialLine::overlongLineIsRefused()
{
    QFETCH(bool, local);
    QFETCH(QString, setup);
    QFETCH(QList<QByteArray>, pieces);
    QVERIFY2(connectClient(local, setup + QStringLiteral(" c.maxFrameSize = 16;")),
             qPrintable(m_tree->output().right(3000)));
    for (const QByteArray& piece : pieces)
        send(piece);
    QVERIFY2(m_tree->waitFor(QStringLiteral("rc got \"ok\\\\n\"")), qPrintable(m_tree->output().right(3000)));
    QCOMPARE(clientState(), QByteArray(R"({"got":["ok\n"],"errors":0})"));
    QCOMPARE(m_tree->output().count(QStringLiteral("превышен максимальный размер входного буфера")), 1);
    QVERIFY(otherPostAnswerMs() >= 0);
}

void tst_RawPartialLine::waitStepsRaiseNoError_data()
{
    QTest::addColumn<bool>("local");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QByteArray>("state");
    for (const bool local : {false, true})
        QTest::newRow(local ? "local, arrival" : "arrival")
            << local << QString() << QByteArray("abc") << QStringLiteral("rc got \"abc\"")
            << QByteArray(R"({"got":["abc"],"errors":0})");
    const QByteArray frame = VornFraming().encode(QStringLiteral("hello"));
    QTest::newRow("local, frame whose rest never comes")
        << true << QStringLiteral("c.raw = false; c.timeout = 300;") << frame.left(frame.size() / 2)
        << QStringLiteral("таймаут принятия сообщения") << QByteArray(R"({"got":[],"errors":0})");
}

// Before: the error signal fired at the end of each short wait that found
// nothing more: once for "abc", 247 times while the local client's frame
// waited 300 ms for its rest.
void tst_RawPartialLine::waitStepsRaiseNoError()
{
    QFETCH(bool, local);
    QFETCH(QString, setup);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, outcome);
    QFETCH(QByteArray, state);
    QVERIFY2(connectClient(local, setup), qPrintable(m_tree->output().right(3000)));
    send(bytes);
    QVERIFY2(m_tree->waitFor(outcome), qPrintable(m_tree->output().right(3000)));
    QCOMPARE(clientState(), state);
}

QTEST_GUILESS_MAIN(tst_RawPartialLine)
#include "tst_rawpartialline.moc"
