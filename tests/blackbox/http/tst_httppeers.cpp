#include <QDeadlineTimer>
#include <QHostAddress>
#include <QtTest>

#include <memory>
#include <vector>

#include "rawhttpclient.h"
#include "servicetree.h"

// Peers that would take every connection of the host: one address opening
// more than its share, idle or sending half a request, and a table full of
// idle keep-alive clients when a new client comes. Loopback addresses
// other than 127.0.0.1 stand for the peers, while a client of 127.0.0.1 is
// answered throughout.
class tst_HttpPeers : public QObject
{
    Q_OBJECT
private slots:
    void onePeerKeepsToItsShare_data();
    void onePeerKeepsToItsShare();
    void fullTableMakesRoomFromTheLongestIdle();
    void refusalsAreLoggedOncePerSpell();
};

namespace {

const QString kAnswer = QStringLiteral("function ans(http) { http.respPlainText('ok ' + http.path); }\n");
const QByteArray kGet = "GET /p/x HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
// A head that lacks its blank line.
const QByteArray kHalfGet = "GET /p/x HTTP/1.1\r\nHost: 127.0.0.1\r\n";
constexpr int kWaitMs = 10000;

QString spellStartOf(const QString& peer, int limit)
{
    return QStringLiteral("с адреса %1 открыто %2 соединений, предел одного адреса").arg(peer).arg(limit);
}

// The pattern of the line that ends a spell with its count.
QString spellEndOf(const QString& peer, int count)
{
    return QRegularExpression::escape(QStringLiteral("с адреса %1 закрыто соединений сверх предела: %2").arg(peer).arg(count))
        + QStringLiteral("\\s");
}

// The connections of one peer address, in the order they were opened.
class Peer
{
public:
    explicit Peer(const QString& address) : m_address(address) {}

    // Each sends `first` once connected; false when one could not connect.
    bool open(quint16 port, int count, const QByteArray& first = QByteArray())
    {
        for (int i = 0; i < count; ++i) {
            auto client = std::make_unique<RawHttpClient>(port, false, m_address);
            if (!client->isConnected())
                return false;
            if (!first.isEmpty())
                client->send(first);
            m_clients.push_back(std::move(client));
        }
        return true;
    }

    RawHttpClient& at(int i) { return *m_clients.at(size_t(i)); }
    int count() const { return int(m_clients.size()); }

    // The answer to `bytes` on connection i.
    QByteArray ask(int i, const QByteArray& bytes)
    {
        at(i).send(bytes);
        return at(i).nextAnswer(kWaitMs);
    }

    // Connections from `first` on that the host closed without an answer.
    int closedSilently(int first)
    {
        int closed = 0;
        for (int i = first; i < count(); ++i) {
            if (at(i).waitClosed(kWaitMs) && at(i).pending().isEmpty())
                ++closed;
        }
        return closed;
    }

private:
    QHostAddress m_address;
    std::vector<std::unique_ptr<RawHttpClient>> m_clients;
};

// The post p answers, under the server attributes given.
bool serve(ServiceTree& tree, const QString& attributes)
{
    tree.addPost(QStringLiteral("p"), kAnswer);
    tree.setServerAttributes(attributes);
    return tree.serve();
}

QString limits(int table, int share)
{
    return QStringLiteral("maxConnections=\"%1\" maxConnectionsPerAddress=\"%2\"").arg(table).arg(share);
}

bool answeredOk(const QByteArray& answer)
{
    return answer.startsWith("HTTP/1.1 200") && ServiceTree::bodyOf(answer) == "ok /x";
}

// A new client of 127.0.0.1, answered on a connection of its own.
bool newClientAnswered(ServiceTree& tree)
{
    RawHttpClient client(tree.httpPort());
    if (!client.isConnected())
        return false;
    client.send(kGet);
    return answeredOk(client.nextAnswer(kWaitMs));
}

} // namespace

// One address opens more connections than the whole table holds: it keeps
// its share, every further one is closed as it comes, and the host answers
// a client it had before and a new one meanwhile. The peer's connections
// go on as any other: an idle one is answered later, a half-sent head ends.
void tst_HttpPeers::onePeerKeepsToItsShare_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("rest");

    QTest::newRow("idle") << QByteArray() << kGet;
    QTest::newRow("half-sent") << kHalfGet << QByteArray("\r\n");
}

void tst_HttpPeers::onePeerKeepsToItsShare()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, rest);
    constexpr int kTable = 12;
    constexpr int kShare = 4;

    ServiceTree tree;
    QVERIFY2(serve(tree, limits(kTable, kShare)), qPrintable(tree.output()));
    RawHttpClient steady(tree.httpPort());
    steady.send(kGet);
    QVERIFY(answeredOk(steady.nextAnswer(kWaitMs)));

    Peer peer(QStringLiteral("127.0.0.2"));
    QVERIFY(peer.open(tree.httpPort(), kTable + 1, first));
    steady.send(kGet);
    QVERIFY2(answeredOk(steady.nextAnswer(kWaitMs)), "the client of before was not answered");
    QVERIFY2(newClientAnswered(tree), "a new client was not answered");

    QCOMPARE(peer.closedSilently(kShare), kTable + 1 - kShare);
    for (int i = 0; i < kShare; ++i)
        QVERIFY2(answeredOk(peer.ask(i, rest)), qPrintable(QStringLiteral("connection %1 of the share").arg(i)));
    const QString out = tree.output();
    QCOMPARE(out.count(spellStartOf(QStringLiteral("127.0.0.2"), kShare)), 1);
}

// A table full of keep-alive clients that wait for their next request: a
// new client takes the place of the one that has waited longest, then of
// the next, and the rest keep theirs.
void tst_HttpPeers::fullTableMakesRoomFromTheLongestIdle()
{
    constexpr int kTable = 8;
    constexpr int kShare = 4;

    ServiceTree tree;
    QVERIFY2(serve(tree, limits(kTable, kShare)), qPrintable(tree.output()));

    std::vector<std::unique_ptr<Peer>> peers;
    for (const char* address : {"127.0.0.2", "127.0.0.3"}) {
        peers.push_back(std::make_unique<Peer>(QLatin1String(address)));
        Peer& peer = *peers.back();
        for (int i = 0; i < kShare; ++i) {
            QVERIFY(peer.open(tree.httpPort(), 1));
            QVERIFY(answeredOk(peer.ask(i, kGet)));
        }
    }

    Peer newcomers(QStringLiteral("127.0.0.4"));
    for (int n = 0; n < 2; ++n) {
        QVERIFY(newcomers.open(tree.httpPort(), 1));
        QVERIFY2(answeredOk(newcomers.ask(n, kGet)), qPrintable(QStringLiteral("newcomer %1").arg(n)));
        QVERIFY2(peers.front()->at(n).waitClosed(kWaitMs), qPrintable(QStringLiteral("longest idle %1").arg(n)));
    }
    for (int i = 2; i < kShare; ++i)
        QVERIFY(answeredOk(peers.front()->ask(i, kGet)));
    for (int i = 0; i < kShare; ++i)
        QVERIFY(answeredOk(peers.back()->ask(i, kGet)));
    const QString out = tree.output();
    QVERIFY2(out.contains(QStringLiteral("достигнут предел соединений %1: новые занимают места дольше всех простаивающих")
                              .arg(kTable)),
             qPrintable(out));
}

// A peer that goes on opening connections beyond its share is told of once
// as it begins and once with the count when it has stopped for the log's
// series interval; opening more after that begins a spell of its own.
void tst_HttpPeers::refusalsAreLoggedOncePerSpell()
{
    constexpr int kShare = 2;
    constexpr int kBeyond = 20;

    ServiceTree tree;
    QVERIFY2(serve(tree, QStringLiteral("maxConnectionsPerAddress=\"%1\" logFilterSec=\"1\"").arg(kShare)),
             qPrintable(tree.output()));
    RawHttpClient steady(tree.httpPort());

    Peer peer(QStringLiteral("127.0.0.2"));
    QVERIFY(peer.open(tree.httpPort(), kShare + kBeyond));
    QCOMPARE(peer.closedSilently(kShare), kBeyond);
    steady.send(kGet);
    QVERIFY(answeredOk(steady.nextAnswer(kWaitMs)));
    const QString start = spellStartOf(QStringLiteral("127.0.0.2"), kShare);
    QVERIFY2(tree.waitFor(spellEndOf(QStringLiteral("127.0.0.2"), kBeyond)), qPrintable(tree.output()));
    QCOMPARE(tree.output().count(start), 1);

    QVERIFY(peer.open(tree.httpPort(), 1));
    QCOMPARE(peer.closedSilently(kShare + kBeyond), 1);
    steady.send(kGet);
    QVERIFY(answeredOk(steady.nextAnswer(kWaitMs)));
    QVERIFY2(tree.waitFor(spellEndOf(QStringLiteral("127.0.0.2"), 1)), qPrintable(tree.output()));
    QCOMPARE(tree.output().count(start), 2);
}

QTEST_GUILESS_MAIN(tst_HttpPeers)
#include "tst_httppeers.moc"
