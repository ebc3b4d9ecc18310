/*
 * Checks VornPeerCredentials against real descriptors. init() opens a socket pair before each test
 * function and data row and cleanup() closes it, so both ends belong to the test process and the
 * expected answers come from getpid() and getuid().
 */
#include <QtTest>

#include <sys/socket.h>
#include <unistd.h>

#include "vornpeercredentials.h"

// The peer of one end of a socket pair is this very process under its user.
class tst_VornPeerCredentials : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void peerOfASocketPair();
    void isThatProcessUnderThatUser_data();
    void isThatProcessUnderThatUser();
    void noSocketNoPeer_data();
    void noSocketNoPeer();

private:
    int m_fds[2] = {-1, -1};
};

void tst_VornPeerCredentials::init()
{
    QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM, 0, m_fds), 0);
}

void tst_VornPeerCredentials::cleanup()
{
    ::close(m_fds[0]);
    ::close(m_fds[1]);
}

void tst_VornPeerCredentials::peerOfASocketPair()
{
    // Asks through the second end, while the is() test uses the first; the answer is the same
    // process for both.
    const VornPeerCredentials peer = VornPeerCredentials::of(m_fds[1]);
    QVERIFY(peer.known());
    QCOMPARE(peer.pid(), qint64(::getpid()));
    QCOMPARE(peer.uid(), uint(::getuid()));
}

void tst_VornPeerCredentials::isThatProcessUnderThatUser_data()
{
    QTest::addColumn<qint64>("pid");
    QTest::addColumn<uint>("uid");
    QTest::addColumn<bool>("is");
    // The variables and casts give the exact column types, because a test data row accepts no
    // other integer type.
    const qint64 self = ::getpid();
    const uint user = ::getuid();
    QTest::newRow("this process, this user") << self << user << true;
    // One half matches in this row and in the two below, pid or uid, so is() has to compare both.
    QTest::newRow("the parent process") << qint64(::getppid()) << user << false;
    QTest::newRow("no process") << qint64(0) << user << false;
    QTest::newRow("another user") << self << user + 1 << false;
}

void tst_VornPeerCredentials::isThatProcessUnderThatUser()
{
    QFETCH(qint64, pid);
    QFETCH(uint, uid);
    QFETCH(bool, is);
    QCOMPARE(VornPeerCredentials::of(m_fds[0]).is(pid, uid), is);
}

void tst_VornPeerCredentials::noSocketNoPeer_data()
{
    QTest::addColumn<int>("descriptor");
    QTest::newRow("closed descriptor") << -1;
    // Holds only if the test is not started with a socket as its standard input.
    QTest::newRow("standard input, no socket") << int(STDIN_FILENO);
}

void tst_VornPeerCredentials::noSocketNoPeer()
{
    QFETCH(int, descriptor);
    const VornPeerCredentials peer = VornPeerCredentials::of(descriptor);
    QVERIFY(!peer.known());
    // Asked with this process's own values, so a failed lookup cannot pass for a match.
    QVERIFY(!peer.is(::getpid(), ::getuid()));
}

QTEST_GUILESS_MAIN(tst_VornPeerCredentials)
#include "tst_vornpeercredentials.moc"
