/*
 * Checks when QtUnixServerSocket may listen on a path that is already in use, and what it leaves
 * behind. takesThePath() prepares a leftover in a temporary folder, calls setPath() and then
 * either connects a client or makes sure that nothing was touched. The other tests cover closing
 * and a folder that does not exist. After a failure, as after close(), the server must not listen
 * and its path must be empty.
 */
#include <QtTest>

#include <QLocalSocket>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "qtunixserversocket.h"

// The listening socket takes its path over from this user's leftovers only.
class tst_QtUnixServerSocket : public QObject
{
    Q_OBJECT
private slots:
    void takesThePath_data();
    void takesThePath();
    void closeRemovesTheFile();
    void missingFolderFails();
};

namespace {

enum Leftover { NoFile, OwnFile, OwnStaleSocket, ForeignFile };
constexpr uid_t kNobody = 65534;

// Binding creates the socket file and closing the descriptor does not remove it, so a file stays
// on which nobody listens, as after a crash.
bool makeStaleSocket(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most the size of the field and ends it with a zero, so a longer path would be cut
    // short.
    qstrncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof(address.sun_path));
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return ok;
}

bool makeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    // Comparing with the size also catches a partial write. The file is closed when it goes out of
    // scope, before the server looks at it.
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

bool connects(const QString& path)
{
    QLocalSocket client;
    client.connectToServer(path);
    return client.waitForConnected(5000);
}

} // namespace

// Lets the test table keep the enum in a QVariant. It has to stand outside any namespace and
// before the first use in addColumn().
Q_DECLARE_METATYPE(Leftover)

void tst_QtUnixServerSocket::takesThePath_data()
{
    QTest::addColumn<Leftover>("leftover");
    QTest::addColumn<int>("result");

    QTest::newRow("free path") << NoFile << int(QtUnixServerSocket::Listening);
    QTest::newRow("own file") << OwnFile << int(QtUnixServerSocket::Listening);
    QTest::newRow("own stale socket") << OwnStaleSocket << int(QtUnixServerSocket::Listening);
    QTest::newRow("another user's file") << ForeignFile << int(QtUnixServerSocket::ForeignFile);
}

void tst_QtUnixServerSocket::takesThePath()
{
    QFETCH(Leftover, leftover);
    QFETCH(int, result);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("root.kassa"));
    switch (leftover) {
    case NoFile:
        break;
    case OwnFile:
        QVERIFY(makeFile(path, "left"));
        break;
    case OwnStaleSocket:
        QVERIFY(makeStaleSocket(path));
        break;
    case ForeignFile:
        // Only root may give a file away, so without root this row is skipped rather than failed.
        if (::geteuid() != 0)
            QSKIP("giving a file to another user needs root");
        QVERIFY(makeFile(path, "theirs"));
        QVERIFY(::chown(QFile::encodeName(path).constData(), kNobody, kNobody) == 0);
        break;
    }

    QtUnixServerSocket server;
    QCOMPARE(int(server.setPath(path)), result);
    if (result == QtUnixServerSocket::Listening) {
        QCOMPARE(server.path(), path);
        QVERIFY(server.isListening());
        // A client has to get through, since a file at the path alone does not show that the new
        // socket took it over.
        QVERIFY(connects(path));
    } else {
        QVERIFY(server.path().isEmpty());
        QVERIFY(!server.isListening());
        // The other user's file must still be there with its content, not removed or emptied by
        // the attempt.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("theirs"));
    }
}

void tst_QtUnixServerSocket::closeRemovesTheFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s"));
    // The constructor with a path starts to listen at once, without a call of setPath().
    QtUnixServerSocket server(path);
    QVERIFY(server.isListening());
    QVERIFY(QFileInfo::exists(path));
    server.close();
    QVERIFY(!server.isListening());
    QVERIFY(server.path().isEmpty());
    // The file has to go with the socket, or it would be a leftover for the next start.
    QVERIFY(!QFileInfo::exists(path));
}

void tst_QtUnixServerSocket::missingFolderFails()
{
    QTemporaryDir dir;
    QtUnixServerSocket server;
    // The folder is not created on the way. The result is Failed, as ForeignFile is for a path
    // that another user's file occupies.
    QCOMPARE(int(server.setPath(dir.filePath(QStringLiteral("none/s")))), int(QtUnixServerSocket::Failed));
    QVERIFY(!server.isListening());
    QVERIFY(server.path().isEmpty());
}

QTEST_GUILESS_MAIN(tst_QtUnixServerSocket)
#include "tst_qtunixserversocket.moc"
