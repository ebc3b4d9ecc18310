/*
 * Runs the access decision without real sockets: ownerOf() builds a one-row table in the layout of
 * Linux's /proc/net/tcp, VornPeerOwner::find() reads it, and the owner goes to a policy set up for
 * host uid 1000. The rows show the precedence: a local peer is judged by its socket's owner and
 * the list cannot help it, while a peer off the machine is judged by the list. The other tests
 * cover the parsing of the list and the Russian log texts.
 */
#include <QtTest>

#include "vorndebugpeerpolicy.h"

Q_DECLARE_METATYPE(VornDebugPeerPolicy::Verdict)
Q_DECLARE_METATYPE(VornPeerOwner::State)

// Who may drive the debugger: a peer whose socket the machine's table
// shows, by its owner; one it does not, by being off this machine and on
// the allow list; and the texts the listener logs.
class tst_VornDebugPeerPolicy : public QObject
{
    Q_OBJECT
private slots:
    void decide_data();
    void decide();
    void rejectedEntries();
    void startWarning_data();
    void startWarning();
    void refusalNamesThePeer();
};

namespace {

// Must differ from 0 and 65534, which the rows use for other users.
constexpr uint kHost = 1000;

// An owner as the socket table gives it: a table of one row, or none.
VornPeerOwner ownerOf(VornPeerOwner::State state, uint uid)
{
    // Ports 0x1234 and 0x1F90 and the address, 0100007F in the table's byte order, have to match
    // the row below.
    const VornPeerOwner::Endpoint peer{QHostAddress(QStringLiteral("127.0.0.1")), 0x1234};
    const VornPeerOwner::Endpoint local{QHostAddress(QStringLiteral("127.0.0.1")), 0x1F90};
    if (state == VornPeerOwner::State::NotFound)
        return VornPeerOwner::find(QByteArray(), peer, local);
    // The row is the peer's own socket, so the peer stands first and the listener second. An inode
    // of 0 makes the socket unowned; the uid column is filled in either way.
    const QByteArray row = QByteArrayLiteral("   1: 0100007F:1234 0100007F:1F90 01 00000000:00000000 00:00000000 00000000 ")
        + QByteArray::number(uid) + " 0 " + (state == VornPeerOwner::State::Owned ? "5678" : "0") + " 1\n";
    return VornPeerOwner::find(row, peer, local);
}

} // namespace

void tst_VornDebugPeerPolicy::decide_data()
{
    using S = VornPeerOwner::State;
    using V = VornDebugPeerPolicy::Verdict;
    QTest::addColumn<QString>("allow");
    QTest::addColumn<QString>("peer");
    QTest::addColumn<bool>("local");
    QTest::addColumn<VornPeerOwner::State>("state");
    QTest::addColumn<uint>("uid");
    QTest::addColumn<VornDebugPeerPolicy::Verdict>("verdict");
    QTest::newRow("host's user") << "" << "127.0.0.1" << true << S::Owned << kHost << V::Accepted;
    QTest::newRow("another user") << "" << "127.0.0.1" << true << S::Owned << 65534u << V::OtherUser;
    // Root gets no exception: the uid has to equal the host's.
    QTest::newRow("root when the host is not") << "" << "::1" << true << S::Owned << 0u << V::OtherUser;
    // The address is listed, yet the foreign owner decides.
    QTest::newRow("another user on an allowed address") << "127.0.0.1" << "127.0.0.1" << true << S::Owned << 65534u
                                                        << V::OtherUser;
    // The row's uid reads 0 here, but without an inode it must not count as root.
    QTest::newRow("socket closed or in TIME_WAIT") << "" << "127.0.0.1" << true << S::Unowned << 0u << V::OwnerUnknown;
    // A local peer missing from the table is refused even though the list covers its address.
    QTest::newRow("local, gone from the table") << "192.0.2.0/24" << "192.0.2.7" << true << S::NotFound << 0u
                                                << V::OwnerUnknown;
    // An empty list admits no other machine.
    QTest::newRow("off the machine, no list") << "" << "192.0.2.7" << false << S::NotFound << 0u << V::NotAllowed;
    QTest::newRow("off the machine, listed") << "192.0.2.7" << "192.0.2.7" << false << S::NotFound << 0u << V::Accepted;
    // A /28 spans 16 addresses, here .0 to .15, so .9 is inside and .17 in the next row is not.
    QTest::newRow("listed subnet") << "198.51.100.0/24, 192.0.2.0/28" << "192.0.2.9" << false << S::NotFound << 0u
                                   << V::Accepted;
    QTest::newRow("outside the subnet") << "192.0.2.0/28" << "192.0.2.17" << false << S::NotFound << 0u << V::NotAllowed;
    // An IPv4-mapped IPv6 address is compared as the IPv4 address it holds.
    QTest::newRow("mapped form of a listed address") << "192.0.2.7" << "::ffff:192.0.2.7" << false << S::NotFound << 0u
                                                     << V::Accepted;
    QTest::newRow("IPv6 listed") << "2001:db8::/32;192.0.2.7" << "2001:db8::5" << false << S::NotFound << 0u
                                 << V::Accepted;
    QTest::newRow("a bare address is no subnet") << "192.0.2.7" << "192.0.2.8" << false << S::NotFound << 0u
                                                 << V::NotAllowed;
}

void tst_VornDebugPeerPolicy::decide()
{
    QFETCH(QString, allow);
    QFETCH(QString, peer);
    QFETCH(bool, local);
    QFETCH(VornPeerOwner::State, state);
    QFETCH(uint, uid);
    const VornPeerOwner owner = ownerOf(state, uid);
    // Checks the helper first, so a bad table row cannot pass for a policy result.
    QCOMPARE(owner.state(), state);
    const VornDebugPeerPolicy::Decision decision =
        VornDebugPeerPolicy(allow, kHost).decide(QHostAddress(peer), local, owner);
    QTEST(decision.verdict, "verdict");
}

void tst_VornDebugPeerPolicy::rejectedEntries()
{
    QStringList rejected;
    // Spaces, commas and semicolons separate entries, and the empty ones between them are not
    // reported; /99 is beyond IPv4's 32 bits.
    const VornDebugPeerPolicy policy(QStringLiteral(" 192.0.2.7,,nonsense ; 192.0.2.0/99 2001:db8::1"), kHost, &rejected);
    QCOMPARE(rejected, (QStringList{QStringLiteral("nonsense"), QStringLiteral("192.0.2.0/99")}));
    // Bad entries do not stop the parsing: the last one still admits its address.
    QVERIFY(policy.decide(QHostAddress(QStringLiteral("2001:db8::1")), false, ownerOf(VornPeerOwner::State::NotFound, 0))
                .accepted());
}

void tst_VornDebugPeerPolicy::startWarning_data()
{
    QTest::addColumn<QString>("allow");
    QTest::addColumn<QString>("listen");
    QTest::addColumn<QString>("warning");
    // Loopback gives no warning, as no other machine can connect to it.
    QTest::newRow("loopback") << "" << "127.0.0.1" << "";
    QTest::newRow("IPv6 loopback") << "" << "::1" << "";
    QTest::newRow("all addresses, no list")
        << "" << "0.0.0.0"
        << "отладчик слушает адрес 0.0.0.0: список debugAllow пуст, соединения с других машин будут отклонены";
    // The entries come separated by a space but are printed with a comma.
    QTest::newRow("an address, a list")
        << "192.0.2.7 198.51.100.0/24" << "192.0.2.2"
        << "отладчик слушает адрес 192.0.2.2: соединения с других машин принимаются только с адресов 192.0.2.7, "
           "198.51.100.0/24";
}

void tst_VornDebugPeerPolicy::startWarning()
{
    QFETCH(QString, allow);
    QFETCH(QString, listen);
    QTEST(VornDebugPeerPolicy(allow, kHost).startWarning(QHostAddress(listen)), "warning");
}

void tst_VornDebugPeerPolicy::refusalNamesThePeer()
{
    VornDebugPeerPolicy::Decision decision;
    decision.verdict = VornDebugPeerPolicy::Verdict::OtherUser;
    decision.uid = 65534;
    // The mapped address is shown in its plain IPv4 form.
    QCOMPARE(VornDebugPeerPolicy::refusalText(decision, QHostAddress(QStringLiteral("::ffff:127.0.0.1"))),
             QStringLiteral("отказ в соединении с отладчиком: 127.0.0.1 (процесс пользователя 65534)"));
}

QTEST_GUILESS_MAIN(tst_VornDebugPeerPolicy)
#include "tst_vorndebugpeerpolicy.moc"
