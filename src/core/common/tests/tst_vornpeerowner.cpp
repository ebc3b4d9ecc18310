/*
 * Checks how the user behind the far end of a loopback connection is found, first from table text
 * made here and then from live sockets. The helpers build rows in the kernel's column layout, and
 * find() looks up one fixed pair of ends, ports 0xD431 and 8080, in each made table.
 * acceptedPeer() connects a client to a server within this process, so the owner it expects is the
 * user running the test.
 */
#include <QtTest>

#include <QTcpServer>
#include <QTcpSocket>

#include <cstring>

#include "vornpeerowner.h"

// Qt Test passes column values through QVariant, which needs the enum known as a metatype for
// addColumn and QTEST.
Q_DECLARE_METATYPE(VornPeerOwner::State)

// Whose the far end of a loopback connection is: rows of the kernel's
// socket tables as this machine prints them, and real connections of both
// families looked up in the tables as they stand.
class tst_VornPeerOwner : public QObject
{
    Q_OBJECT
private slots:
    void find_data();
    void find();
    void acceptedPeer_data();
    void acceptedPeer();
};

namespace {

// Upper bound for a blocking socket wait, in milliseconds; the wait ends sooner once the event has
// come.
constexpr int kWaitMs = 10000;

const char kHeading[] = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";

// A row with the ends, uid and inode given; the other columns as the
// kernel prints them.
QByteArray row(const QByteArray& local, const QByteArray& remote, const char* state, uint uid, quint64 inode)
{
    // The uid is padded to five places, so columns are parted by a varying number of spaces and
    // cannot be found by splitting at single ones.
    return QByteArrayLiteral("   7: ") + local + ' ' + remote + ' ' + state
        + " 00000000:00000000 00:00000000 00000000 " + QByteArray::number(uid).rightJustified(5, ' ') + "        0 "
        + QByteArray::number(inode) + " 1 0000000000000000 20 4 30 10 -1\n";
}

// The words of an address as the kernel prints them: each 32-bit word as
// the number its bytes make in this machine's order.
QByteArray hexOf(const QHostAddress& address)
{
    QByteArray bytes;
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        // toIPv4Address() gives a number in host order; it is turned to network order first so
        // that both families go through the same word loop as plain address bytes.
        const quint32 value = qToBigEndian(address.toIPv4Address());
        bytes = QByteArray(reinterpret_cast<const char*>(&value), 4);
    } else {
        const Q_IPV6ADDR value = address.toIPv6Address();
        bytes = QByteArray(reinterpret_cast<const char*>(value.c), 16);
    }
    QByteArray text;
    for (int word = 0; word < bytes.size(); word += 4) {
        quint32 number = 0;
        std::memcpy(&number, bytes.constData() + word, 4);
        text += QByteArray::number(number, 16).toUpper().rightJustified(8, '0');
    }
    return text;
}

QByteArray endpoint(const char* address, quint16 port)
{
    // Unlike the address, the port is printed as its plain value on any machine: 8080 gives 1F90.
    return hexOf(QHostAddress(QString::fromLatin1(address))) + ':'
        + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
}

} // namespace

void tst_VornPeerOwner::find_data()
{
    using S = VornPeerOwner::State;
    const QByteArray peer4 = endpoint("127.0.0.1", 0xD431);
    const QByteArray host4 = endpoint("127.0.0.1", 8080);
    const QByteArray peer6 = endpoint("::1", 0xD431);
    const QByteArray host6 = endpoint("::1", 8080);
    const QByteArray mappedPeer = endpoint("::ffff:127.0.0.1", 0xD431);
    const QByteArray mappedHost = endpoint("::ffff:127.0.0.1", 8080);
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<QString>("peer");
    QTest::addColumn<QString>("local");
    QTest::addColumn<VornPeerOwner::State>("state");
    QTest::addColumn<uint>("uid");
    // The host's own accepted socket has the same two ends the other way
    // round, and is not taken for the peer's.
    const QByteArray pair4 = row(host4, peer4, "01", 0, 41)
        + row(peer4, host4, "01", 65534, 42);
    QTest::newRow("IPv4 peer") << QByteArray(kHeading) + pair4 << "127.0.0.1" << "127.0.0.1" << S::Owned << 65534u;
    QTest::newRow("the host's own row is no peer") << QByteArray(kHeading) + row(host4, peer4, "01", 0, 41) << "127.0.0.1"
                                                   << "127.0.0.1" << S::NotFound << 0u;
    QTest::newRow("IPv6 peer") << QByteArray(kHeading) + row(peer6, host6, "01", 1000, 7) << "::1" << "::1" << S::Owned
                               << 1000u;
    // A listener on both families reports IPv4 ends in mapped form, while the client's own IPv4
    // socket is listed with plain ends; the two forms have to compare equal.
    QTest::newRow("IPv4 peer of a listener on both families")
        << QByteArray(kHeading) + row(peer4, host4, "01", 1000, 7) << "::ffff:127.0.0.1" << "::ffff:127.0.0.1" << S::Owned
        << 1000u;
    // The reverse case, mapped in the table and plain in the question. It also has no heading
    // line, so the first line cannot simply be dropped.
    QTest::newRow("mapped row, plain ends") << row(mappedPeer, mappedHost, "01", 3, 9) << "127.0.0.1" << "127.0.0.1"
                                            << S::Owned << 3u;
    // State 06 is TIME_WAIT. Its uid 0 must not be read as root's, hence a state of its own beside
    // NotFound.
    QTest::newRow("TIME_WAIT shows uid 0 and no inode") << row(peer4, host4, "06", 0, 0) << "127.0.0.1" << "127.0.0.1"
                                                        << S::Unowned << 0u;
    // The peer's end matches here and the far end does not; both have to match.
    QTest::newRow("another port") << row(peer4, endpoint("127.0.0.1", 8081), "01", 3, 9) << "127.0.0.1" << "127.0.0.1"
                                  << S::NotFound << 0u;
    QTest::newRow("another address") << row(endpoint("127.0.0.2", 0xD431), host4, "01", 3, 9) << "127.0.0.1"
                                     << "127.0.0.1" << S::NotFound << 0u;
    // Both the hex digits' case and the final newline, which chopped(1) removes, must make no
    // difference.
    QTest::newRow("lower-case digits, no line end")
        << row(peer4, host4, "01", 3, 9).toLower().chopped(1) << "127.0.0.1" << "127.0.0.1" << S::Owned << 3u;
    // 60 characters reach into the timer column: both ends and the state are there and would
    // match, but the uid is not.
    QTest::newRow("cut short") << row(peer4, host4, "01", 3, 9).left(60) << "127.0.0.1" << "127.0.0.1" << S::NotFound << 0u;
    // The address and the whole far end match and the port is not hexadecimal; the blank lines
    // after it must be passed over as well.
    QTest::newRow("garbage columns") << QByteArray("   1: 0100007F:XYZW 0100007F:1F90 01 a b c 3 0 9\n" "\n\n  \n")
                                     << "127.0.0.1" << "127.0.0.1" << S::NotFound << 0u;
    // The number overflows even 64 bits, so the row gives no uid and counts as not found rather
    // than as some cut-off user id.
    QTest::newRow("uid too long") << row(peer4, host4, "01", 3, 9).replace(" 3 ", " 99999999999999999999999 ") << "127.0.0.1"
                                  << "127.0.0.1" << S::NotFound << 0u;
}

void tst_VornPeerOwner::find()
{
    QFETCH(QByteArray, table);
    QFETCH(QString, peer);
    QFETCH(QString, local);
    // The peer goes first and the host's end second, the order in which the peer's own row lists
    // them as local and remote.
    const VornPeerOwner owner =
        VornPeerOwner::find(table, {QHostAddress(peer), 0xD431}, {QHostAddress(local), 8080});
    QTEST(owner.state(), "state");
    QTEST(owner.uid(), "uid");
}

void tst_VornPeerOwner::acceptedPeer_data()
{
    QTest::addColumn<int>("listen");
    QTest::addColumn<QString>("connectTo");
    QTest::newRow("IPv4") << int(QHostAddress::LocalHost) << "127.0.0.1";
    QTest::newRow("IPv6") << int(QHostAddress::LocalHostIPv6) << "::1";
    // Any takes IPv4 clients on an IPv6 socket, which brings the mapped addresses of the made
    // tables into a live lookup.
    QTest::newRow("IPv4 client, both families") << int(QHostAddress::Any) << "127.0.0.1";
}

void tst_VornPeerOwner::acceptedPeer()
{
    QFETCH(int, listen);
    QFETCH(QString, connectTo);
    QTcpServer server;
    // A machine without IPv6 loopback skips this row instead of failing it.
    if (!server.listen(QHostAddress::SpecialAddress(listen)))
        QSKIP("this family cannot be listened on here");
    QTcpSocket client;
    client.connectToHost(connectTo, server.serverPort());
    // The kernel completes the connection from the listen queue, so the client can be waited for
    // before the server accepts, and no event loop is needed.
    QVERIFY(client.waitForConnected(kWaitMs));
    QVERIFY(server.waitForNewConnection(kWaitMs));
    QTcpSocket* accepted = server.nextPendingConnection();
    VornPeerOwner::Endpoint peer;
    const VornPeerOwner owner = VornPeerOwner::ofAccepted(accepted->socketDescriptor(), &peer);
    QCOMPARE(owner.state(), VornPeerOwner::State::Owned);
    QCOMPARE(owner.uid(), VornPeerOwner::hostUser());
    // The peer's end as seen from the accepted socket must carry the port the client got on its
    // own side.
    QCOMPARE(peer.port, client.localPort());

    // Once the client is gone, the table no longer says whose it was.
    client.abort();
    // Polled, because the tables may change a little after the abort. Whether the row is gone or
    // lingers without an owner does not matter here.
    QTRY_VERIFY(VornPeerOwner::ofAccepted(accepted->socketDescriptor()).state() != VornPeerOwner::State::Owned);
}

QTEST_GUILESS_MAIN(tst_VornPeerOwner)
#include "tst_vornpeerowner.moc"
