/*
 * Checks that the folder of the command channel's socket is closed to other users and that a
 * peer's user can be told from its socket. The folder tests call socketPath() with its third
 * argument true, which makes or tightens the folder, and then look at the mode on disk. init()
 * gives them a temporary TMPDIR and removes the folder, so none depends on another's leftovers.
 */
#include <QtTest>

#include <QTemporaryDir>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vornchannelaccess.h"
#include "vornpeercredentials.h"

// Where the command channel's socket lives and the check of its peers.
class tst_VornChannelAccess : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void folderOnlyTheUserEnters();
    void looseFolderTightened();
    void foreignFolderRefused();
    void peerOfASocketPair();

private:
    static mode_t modeOf(const QString& path);
    QTemporaryDir m_temp;
};

mode_t tst_VornChannelAccess::modeOf(const QString& path)
{
    // lstat reports on a link itself, not on its target. A failed call gives 0, which cannot pass
    // for the expected 0700.
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 0777 : 0;
}

void tst_VornChannelAccess::init()
{
    qputenv("TMPDIR", m_temp.path().toLocal8Bit());
    QDir(VornChannelAccess::folder()).removeRecursively();
}

void tst_VornChannelAccess::folderOnlyTheUserEnters()
{
    QString problem;
    const QString path = VornChannelAccess::socketPath(QStringLiteral("anna"), 8080, true, &problem);
    QCOMPARE(path, VornChannelAccess::folder() + QStringLiteral("/Vorn:anna:8080"));
    QVERIFY(problem.isEmpty());
    QCOMPARE(modeOf(VornChannelAccess::folder()), mode_t(0700));
    // Without the third argument the same path comes back, so both sides of the channel can work
    // it out.
    QCOMPARE(VornChannelAccess::socketPath(QStringLiteral("anna"), 8080, false), path);
}

void tst_VornChannelAccess::looseFolderTightened()
{
    QVERIFY(QDir().mkpath(VornChannelAccess::folder()));
    ::chmod(QFile::encodeName(VornChannelAccess::folder()).constData(), 0777);
    QVERIFY(!VornChannelAccess::socketPath(QStringLiteral("u"), 1, true).isEmpty());
    QCOMPARE(modeOf(VornChannelAccess::folder()), mode_t(0700));
}

void tst_VornChannelAccess::foreignFolderRefused()
{
    if (::geteuid() != 0)
        QSKIP("giving a folder to another user needs root");
    QVERIFY(QDir().mkpath(VornChannelAccess::folder()));
    // The owner becomes a user other than the one running the test, which makes the folder foreign
    // even to root.
    QVERIFY(::chown(QFile::encodeName(VornChannelAccess::folder()).constData(), 54321, 54321) == 0);
    QString problem;
    QVERIFY(VornChannelAccess::socketPath(QStringLiteral("u"), 1, true, &problem).isEmpty());
    QVERIFY(problem.contains(QStringLiteral("принадлежит другому пользователю")));
}

void tst_VornChannelAccess::peerOfASocketPair()
{
    int fds[2];
    QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    // This process made both ends of the pair, so the peer is its own user.
    const VornPeerCredentials peer = VornPeerCredentials::of(fds[0]);
    QVERIFY(peer.known());
    QCOMPARE(peer.uid(), VornChannelAccess::ownUser());
    ::close(fds[0]);
    ::close(fds[1]);
    QVERIFY(!VornPeerCredentials::of(-1).known());
}

QTEST_GUILESS_MAIN(tst_VornChannelAccess)
#include "tst_vornchannelaccess.moc"
