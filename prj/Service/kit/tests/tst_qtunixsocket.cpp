/*
 * Checks that a client socket connects only when both the socket file and the process listening on
 * it belong to the expected user, and that bytes then pass both ways. Each data row names a setup,
 * which the test builds in a temporary directory before it tries the connection and compares the
 * outcome. The listener is made with plain system calls, so that the owner of the file and the
 * credentials of the listener can be set apart from each other.
 */
#include <QtTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "qtunixsocket.h"

// A client connects only to a socket of the user it expects.
class tst_QtUnixSocket : public QObject
{
    Q_OBJECT
private slots:
    void connectsToItsOwner_data();
    void connectsToItsOwner();
    void talksToTheListener();
};

namespace {

enum Setup { Listener, NoFile, PlainFile, SocketOfAnotherUser, ListenerOfAnotherUser };
constexpr uid_t kNobody = 65534;

// A listening socket made by hand; with asNobody its listener's credentials
// are another user's while the file stays root's.
class Listening
{
public:
    Listening(const QString& path, bool asNobody)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // qstrncpy() cuts a path that does not fit into sun_path and still ends it with a null
        // byte.
        qstrncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof(address.sun_path));
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
            return;
        // The switch has to fall between bind() and listen(): bind() creates the file as root,
        // while Linux records the credentials a client sees for its peer at listen().
        if (asNobody && ::seteuid(kNobody) != 0)
            return;
        m_ok = ::listen(m_fd, 5) == 0;
        // seteuid(0) stands first in the condition, so root comes back even when listen() has
        // failed.
        if (asNobody)
            m_ok = ::seteuid(0) == 0 && m_ok;
    }
    ~Listening() { ::close(m_fd); }
    bool ok() const { return m_ok; }
    int fd() const { return m_fd; }

private:
    int m_fd = -1;
    bool m_ok = false;
};

} // namespace

Q_DECLARE_METATYPE(Setup)

void tst_QtUnixSocket::connectsToItsOwner_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<bool>("connected");

    QTest::newRow("own listener") << Listener << true;
    QTest::newRow("no file") << NoFile << false;
    QTest::newRow("not a socket") << PlainFile << false;
    QTest::newRow("socket file of another user") << SocketOfAnotherUser << false;
    QTest::newRow("listener of another user") << ListenerOfAnotherUser << false;
}

void tst_QtUnixSocket::connectsToItsOwner()
{
    QFETCH(Setup, setup);
    QFETCH(bool, connected);

    if ((setup == SocketOfAnotherUser || setup == ListenerOfAnotherUser) && ::geteuid() != 0)
        QSKIP("acting as another user needs root");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sock"));
    QScopedPointer<Listening> listening;
    if (setup == Listener || setup == SocketOfAnotherUser || setup == ListenerOfAnotherUser) {
        listening.reset(new Listening(path, setup == ListenerOfAnotherUser));
        QVERIFY(listening->ok());
    }
    // Changing the file after listen() leaves the listener's credentials alone, so this row fails
    // on the file's owner only.
    if (setup == SocketOfAnotherUser)
        QVERIFY(::chown(QFile::encodeName(path).constData(), kNobody, kNobody) == 0);
    if (setup == PlainFile) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    QtUnixSocket socket;
    // The expected user is the test's own in every row; the setup alone decides the outcome.
    QCOMPARE(socket.connectTo(path, ::geteuid()), connected);
    QCOMPARE(socket.state() == QAbstractSocket::ConnectedState, connected);
}

void tst_QtUnixSocket::talksToTheListener()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sock"));
    Listening listening(path, false);
    QVERIFY(listening.ok());
    QtUnixSocket socket;
    QVERIFY(socket.connectTo(path, ::geteuid()));
    // The connection already waits in the listener's queue, so accept() has one to return.
    const int peer = ::accept(listening.fd(), nullptr, nullptr);
    QVERIFY(peer >= 0);
    socket.write("alive\r\n");
    QVERIFY(socket.waitForBytesWritten(5000));
    // The 7 bytes of the message leave zeros behind them in the 16, which end the string for the
    // QByteArray below.
    char buffer[16] = {};
    QCOMPARE(::read(peer, buffer, sizeof(buffer)), ssize_t(7));
    QCOMPARE(QByteArray(buffer), QByteArray("alive\r\n"));
    QCOMPARE(::write(peer, "true", 4), ssize_t(4));
    QVERIFY(socket.waitForReadyRead(5000));
    QCOMPARE(socket.readAll(), QByteArray("true"));
    ::close(peer);
}

QTEST_GUILESS_MAIN(tst_QtUnixSocket)
#include "tst_qtunixsocket.moc"
