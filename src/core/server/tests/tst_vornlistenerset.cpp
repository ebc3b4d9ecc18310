/*
 * Checks the records of used TCP and UDP ports, the choice of the HTTP port and the reopening of
 * its listener. Each test builds its own VornListenerSet with m_owner and a callback that receives
 * listener objects. Real sockets are bound in chosenPortIsChosenAgainWhenTaken(); the other tests
 * compare stored values.
 */
#include <QtTest>

#include <QTemporaryDir>

#include <algorithm>

#include <QtNetwork/QTcpServer>

#include "vornlistenerset.h"
#include "vornlog.h"

class tst_VornListenerSet : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void portListsHoldEachPortOnce();
    void tcpAndUdpListsAreApart();
    void settleHttpPort_data();
    void settleHttpPort();
    void chosenPortIsChosenAgainWhenTaken();
    void pendingConnectionsBounded_data();
    void pendingConnectionsBounded();

private:
    // Deleted with its contents when the test object goes, after the last test has logged.
    QTemporaryDir m_logs;
    QObject m_owner;
};

// The log goes to a folder of the test's own.
void tst_VornListenerSet::initTestCase()
{
    QVERIFY(m_logs.isValid());
    setLogDir(m_logs.path() + QLatin1Char('/'));
}

void tst_VornListenerSet::portListsHoldEachPortOnce()
{
    VornListenerSet set(&m_owner, [](QObject*) {});
    // 9000 is added twice and out of order; the list must come back ascending, with 9000 once.
    for (quint16 port : {9000, 80, 9000, 443})
        set.addTcpPort(port);
    QCOMPARE(set.tcpPorts(), (QList<quint16>{80, 443, 9000}));
    QVERIFY(set.isTcpPortUsed(443));
    set.removeTcpPort(443);
    // Removing a port that is not listed changes nothing.
    set.removeTcpPort(1234);
    QCOMPARE(set.tcpPorts(), (QList<quint16>{80, 9000}));
    QVERIFY(!set.isTcpPortUsed(443));
}

void tst_VornListenerSet::tcpAndUdpListsAreApart()
{
    VornListenerSet set(&m_owner, [](QObject*) {});
    set.addUdpPort(5353);
    set.addUdpPort(123);
    set.addUdpPort(5353);
    QCOMPARE(set.udpPorts(), (QList<quint16>{123, 5353}));
    QVERIFY(set.isUdpPortUsed(123));
    // The same number may be in use for UDP and still be free for TCP.
    QVERIFY(!set.isTcpPortUsed(123));
    set.removeUdpPort(123);
    QCOMPARE(set.udpPorts(), QList<quint16>{5353});
    QVERIFY(set.tcpPorts().isEmpty());
}

void tst_VornListenerSet::settleHttpPort_data()
{
    // An asked port of 0 means none was asked, so the configured text decides. A result of 0
    // leaves the choice to the listener; asked 65535 gives 0 even though "8081" is configured.
    QTest::addColumn<quint16>("asked");
    QTest::addColumn<QString>("configured");
    QTest::addColumn<quint16>("port");
    QTest::newRow("configured") << quint16(0) << "8081" << quint16(8081);
    QTest::newRow("asked wins") << quint16(9090) << "8081" << quint16(9090);
    QTest::newRow("0 lets the listener choose") << quint16(0) << "0" << quint16(0);
    QTest::newRow("1 too") << quint16(0) << "1" << quint16(0);
    QTest::newRow("65535 too") << quint16(65535) << "8081" << quint16(0);
    QTest::newRow("not a number") << quint16(0) << "http" << quint16(0);
}

void tst_VornListenerSet::settleHttpPort()
{
    QFETCH(quint16, asked);
    QFETCH(QString, configured);
    VornListenerSet set(&m_owner, [](QObject*) {});
    // The asked port has to be stored first, because settleHttpPort() weighs it against the
    // configured text.
    set.askPorts(asked, 0);
    set.settleHttpPort(configured);
    QTEST(set.httpPort(), "port");
}

// A restart binds the port chosen the first time again; when someone took
// it meanwhile, the listener chooses anew instead of failing the start.
void tst_VornListenerSet::chosenPortIsChosenAgainWhenTaken()
{
    QList<QObject*> watched;
    VornListenerSet set(&m_owner, [&watched](QObject* listener) { watched << listener; });
    set.settleHttpPort(QStringLiteral("0"));
    QVERIFY(set.openHttpListener());
    // Until the listener is open the port is 0; afterwards it is the number really bound.
    const quint16 first = set.httpPort();
    QVERIFY(first != 0);
    QVERIFY(set.isListening());
    QCOMPARE(set.tcpPorts(), QList<quint16>{first});
    QCOMPARE(watched.size(), 1);

    // Closing takes the port off the TCP list, but the set still remembers the number and tries it
    // first on the next opening.
    set.close();
    QVERIFY(!set.isListening());
    QVERIFY(set.tcpPorts().isEmpty());
    // Stays in scope to the end of the test, so the first port remains taken while the set
    // reopens.
    QTcpServer thief;
    QVERIFY(thief.listen(QHostAddress::Any, first));
    QVERIFY(set.openHttpListener());
    QVERIFY(set.httpPort() != first);
    QVERIFY(set.isListening());
    QCOMPARE(set.tcpPorts(), QList<quint16>{set.httpPort()});
    // The same automatic listener, bound to another port.
    QVERIFY(std::all_of(watched.cbegin(), watched.cend(),
                        [&watched](QObject* listener) { return listener == watched.first(); }));
    set.close();
}

void tst_VornListenerSet::pendingConnectionsBounded_data()
{
    // Values are clamped to 5 to 50: 1 reads back as 5, 100 as 50, and 30 is kept.
    QTest::addColumn<int>("written");
    QTest::addColumn<int>("read");
    QTest::newRow("below") << 1 << 5;
    QTest::newRow("inside") << 30 << 30;
    QTest::newRow("above") << 100 << 50;
}

void tst_VornListenerSet::pendingConnectionsBounded()
{
    QFETCH(int, written);
    VornListenerSet set(&m_owner, [](QObject*) {});
    set.setMaxPendingConnections(written);
    QTEST(set.maxPendingConnections(), "read");
}

QTEST_GUILESS_MAIN(tst_VornListenerSet)
#include "tst_vornlistenerset.moc"
