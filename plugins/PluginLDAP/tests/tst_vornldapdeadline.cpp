#include <QtTest>

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

#include "vornldapdeadline.h"

// The guard of one library call: the socket of a call that outlives its
// limit is shut down (the call blocked in it returns), and one that ends
// in time is left as it is.
class tst_VornLdapDeadline : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void blockedReadEndsAtTheDeadline();
    void callInTimeLeavesTheSocket();
    void noLimitWatchesNothing();
    void newSocketOfTheSameCall();

private:
    // Whether a read of the socket reports its end at once (true) or
    // would wait.
    static bool readsEnd(int socket);

    int m_pair[2] = {-1, -1};
};

void tst_VornLdapDeadline::init()
{
    QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, m_pair), 0);
}

void tst_VornLdapDeadline::cleanup()
{
    for (int& end : m_pair) {
        if (end >= 0)
            ::close(end);
        end = -1;
    }
}

bool tst_VornLdapDeadline::readsEnd(int socket)
{
    char byte = 0;
    return ::recv(socket, &byte, 1, MSG_DONTWAIT) == 0;
}

void tst_VornLdapDeadline::blockedReadEndsAtTheDeadline()
{
    VornLdapDeadline deadline(50);
    deadline.watch(m_pair[0]);
    // The peer never writes: only the deadline ends this read.
    char byte = 0;
    QCOMPARE(::recv(m_pair[0], &byte, 1, 0), ssize_t(0));
    QVERIFY(deadline.expired());
}

void tst_VornLdapDeadline::callInTimeLeavesTheSocket()
{
    {
        VornLdapDeadline deadline(60000);
        deadline.watch(m_pair[0]);
        QVERIFY(!deadline.expired());
    }
    QVERIFY(!readsEnd(m_pair[0]));
    QCOMPARE(::send(m_pair[1], "x", 1, 0), ssize_t(1));
    char byte = 0;
    QCOMPARE(::recv(m_pair[0], &byte, 1, 0), ssize_t(1));
}

void tst_VornLdapDeadline::noLimitWatchesNothing()
{
    VornLdapDeadline deadline(0);
    deadline.watch(m_pair[0]);
    QVERIFY(!deadline.expired());
    QVERIFY(!readsEnd(m_pair[0]));
}

void tst_VornLdapDeadline::newSocketOfTheSameCall()
{
    int second[2] = {-1, -1};
    QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, second), 0);
    {
        VornLdapDeadline deadline(50);
        deadline.watch(m_pair[0]);
        deadline.watch(second[0]);
        char byte = 0;
        QCOMPARE(::recv(second[0], &byte, 1, 0), ssize_t(0));
    }
    // The socket given up before is not the one shut.
    QVERIFY(!readsEnd(m_pair[0]));
    ::close(second[0]);
    ::close(second[1]);
}

QTEST_APPLESS_MAIN(tst_VornLdapDeadline)

#include "tst_vornldapdeadline.moc"
