#include <QtTest>

#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <csignal>
#include <memory>
#include <vector>

#include "rawhttpclient.h"
#include "relaytree.h"
#include "sampletree.h"

// The sample's password check by LDAP, asked again and again while its
// directory accepts connections and never answers: the service keeps
// serving another post, the directory is asked once, and the logins after
// that are answered 503 at once. Inside the relay tests' network namespace,
// so that the directory may take 127.0.0.1:389.
class tst_SystemLogin : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void loginsWhileTheDirectoryIsSilent();
    void nameDoesNotChooseTheDirectory_data();
    void nameDoesNotChooseTheDirectory();

private:
    static std::unique_ptr<SampleTree> serveWithServer(const QString& server);
    // The connections the directory has taken so far; every one made
    // before the call has been taken by then.
    int directoryConnections();

    std::unique_ptr<SampleTree> m_sample;
    std::unique_ptr<SampleTree> m_withoutServer;
    QTcpServer m_directory;
    std::vector<std::unique_ptr<QTcpSocket>> m_held;
    int m_markers = 0;
};

namespace {

constexpr int kLogins = 10;
constexpr int kWaitMs = 120000;

QByteArray loginOf(const QByteArray& user)
{
    const QByteArray body = "user=" + user.toPercentEncoding() + "&password=pw1";
    return "POST /system/login HTTP/1.1\r\nHost: 127.0.0.1\r\n"
           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: "
           + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

int statusOf(const QByteArray& answer)
{
    return answer.startsWith("HTTP/1.1 ") ? answer.mid(9, 3).toInt() : 0;
}

qint64 percentile(std::vector<qint64> values, double share)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values.at(std::min(values.size() - 1, size_t(share * double(values.size()))));
}

} // namespace

void tst_SystemLogin::initTestCase()
{
    if (!RelayTree::unavailable().isEmpty())
        QSKIP(qPrintable(RelayTree::unavailable()));
    QVERIFY(m_directory.listen(QHostAddress::LocalHost, 389));
    connect(&m_directory, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_directory.nextPendingConnection())
            m_held.emplace_back(socket);
    });
    m_sample = serveWithServer(QStringLiteral("127.0.0.1"));
    QVERIFY(m_sample);
}

std::unique_ptr<SampleTree> tst_SystemLogin::serveWithServer(const QString& server)
{
    auto sample = std::make_unique<SampleTree>();
    const bool served = sample->prepare({{QStringLiteral("modbus"), {{QStringLiteral("push/port"), QStringLiteral("0")}}},
                                         {QStringLiteral("system"),
                                          {{QStringLiteral("ldap/enabled"), QStringLiteral("true")},
                                           {QStringLiteral("ldap/server"), server}}}})
                        && sample->serve() && sample->tree().waitFor(QStringLiteral("пароли проверяет LDAP"));
    if (!served)
        qWarning("%s", qPrintable(sample->tree().output()));
    return served ? std::move(sample) : nullptr;
}

void tst_SystemLogin::cleanupTestCase()
{
    for (SampleTree* sample : {m_sample.get(), m_withoutServer.get()}) {
        if (sample)
            QVERIFY(sample->tree().stop(SIGTERM));
    }
}

int tst_SystemLogin::directoryConnections()
{
    QTcpSocket marker;
    marker.connectToHost(QHostAddress::LocalHost, 389);
    if (!marker.waitForConnected(kWaitMs))
        return -1;
    const quint16 markerPort = marker.localPort();
    const auto taken = [&] {
        return std::any_of(m_held.cbegin(), m_held.cend(), [&](const auto& s) { return s->peerPort() == markerPort; });
    };
    if (!QTest::qWaitFor(taken, kWaitMs))
        return -1;
    return int(m_held.size()) - ++m_markers;
}

// A visitor logs in ten times, each time once the last answer came, while
// another client asks another post one request after the other; the answer
// times of that post are given.
void tst_SystemLogin::loginsWhileTheDirectoryIsSilent()
{
    const int before = directoryConnections();
    QCOMPARE(before, 0);
    const quint16 port = m_sample->tree().httpPort();
    QList<QByteArray> logins;
    std::unique_ptr<RawHttpClient> login;
    std::unique_ptr<RawHttpClient> other;
    QElapsedTimer otherWait;
    std::vector<qint64> answerMs;
    QElapsedTimer all;
    all.start();
    while (logins.size() < kLogins && all.elapsed() < kWaitMs) {
        if (!login) {
            login = std::make_unique<RawHttpClient>(port);
            login->send(loginOf("anna"));
        }
        if (!other) {
            other = std::make_unique<RawHttpClient>(port);
            other->send("GET /sample/ HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
            otherWait.start();
        }
        const QByteArray loginAnswer = login->nextAnswer(1);
        if (!loginAnswer.isEmpty()) {
            logins << loginAnswer;
            login.reset();
        }
        const QByteArray otherAnswer = other->nextAnswer(1);
        if (!otherAnswer.isEmpty()) {
            answerMs.push_back(otherWait.elapsed());
            QCOMPARE(statusOf(otherAnswer), 200);
            other.reset();
        }
    }
    const qint64 loginsMs = all.elapsed();
    const int tries = directoryConnections();
    qInfo("another post while %d logins hit a silent directory: %d answers, p50 %lld ms, max %lld ms;"
          " logins answered in %lld ms, %d connections to the directory",
          kLogins, int(answerMs.size()), percentile(answerMs, 0.5), percentile(answerMs, 1.0), loginsMs, tries);
    QCOMPARE(logins.size(), kLogins);
    for (const QByteArray& answer : logins) {
        QVERIFY2(statusOf(answer) == 503, answer.constData());
        QVERIFY2(ServiceTree::bodyOf(answer).contains("не отвечает"), answer.constData());
    }
    QCOMPARE(tries, 1);
    QCOMPARE(m_sample->tree().output().count(QStringLiteral("не ответил")), 1);
}

// Without a server of its own the sample asks this machine's domain: a name
// that brings a domain along is refused, and no directory is asked.
void tst_SystemLogin::nameDoesNotChooseTheDirectory_data()
{
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<int>("status");
    QTest::newRow("after @") << QByteArray("anna@127.0.0.1") << 400;
    QTest::newRow("before \\") << QByteArray("127.0.0.1\\anna") << 400;
    // The host has no domain of its own here.
    QTest::newRow("without a domain") << QByteArray("anna") << 200;
}

void tst_SystemLogin::nameDoesNotChooseTheDirectory()
{
    QFETCH(QByteArray, user);
    QFETCH(int, status);
    if (!m_withoutServer)
        m_withoutServer = serveWithServer(QString());
    QVERIFY(m_withoutServer);
    const int before = directoryConnections();
    const QByteArray answer = m_withoutServer->tree().request(loginOf(user));
    QVERIFY2(statusOf(answer) == status, answer.constData());
    QCOMPARE(directoryConnections(), before);
    QVERIFY(status != 200 || ServiceTree::bodyOf(answer).contains("\"accepted\":false"));
}

int main(int argc, char** argv)
{
    // Before any thread: the service and the directory stay in the
    // namespaces.
    RelayTree::enterNamespaces();
    QCoreApplication app(argc, argv);
    tst_SystemLogin test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_systemlogin.moc"
