/*
 * Runs the real program as a host in a service tree and a second copy with -cmd against it, then
 * checks the exit code, the printed answer and the host's log. The host's HTTP port serves as the
 * channel's identifier, so commands take the form port:command. Most tests go through two helpers,
 * one that starts a host with a single post and one that runs the client. The tests about other
 * users need root and are skipped without it.
 */
#include <QtTest>

#include <pwd.h>
#include <unistd.h>

#include "freetcpport.h"
#include "servicetree.h"
#include "vornlocalclient.h"

namespace {

// The outcome of one -cmd call. The exit code stays -1 when the client did not finish in time,
// which no test accepts.
struct Run
{
    int exitCode = -1;
    QString out;
};

// The exit code of a client that got no answer or could not use its argument.
constexpr int kFailure = 254;
// A user id no account has: the other user of the refusal tests.
constexpr uid_t kFirstStranger = 54321;

// Counts up from the first candidate until the system knows no account with that id.
uid_t strangerUid()
{
    uid_t uid = kFirstStranger;
    while (::getpwuid(uid))
        ++uid;
    return uid;
}

// Options for setpriv. The supplementary groups are dropped as well, or root's groups could still
// open files to the stranger.
QStringList asStranger(uid_t uid)
{
    return {QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(uid), QStringLiteral("--clear-groups")};
}

} // namespace

// A second copy of VornService started with -cmd talks to the running
// host over its command channel; a peer of another user is refused.
class tst_CommandChannel : public QObject
{
    Q_OBJECT
private slots:
    void askListsTheKeys();
    void answers_data();
    void answers();
    void restartAndHalt();
    void haltAbortsStuckHandler();
    void noHostNoAnswer();
    void channelThatCannotOpenIsLogged();
    void idMustBeANumber();
    void singleKeyAnsweredLocally_data();
    void singleKeyAnsweredLocally();
    void otherUserCannotReachTheChannel();
    void otherUsersPeerRefused();
    void cookiesSurviveARestart();
    void unusableCookieFileDropped_data();
    void unusableCookieFileDropped();

private:
    // The value is what follows -cmd: "port:command" for a host, or a single key. A prefix holds
    // setpriv options for running the client as another user.
    static Run command(ServiceTree& tree, const QString& value, const QStringList& prefix = QStringList());
    static bool serveWithPost(ServiceTree& tree, const QString& initScript, const QStringList& args = QStringList());
};

Run tst_CommandChannel::command(ServiceTree& tree, const QString& value, const QStringList& prefix)
{
    // The client gets the tree's own environment and bin folder, so that both copies work on the
    // same installation.
    QProcess process;
    process.setProcessEnvironment(tree.install().environment());
    process.setWorkingDirectory(tree.install().path(QStringLiteral("bin")));
    const QStringList args{QStringLiteral("-e"), QStringLiteral("-cmd"), value};
    if (prefix.isEmpty())
        process.start(tree.programPath(), args);
    else
        process.start(QStringLiteral("setpriv"), prefix + QStringList{tree.programPath()} + args);
    Run run;
    // The default Run tells the caller of the timeout; the process is killed when its QProcess
    // goes out of scope.
    if (!process.waitForFinished(20000))
        return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    return run;
}

bool tst_CommandChannel::serveWithPost(ServiceTree& tree, const QString& initScript, const QStringList& args)
{
    tree.addPost(QStringLiteral("p1"), QString());
    // The script must be in place before the start, because the post runs it while starting.
    tree.writeScript(QStringLiteral("p1"), QStringLiteral("init.js"), initScript);
    return tree.serve(args);
}

void tst_CommandChannel::askListsTheKeys()
{
    ServiceTree tree;
    QVERIFY(serveWithPost(tree, QStringLiteral("post.log('i', 'up');")));
    const Run run = command(tree, QStringLiteral("%1:ask").arg(tree.httpPort()));
    QCOMPARE(run.exitCode, 0);
    // Without trimmed() the final line break would leave an empty last entry and the check of the
    // last key would fail.
    const QStringList lines = run.out.trimmed().split(QLatin1Char('\n'));
    QCOMPARE(lines.first(), QStringLiteral("applicationName"));
    // Only the first and last keys are tied to a position; those between may move or grow in
    // number.
    QVERIFY(lines.contains(QStringLiteral("vorn_version")));
    QVERIFY(lines.contains(QStringLiteral("posts_count")));
    QCOMPARE(lines.last(), QStringLiteral("postName #sort"));
}

void tst_CommandChannel::answers_data()
{
    QTest::addColumn<QString>("cmd");
    QTest::addColumn<QString>("answer");
    QTest::newRow("post status") << "p1:status" << "инициализирован";
    // An unknown post or key is still an answer from the host, so these rows expect exit code 0
    // like the others.
    QTest::newRow("unknown post") << "nope:status" << "пост 'nope' не найден";
    QTest::newRow("unknown key") << "xyz"
                                 << "запрос 'xyz' не распознан. Команда ask выведет все поддерживаемые запросы";
    QTest::newRow("version") << "vorn_verFull" << "Vorn v.2.9.1.1112";
    QTest::newRow("posts") << "posts_count" << "1";
    QTest::newRow("no service") << "serviceName" << "false";
    QTest::newRow("post keys") << "p1:ask" << "ask\nscripts\nstatus\ntimeStart\ntimeWork\ntimeWorkStr";
}

void tst_CommandChannel::answers()
{
    QFETCH(QString, cmd);
    ServiceTree tree;
    QVERIFY(serveWithPost(tree, QStringLiteral("post.log('i', 'up');")));
    // With port 8080 the first row sends "8080:p1:status": the identifier ends at the first colon,
    // the rest is for the host.
    const Run run = command(tree, QStringLiteral("%1:%2").arg(tree.httpPort()).arg(cmd));
    QCOMPARE(run.exitCode, 0);
    QTEST(run.out.trimmed(), "answer");
}

void tst_CommandChannel::restartAndHalt()
{
    ServiceTree tree;
    QVERIFY(serveWithPost(tree, QStringLiteral("post.log('i', 'up');")));
    const QString id = QString::number(tree.httpPort());
    // The mixed case shows that commands are matched without regard to case.
    Run run = command(tree, id + QStringLiteral(":ReStArT"));
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out.trimmed(), QStringLiteral("OK"));
    // The ready line must appear twice, since the first start already wrote one. [\s\S]* also
    // spans line breaks, which a plain dot would not. Only then is the halt sent, to the restarted
    // host.
    QVERIFY(tree.waitFor(ServiceTree::serverReadyLine() + QStringLiteral("[\\s\\S]*") + ServiceTree::serverReadyLine()));
    run = command(tree, id + QStringLiteral(":halt"));
    QCOMPARE(run.out.trimmed(), QStringLiteral("OK"));
    QVERIFY(tree.install().waitForExit());
    QCOMPARE(tree.install().exitCode(), 0);
}

// The channel is read outside the main thread: a halt reaches a host whose
// only thread is held by a handler that never returns, which is aborted;
// the end script runs and the host ends.
void tst_CommandChannel::haltAbortsStuckHandler()
{
    ServiceTree tree;
    // Returns with the handler already holding the host's thread, so the halt cannot be served
    // between two requests.
    QVERIFY2(tree.serveStuckHandler(QStringLiteral("p1")), qPrintable(tree.output()));
    const Run run = command(tree, QStringLiteral("%1:halt").arg(tree.httpPort()));
    QCOMPARE(run.out.trimmed(), QStringLiteral("OK"));
    QVERIFY2(tree.install().waitForExit(), qPrintable(tree.output()));
    QCOMPARE(tree.install().exitCode(), 0);
    // Read after the exit, when the end script has had its turn; the two positions then prove the
    // order of abort and end script.
    const QString out = tree.output();
    const int abortAt = out.indexOf(QRegularExpression(QStringLiteral("прервано выполнение скрипта \\S*cmd\\.js .*команда halt")));
    QVERIFY2(abortAt > 0, qPrintable(out));
    QVERIFY2(out.indexOf(QStringLiteral("end ran")) > abortAt, qPrintable(out));
}

// The channel opens in its own thread while the posts start; a channel that
// cannot open is reported before the start is, and the host serves on.
void tst_CommandChannel::channelThatCannotOpenIsLogged()
{
    ServiceTree tree;
    // A plain file takes the name of the channel's folder, so the folder cannot be made. The name
    // carries this process's user id because the host runs as the same user.
    QFile planted(tree.install().path(QStringLiteral("temp/vorn-%1").arg(::geteuid())));
    QVERIFY(planted.open(QIODevice::WriteOnly));
    planted.close();
    QVERIFY2(serveWithPost(tree, QStringLiteral("post.log('i', 'up');")), qPrintable(tree.output()));
    const QString out = tree.output();
    const int failedAt = out.indexOf(QStringLiteral("открыт канал для приема команд с идентификатором %1: с ошибкой "
                                                    "(каталог %2 принадлежит другому пользователю)")
                                         .arg(tree.httpPort())
                                         .arg(planted.fileName()));
    // indexOf gives -1 for a missing line, so this must hold before the order is compared.
    QVERIFY2(failedAt >= 0, qPrintable(out));
    QVERIFY2(out.indexOf(ServiceTree::serverReadyLine()) > failedAt, qPrintable(out));
    // Any HTTP status will do: the point is that the port is still served.
    QVERIFY(tree.request("GET /p1/ HTTP/1.0\r\n\r\n").startsWith("HTTP/1.1 "));
}

void tst_CommandChannel::noHostNoAnswer()
{
    ServiceTree tree;
    // The tree is prepared but no host is started, so nothing listens on a channel for the port
    // below.
    QVERIFY(tree.isReady());
    const FreeTcpPort nobody;
    const Run run = command(tree, QStringLiteral("%1:ask").arg(nobody.port()));
    QCOMPARE(run.exitCode, kFailure);
    // The error name goes to standard output, where a caller would otherwise read the answer.
    QCOMPARE(run.out.trimmed(), QStringLiteral("ServerNotFoundError"));
}

void tst_CommandChannel::idMustBeANumber()
{
    ServiceTree tree;
    QVERIFY(tree.isReady());
    // The identifier is refused before any connection is tried: the message differs from the one
    // for a host that is not found.
    const Run run = command(tree, QStringLiteral("x8080:halt"));
    QCOMPARE(run.exitCode, kFailure);
    QCOMPARE(run.out.trimmed(), QStringLiteral("не указано имя соединения"));
}

void tst_CommandChannel::singleKeyAnsweredLocally_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("answer");
    // These values belong to the build and change with it. They also hang together: revision 1112
    // ends the version 2.9.1.1112, whose short form is the same digits without dots, 2911112.
    QTest::newRow("brand") << "brand" << 0 << "Vorn";
    QTest::newRow("program") << "bin" << 0 << "VornGui";
    QTest::newRow("qt as number") << "qt_verShort" << 0 << "5158";
    QTest::newRow("version text") << "vorn_version" << 0 << "Vorn v.2.9.1.1112 (qt5158.gcc1220.x86_64)";
    QTest::newRow("toolchain") << "vorn_toolchane" << 0 << "qt5158_Linux.x64_gcc1220";
    QTest::newRow("revision") << "vorn_svn" << 0 << "1112";
    QTest::newRow("revision date") << "vorn_svn_date" << 0 << "2026-08-30T14:24:46.289049Z";
    QTest::newRow("short version") << "vorn_verShort" << 0 << "2911112";
    QTest::newRow("web") << "web" << 0 << "webengine";
    QTest::newRow("no debugger") << "debug" << 0 << "false";
    // Together with the next row this fixes the rule for case: "pPID" is found, "PPID" is not, so
    // the first letter must be small.
    QTest::newRow("parent id, any case after the first") << "pPID" << 0 << "false";
    QTest::newRow("capital first letter") << "PPID" << kFailure << "";
    QTest::newRow("unknown") << "nothing_such" << kFailure << "";
}

void tst_CommandChannel::singleKeyAnsweredLocally()
{
    QFETCH(QString, key);
    // No host is started; the client has to answer from what it knows itself.
    ServiceTree tree;
    QVERIFY(tree.isReady());
    const Run run = command(tree, key);
    QTEST(run.exitCode, "exitCode");
    QTEST(run.out.trimmed(), "answer");
}

void tst_CommandChannel::otherUserCannotReachTheChannel()
{
    if (::geteuid() != 0)
        QSKIP("switching to another user needs root");
    ServiceTree tree;
    QVERIFY(serveWithPost(tree, QStringLiteral("post.log('i', 'up');")));
    // Others may enter the tree's root, so the stranger can start the program and the refusal
    // comes from deeper in, not from this folder.
    QVERIFY(QFile::setPermissions(tree.install().root(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                      | QFileDevice::ExeOwner | QFileDevice::ReadOther | QFileDevice::ExeOther));
    const Run run = command(tree, QStringLiteral("%1:halt").arg(tree.httpPort()), asStranger(strangerUid()));
    QCOMPARE(run.exitCode, kFailure);
    // The client's failure alone would not show that the halt had no effect, so the host must
    // still run and must not have logged a shutdown.
    QVERIFY(tree.install().process().state() == QProcess::Running);
    QVERIFY(!tree.output().contains(QStringLiteral("приступил к останову приложения")));
}

// The host runs as the other user; this test, as root, may enter its
// private folder, so only the peer check stands in the way.
void tst_CommandChannel::otherUsersPeerRefused()
{
    if (::geteuid() != 0)
        QSKIP("running the host as another user needs root");
    ServiceTree tree;
    QVERIFY(tree.isReady());
    const uid_t stranger = strangerUid();
    tree.addPost(QStringLiteral("p1"), QString());
    // Written by hand instead of through serve(), because the host is started below under another
    // user.
    QVERIFY(tree.writeConfig({ServiceTree::postElement(QStringLiteral("p1"))}));
    QProcess chown;
    // Comes after the files are written, so that the stranger owns these too and the host can read
    // and write its tree.
    chown.start(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("%1:%1").arg(stranger), tree.install().root()});
    QVERIFY(chown.waitForFinished(10000) && chown.exitCode() == 0);
    QProcess& host = tree.install().process();
    host.setProcessEnvironment(tree.install().environment());
    host.setWorkingDirectory(tree.install().path(QStringLiteral("bin")));
    // Port 0 lets the system choose a free one; the log line matched below is how the test learns
    // which.
    host.start(QStringLiteral("setpriv"), asStranger(stranger) + QStringList{tree.programPath(), "-e", "-p", "0"});
    QVERIFY(tree.waitReady());
    const QRegularExpressionMatch port =
        QRegularExpression(QStringLiteral("открыт порт (\\d+) для прослушивания")).match(tree.output());
    QVERIFY(port.hasMatch());
    const QString path = tree.install().path(QStringLiteral("temp/vorn-%1/Vorn:vorntest:%2").arg(stranger).arg(port.captured(1)));
    VORNLocalClient peer(nullptr, nullptr);
    // Connecting succeeds: the refusal falls on an open connection, which is then closed.
    QVERIFY(peer.connectToServer(path, 2000));
    QSignalSpy answers(&peer, &VORNLocalClient::readyRead);
    QSignalSpy closed(&peer, &VORNLocalClient::disconnected);
    peer.sendValue(QStringLiteral("halt"));
    // wait() only sees signals that come after its call; the second test covers a disconnect that
    // arrived while the value was being sent.
    QVERIFY(closed.wait(5000) || !closed.isEmpty());
    QVERIFY(answers.isEmpty());
    // User 0 is this test itself, running as root.
    QVERIFY(tree.waitFor(QStringLiteral("канал команд: отказано процессу пользователя 0, соединение закрыто")));
    QVERIFY(host.state() == QProcess::Running);
    QVERIFY(tree.stop(15));
}

void tst_CommandChannel::cookiesSurviveARestart()
{
    // Sets the cookie only when there is none, so a later start logs what was restored. The
    // instanceof test tells a real Date from a text that looks like one; months count from 0, so
    // (2020, 0, 2) is 2 January.
    const QString script = QStringLiteral(
        "if (!server.getCookie('keep')) server.setCookie('keep', {n: 7, when: new Date(Date.UTC(2020, 0, 2))});\n"
        "var c = server.getCookie('keep');\n"
        "post.log('i', 'cookie n=' + c.n + ' when=' + (c.when instanceof Date ? c.when.toISOString() : c.when));\n");
    // Both starts need the same port, because the cookie folder is named after it.
    const FreeTcpPort reserved;
    const QString port = QString::number(reserved.port());
    ServiceTree tree;
    QVERIFY(serveWithPost(tree, script, {QStringLiteral("-p"), port}));
    QVERIFY(tree.waitFor(QStringLiteral("cookie n=7 when=2020-01-02T00:00:00.000Z")));
    QVERIFY(tree.stop(15));
    // One cookie makes one file, and it must be there once the host has stopped.
    QCOMPARE(QDir(tree.install().path(QStringLiteral("home/Vorn/cookies/") + port))
                 .entryList({QStringLiteral("*.vorn")}, QDir::Files)
                 .size(),
             1);
    QVERIFY(tree.serve({QStringLiteral("-p"), port}));
    // Tells a restored cookie from one the script set again, which would log the same n and date.
    QVERIFY(tree.waitFor(QStringLiteral("восстановлено кукие: 1")));
    QVERIFY(tree.waitFor(QStringLiteral("cookie n=7 when=2020-01-02T00:00:00.000Z")));
    const Run run = command(tree, port + QStringLiteral(":cookies"));
    QVERIFY2(run.out.contains(QStringLiteral("['keep', '")), qPrintable(run.out));
}

// A stored cookie file that was changed, or is older than two days, is
// deleted at the next start instead of being restored; only the changed
// one is worth a log line.
void tst_CommandChannel::unusableCookieFileDropped_data()
{
    QTest::addColumn<bool>("tamper");
    QTest::addColumn<bool>("logged");
    // Tampering is the only case with an error line; ageing is expected and passes silently.
    QTest::newRow("tampered") << true << true;
    QTest::newRow("two days old") << false << false;
}

void tst_CommandChannel::unusableCookieFileDropped()
{
    QFETCH(bool, tamper);
    QFETCH(bool, logged);
    const FreeTcpPort reserved;
    const QString port = QString::number(reserved.port());
    ServiceTree tree;
    QVERIFY(serveWithPost(tree, QStringLiteral("server.setCookie('keep', 1); post.log('i', 'set');"), {QStringLiteral("-p"), port}));
    QVERIFY(tree.stop(15));
    const QDir folder(tree.install().path(QStringLiteral("home/Vorn/cookies/") + port));
    // Without a stored file value(0) is empty and the path is the folder itself, which cannot be
    // opened for writing, so the test stops there.
    const QString file = folder.filePath(folder.entryList({QStringLiteral("*.vorn")}, QDir::Files).value(0));
    QFile stored(file);
    QVERIFY(stored.open(QIODevice::ReadWrite));
    if (tamper) {
        QByteArray content = stored.readAll();
        // An XOR with a non-zero value changes the byte whatever it was; writing a fixed value
        // could happen to match it.
        content[3] = char(content.at(3) ^ 0x11);
        // readAll() left the position at the end, where a write would append and leave the old
        // bytes intact.
        stored.seek(0);
        stored.write(content);
    } else {
        // Three days back is past the two-day limit with a day to spare. The content stays valid,
        // so only the age can cause the drop.
        QVERIFY(stored.setFileTime(QDateTime::currentDateTime().addDays(-3), QFileDevice::FileModificationTime));
    }
    stored.close();
    // The new script only reads. The old one would set the cookie again and hide whether it had
    // been restored.
    tree.writeScript(QStringLiteral("p1"), QStringLiteral("init.js"),
                     QStringLiteral("post.log('i', 'restored=' + server.getCookie('keep'));"));
    QVERIFY(tree.serve({QStringLiteral("-p"), port}));
    QVERIFY(tree.waitFor(QStringLiteral("restored=undefined")));
    QCOMPARE(tree.output().contains(QStringLiteral(": ошибка ")), logged);
    QVERIFY(!tree.output().contains(QStringLiteral("восстановлено кукие")));
    // The file has to be gone, not just ignored, or each later start would meet it again.
    QVERIFY(!QFile::exists(file));
}

// Gives the tests an application object and event loop without a display, which the signal spies
// and the local socket rely on.
QTEST_GUILESS_MAIN(tst_CommandChannel)
#include "tst_commandchannel.moc"
