#include <QtTest>

#include <QtWebSockets/QWebSocket>

#include <csignal>

#include "servicetree.h"
#include "testcertificates.h"

// The key and certificate files that the running service looks for: the
// host's HTTPS listener and a post's WebSocket server asked for TLS. Each
// says where it looked and for which names when it finds no pair; the
// script's settings may come in any order; a server asked for TLS without
// a pair does not start. Another post answers HTTP throughout.
class tst_TlsKeyFiles : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void hostSaysWhatItLookedFor();
    void webSocketServer_data();
    void webSocketServer();

private:
    bool lay(const QString& folder, const QStringList& sets);
    void expectServing();

    std::unique_ptr<ServiceTree> m_tree;
};

namespace {

constexpr int kWaitMs = 20000;

const char kAlive[] = "function ans(http) { http.respPlainText('alive'); }\n";

// Echoes what a client sends and says how it started.
const char kWebSocketPost[] = R"(post.loadPlugin('PluginNetwork');
var DIR = '%1';
var s = new VORNWebSocketServer('ws');
s.listen_addr = '127.0.0.1';
s.listen_port = 0;
%2
s.readyRead.connect(function (m, d) { s.sendClient('echo ' + m, d); });
post.log('i', 'ws start ' + s.serverStart() + ' port ' + s.listen_port + ' ' + s.mode);
)";

QString pairText(const QString& folder, const QString& name)
{
    return QStringLiteral("в каталоге %1 нет годной пары из ключа %2.key и сертификата %2.crt, %2.cer, %2.csr или %2.pem")
        .arg(folder, name);
}

} // namespace

void tst_TlsKeyFiles::initTestCase()
{
    QVERIFY2(TestCertificates::make(), qPrintable(TestCertificates::error()));
}

void tst_TlsKeyFiles::init()
{
    m_tree = std::make_unique<ServiceTree>();
    QVERIFY(m_tree->isReady());
    QVERIFY(m_tree->install().copyPlugins({QStringLiteral("libVornPluginNetwork.so")}));
    m_tree->addPost(QStringLiteral("hp"), QString::fromLatin1(kAlive));
}

void tst_TlsKeyFiles::cleanup()
{
    if (m_tree)
        m_tree->stop(SIGTERM);
    m_tree.reset();
}

// "<name in the folder>=<set>" for each set's key and certificate.
bool tst_TlsKeyFiles::lay(const QString& folder, const QStringList& sets)
{
    bool ok = QDir().mkpath(folder);
    for (const QString& entry : sets) {
        const QString name = entry.section(QLatin1Char('='), 0, 0);
        const QString set = entry.section(QLatin1Char('='), 1);
        ok = QFile::copy(TestCertificates::key(set), folder + QLatin1Char('/') + name + QStringLiteral(".key")) && ok;
        ok = QFile::copy(TestCertificates::certificate(set), folder + QLatin1Char('/') + name + QStringLiteral(".crt"))
            && ok;
    }
    return ok;
}

void tst_TlsKeyFiles::expectServing()
{
    QCOMPARE(ServiceTree::bodyOf(m_tree->get(QStringLiteral("/hp/"))), QByteArray("alive"));
}

// Before: only the part's two lines, which name neither the folder nor
// "vorn", the name the configuration asks for when it names none.
void tst_TlsKeyFiles::hostSaysWhatItLookedFor()
{
    const QString folder = m_tree->install().path(QStringLiteral("etc/ssl"));
    QVERIFY(lay(folder, {QStringLiteral("server=server")}));
    m_tree->setServerChildren(QStringLiteral("<ssl enabled=\"true\"/>"));
    QVERIFY2(m_tree->serve(), qPrintable(m_tree->output().right(3000)));
    const QString out = m_tree->output();
    QVERIFY2(out.contains(QStringLiteral("не найдены файлы!!! Сервер будет работать в незащищенном режиме!")),
             qPrintable(out.right(3000)));
    QVERIFY2(out.contains(pairText(QDir(folder).absolutePath(), QStringLiteral("vorn"))), qPrintable(out.right(3000)));
    expectServing();
}

void tst_TlsKeyFiles::webSocketServer_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("served");
    QTest::addColumn<QString>("refusal");
    // The folder holds a self-signed pair "a" first in name order, the
    // test CA's "server" and the same under a pass phrase as "locked".
    QTest::newRow("ssl, name, folder") << "s.ssl = true; s.sslCrtName = 'server'; s.sslDir = DIR;" << "server"
                                       << QString();
    QTest::newRow("folder, then name") << "s.sslDir = DIR; s.sslCrtName = 'server'; s.ssl = true;" << "server"
                                       << QString();
    QTest::newRow("pass phrase last") << "s.ssl = true; s.sslCrtName = 'locked'; s.sslDir = DIR; s.sslKeyPass = 'geheim';"
                                      << "locked" << QString();
    QTest::newRow("no such pair") << "s.ssl = true; s.sslCrtName = 'missing'; s.sslDir = DIR;" << QString()
                                  << "; " + pairText(QStringLiteral("%1"), QStringLiteral("missing"));
    QTest::newRow("no folder") << "s.ssl = true;" << QString() << QStringLiteral("; не задан каталог sslDir");
}

// Before: the name or pass phrase given after the folder was not used, and
// a server asked for TLS without a pair served ws:// and returned true.
void tst_TlsKeyFiles::webSocketServer()
{
    QFETCH(QString, setup);
    QFETCH(QString, served);
    QFETCH(QString, refusal);
    const QString folder = QDir(m_tree->install().path(QStringLiteral("stuff/keys"))).absolutePath();
    QVERIFY(lay(folder, {QStringLiteral("a=self"), QStringLiteral("server=server"), QStringLiteral("locked=locked")}));
    m_tree->addPost(QStringLiteral("ws"), QString());
    QVERIFY(m_tree->writeScript(QStringLiteral("ws"), QStringLiteral("init.js"),
                                QString::fromLatin1(kWebSocketPost).arg(folder, setup)));
    QVERIFY2(m_tree->serve(), qPrintable(m_tree->output().right(3000)));
    QVERIFY2(m_tree->waitFor(QStringLiteral("ws start \\w+ port \\d+")), qPrintable(m_tree->output().right(3000)));
    const QRegularExpressionMatch started =
        QRegularExpression(QStringLiteral("ws start (\\w+) port (\\d+) (.+)")).match(m_tree->output());
    if (served.isEmpty()) {
        QCOMPARE(started.captured(1), QStringLiteral("false"));
        const QString line = QStringLiteral("сервер не запущен: SSL включен, но нет ключа и сертификата") + refusal.arg(folder);
        QVERIFY2(m_tree->output().contains(line), qPrintable(m_tree->output().right(3000)));
        expectServing();
        return;
    }
    QCOMPARE(started.captured(1), QStringLiteral("true"));
    QCOMPARE(started.captured(3).trimmed(), QStringLiteral("SSL сервер"));
    QWebSocket peer;
    QObject::connect(&peer, &QWebSocket::sslErrors, &peer, [&peer] { peer.ignoreSslErrors(); });
    QSignalSpy echoed(&peer, &QWebSocket::textMessageReceived);
    peer.open(QUrl(QStringLiteral("wss://127.0.0.1:%1/").arg(started.captured(2))));
    QTRY_COMPARE_WITH_TIMEOUT(peer.state(), QAbstractSocket::ConnectedState, kWaitMs);
    const QList<QSslCertificate> expected = QSslCertificate::fromPath(TestCertificates::certificate(served));
    QVERIFY(!expected.isEmpty());
    QCOMPARE(peer.sslConfiguration().peerCertificate(), expected.first());
    peer.sendTextMessage(QStringLiteral("hi"));
    QVERIFY(echoed.wait(kWaitMs));
    QCOMPARE(echoed.at(0).at(0).toString(), QStringLiteral("echo hi"));
    expectServing();
}

QTEST_GUILESS_MAIN(tst_TlsKeyFiles)
#include "tst_tlskeyfiles.moc"
