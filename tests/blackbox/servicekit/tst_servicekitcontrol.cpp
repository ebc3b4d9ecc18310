/*
 * Checks a live service from three sides: lines on its Unix control socket, HTTP requests on a
 * reserved port, and further runs of the program with action options. Many tests start it with
 * startKassa(), which waits for the socket, talk to it through exchange(), and end with
 * stopService(), which also demands a clean exit. Others first plant a file or socket at the
 * socket path to see what the service or its clients make of it. Where the program starts the
 * service detached, the test has no process to watch and follows it by its socket and port.
 */
#include <QtTest>

#include <QElapsedTimer>
#include <QLocalSocket>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "freetcpport.h"
#include "rawhttpclient.h"
#include "sendingonlypeer.h"
#include "servicekittest.h"

// The running service and its control socket, in the sandbox: the lines it
// answers, what its clients refuse, and the actions that reach it without
// systemd.
class tst_ServiceKitControl : public ServiceKitTest
{
    Q_OBJECT
private slots:
    void answersControlLines_data();
    void answersControlLines();
    void terminateStopsTheService();
    void pauseAnswersRequestsWith503();
    void overlongLineIsNotKept();
    void peerThatDoesNotReadHoldsNothingUp();
    void socketIsClosedToOtherUsers();
    void replacesItsOwnStaleSocket();
    void leavesAnotherUsersFileAlone();
    void clientsSendNothingToAnotherUser_data();
    void clientsSendNothingToAnotherUser();
    void actionsWithoutSystemd();
    void startsDetachedWithoutArguments();
    void actionsOnAServiceThatIsNotRunning_data();
    void actionsOnAServiceThatIsNotRunning();

protected:
    bool prepare() override;

private:
    // As the unit runs it: in the foreground, as the service.
    bool startService();
    bool startKassa();
    // Stopped by SIGTERM, as systemd stops it; true when it ended with 0.
    bool stopService();
    bool serviceEnded();
    QByteArray exchange(const QByteArray& lines, int answerSize);
    // A figure of the service's /proc status in kB, -1 when none.
    qint64 statusKb(const QByteArray& field);
    QByteArray httpStatusLine();

    // The service's port, held for it across its starts.
    FreeTcpPort m_reservedPort;
    quint16 m_port = 0;
};

namespace {

const QString kName = QStringLiteral("Kassa");
// Any user but the test's own would do. lchown() takes bare ids, so no account of this number has
// to exist.
constexpr uid_t kNobody = 65534;
constexpr int kWaitMs = 10000;

// A listening socket of this user at the path, made by hand and not served.
int listenAt(const QString& path)
{
    // Non-blocking, so that accept() on it returns at once with EAGAIN when nobody has connected.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // qstrncpy() always ends the text with a zero inside sun_path, whatever the length of the
    // path.
    qstrncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof(address.sun_path));
    // A failed socket() ends here as well, as bind() refuses a descriptor of -1. On success the
    // caller owns the descriptor; closing it leaves the file at the path, which
    // replacesItsOwnStaleSocket() builds on.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd, 5) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool giveToNobody(const QString& path)
{
    // Changes the path itself and not what a link there points to; giving a file away takes root.
    return ::lchown(QFile::encodeName(path).constData(), kNobody, kNobody) == 0;
}

} // namespace

// These tests run without systemd, each on a port of its own.
bool tst_ServiceKitControl::prepare()
{
    sandbox().setSystemd(false);
    m_port = m_reservedPort.port();
    // No service can be reached on port 0, so a missing port is reported here, before one is
    // started.
    return m_port != 0;
}

bool tst_ServiceKitControl::startService()
{
    // With QTSERVICE_RUN set the program is the service itself and does not detach, so the test
    // holds its process: it can signal it, read its output and look it up in /proc.
    tree().install().setEnv(QStringLiteral("QTSERVICE_RUN"), QStringLiteral("1"));
    return tree().startWithArgs({QStringLiteral("-n"), kName, QStringLiteral("-p"), QString::number(m_port)});
}

bool tst_ServiceKitControl::stopService()
{
    return tree().stop(SIGTERM) && serviceEnded();
}

bool tst_ServiceKitControl::serviceEnded()
{
    ScratchInstall& install = tree().install();
    // Used after SIGTERM and after "terminate" alike. The exit status is asked too, because a
    // crashed process has no meaningful exit code.
    return install.waitForExit(kWaitMs) && install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0;
}

bool tst_ServiceKitControl::startKassa()
{
    // Waits for the control socket, not for the HTTP server, which opens later; a test that sends
    // requests has to poll for that itself.
    return startService() && ServiceSandbox::waitListening(kName);
}

// Sends the bytes on one connection and takes the given number of answer
// bytes, and whatever else is there once the service has closed.
QByteArray tst_ServiceKitControl::exchange(const QByteArray& lines, int answerSize)
{
    QLocalSocket socket;
    socket.connectToServer(ServiceSandbox::socketPath(kName));
    // A text that is no answer of the service, so the caller's comparison fails with the cause in
    // view.
    if (!socket.waitForConnected(kWaitMs))
        return QByteArray("no connection");
    socket.write(lines);
    socket.flush();
    QByteArray answer;
    // Stops once enough bytes are in, so a right answer costs no extra wait; a short one ends when
    // the service closes or stays silent for kWaitMs. readAll() may bring more than was asked for,
    // and the surplus then fails the comparison.
    while (answer.size() < answerSize && socket.waitForReadyRead(kWaitMs))
        answer += socket.readAll();
    return answer;
}

void tst_ServiceKitControl::answersControlLines_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QByteArray>("answer");

    QTest::newRow("alive") << QByteArray("alive\r\n") << QByteArray("true");
    // Answers carry no separator, so two of "true" read "truetrue".
    QTest::newRow("pause and alive in one write") << QByteArray("pause\r\nalive\r\n") << QByteArray("truetrue");
    QTest::newRow("resume") << QByteArray("resume\r\n") << QByteArray("true");
    QTest::newRow("number") << QByteArray("num:7\r\n") << QByteArray("true");
    // What follows "num:" need not be a number to be accepted; the next row shows that it must not
    // be missing.
    QTest::newRow("number that is none") << QByteArray("num:x\r\n") << QByteArray("true");
    QTest::newRow("num: alone") << QByteArray("num:\r\nalive\r\n") << QByteArray("falsetrue");
    // An unknown line is answered "false" and the connection stays usable for the line after it.
    QTest::newRow("unknown line") << QByteArray("stop\r\nalive\r\n") << QByteArray("falsetrue");
    // Only CR LF ends a line. The first line here is therefore "alive", a line feed and "alive"
    // again, which matches no command; the last "alive" gets the "true".
    QTest::newRow("line feed alone ends no line") << QByteArray("alive\nalive\r\nalive\r\n") << QByteArray("falsetrue");
    // The size is given because QByteArray would otherwise end at the zero byte. The one "true"
    // belongs to "num:1"; the line after the zero byte is expected to add nothing.
    QTest::newRow("bytes after a zero byte") << QByteArray("num:1\r\n\0garbage\r\n", 18) << QByteArray("true");
}

void tst_ServiceKitControl::answersControlLines()
{
    QFETCH(QByteArray, lines);
    QFETCH(QByteArray, answer);

    QVERIFY(startKassa());
    QCOMPARE(exchange(lines, answer.size()), answer);
    // The service still answers, on a fresh connection.
    QCOMPARE(exchange("alive\r\n", 4), QByteArray("true"));
    QVERIFY(stopService());
}

void tst_ServiceKitControl::terminateStopsTheService()
{
    QVERIFY(startKassa());
    QLocalSocket socket;
    socket.connectToServer(ServiceSandbox::socketPath(kName));
    QVERIFY(socket.waitForConnected(kWaitMs));
    // Both lines go out together, yet one "true" is expected: after "terminate" the service
    // answers nothing more on this connection.
    socket.write("terminate\r\nalive\r\n");
    socket.flush();
    QByteArray answer;
    // No byte count ends this loop, so a second answer could not slip by; it runs until the
    // service closes the connection. The readAll() after it takes bytes that arrived along with
    // the close.
    while (socket.waitForReadyRead(kWaitMs))
        answer += socket.readAll();
    answer += socket.readAll();
    QCOMPARE(answer, QByteArray("true"));
    QVERIFY(serviceEnded());
    QVERIFY(!QFileInfo::exists(ServiceSandbox::socketPath(kName)));
}

void tst_ServiceKitControl::pauseAnswersRequestsWith503()
{
    QVERIFY(startKassa());
    // Opens a new connection for each request. The status line is what stands before the first
    // line feed, with trimmed() dropping the CR; no answer gives an empty text, on which the poll
    // below tries again.
    const auto statusOf = [this] {
        RawHttpClient client(m_port);
        client.send("GET /nothing HTTP/1.1\r\nHost: x\r\n\r\n");
        return client.nextAnswer().split('\n').value(0).trimmed();
    };
    // The control socket opens before the server does.
    QVERIFY(QTest::qWaitFor([&] { return statusOf().startsWith("HTTP/1.1 404"); }, kWaitMs));
    // An unknown path gets 404 from a server at work, so 503 after "pause" and 404 after "resume"
    // tell the two states apart.
    QCOMPARE(exchange("pause\r\n", 4), QByteArray("true"));
    QVERIFY(statusOf().startsWith("HTTP/1.1 503"));
    QCOMPARE(exchange("resume\r\n", 4), QByteArray("true"));
    QVERIFY(statusOf().startsWith("HTTP/1.1 404"));
    QVERIFY(stopService());
}

qint64 tst_ServiceKitControl::statusKb(const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(tree().install().process().processId()));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // From "VmHWM:    5120 kB" this cuts the field, trims the blanks and reads the first word,
        // 5120. The field has to be passed with its colon, or the number would not come first.
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

QByteArray tst_ServiceKitControl::httpStatusLine()
{
    // The same request as in pauseAnswersRequestsWith503(), but with kWaitMs as the limit for the
    // answer; 404 again means that the server is at work.
    RawHttpClient client(m_port);
    client.send("GET /nothing HTTP/1.1\r\nHost: x\r\n\r\n");
    return client.nextAnswer(kWaitMs).split('\n').value(0).trimmed();
}

// A line longer than any command is answered "false" when it ends, the
// lines after it as always; its bytes are not kept meanwhile.
void tst_ServiceKitControl::overlongLineIsNotKept()
{
    constexpr int kLineMiB = 64;
    QVERIFY(startKassa());
    // One exchange before the first reading, so that what any connection costs is already counted
    // in it.
    QCOMPARE(exchange("alive\r\n", 4), QByteArray("true"));
    // VmHWM is the peak of the resident memory and does not fall again, so a buffer that was
    // filled and freed in between still shows in the second reading.
    const qint64 before = statusKb("VmHWM:");
    QLocalSocket socket;
    socket.connectToServer(ServiceSandbox::socketPath(kName));
    QVERIFY(socket.waitForConnected(kWaitMs));
    const QByteArray mebibyte(1 << 20, 'a');
    for (int i = 0; i < kLineMiB; ++i) {
        socket.write(mebibyte);
        // Each MiB has to leave before the next is queued. This keeps the test's own buffer small
        // and fails if the service stops reading in the middle of the line.
        while (socket.bytesToWrite() > 0)
            QVERIFY(socket.waitForBytesWritten(kWaitMs));
    }
    socket.write("\r\nalive\r\n");
    QByteArray answer;
    // Nine bytes: "false" for the long line and "true" for the "alive" after it.
    while (answer.size() < 9 && socket.waitForReadyRead(kWaitMs))
        answer += socket.readAll();
    QCOMPARE(answer, QByteArray("falsetrue"));
    const qint64 grown = statusKb("VmHWM:") - before;
    qInfo("a line of %d MiB: the service's VmHWM grew by %lld kB", kLineMiB, grown);
    // The limit is 8 MiB against 64 MiB sent, so a service that kept the line would go far beyond
    // it, while ordinary growth passes.
    QVERIFY2(grown < 8 * 1024, qPrintable(QString::number(grown)));
    QVERIFY(stopService());
}

// A peer that sends lines and never reads their answers is closed once
// they pile up; meanwhile the service answers requests and other peers.
void tst_ServiceKitControl::peerThatDoesNotReadHoldsNothingUp()
{
    QVERIFY(startKassa());
    QVERIFY(QTest::qWaitFor([&] { return httpStatusLine().startsWith("HTTP/1.1 404"); }, kWaitMs));
    SendingOnlyPeer flood(ServiceSandbox::socketPath(kName), kWaitMs);
    QVERIFY(flood.isConnected());
    // A line is 7 bytes, so 131072 of them make 917504 bytes. All 16 rounds come to 14 MiB of
    // lines, which ask for 8 MiB of answers that nobody reads.
    const QByteArray lines = QByteArray("alive\r\n").repeated(1 << 17);
    int refusal = 0;
    // Ends at the first result that is not 0, an errno value as the check below reads it.
    for (int i = 0; i < 16 && refusal == 0; ++i)
        refusal = flood.send(lines);
    QElapsedTimer answered;
    answered.start();
    // Asked while the flooding peer is still open, as its presence is what could hold the others
    // up.
    QVERIFY(httpStatusLine().startsWith("HTTP/1.1 404"));
    QCOMPARE(exchange("alive\r\n", 4), QByteArray("true"));
    qInfo("answered beside the peer that does not read in %lld ms", answered.elapsed());
    flood.close();
    // Closed, rather than left to wait until its sending times out.
    QVERIFY2(refusal == EPIPE || refusal == ECONNRESET, qPrintable(QString::fromLocal8Bit(std::strerror(refusal))));
    QVERIFY(stopService());
}

void tst_ServiceKitControl::socketIsClosedToOtherUsers()
{
    QVERIFY(startKassa());
    struct stat info;
    // lstat() does not follow links, so a link at the path would fail the S_ISSOCK check.
    QCOMPARE(::lstat(QFile::encodeName(ServiceSandbox::socketPath(kName)).constData(), &info), 0);
    QVERIFY(S_ISSOCK(info.st_mode));
    QCOMPARE(info.st_uid, ::geteuid());
    // Connecting to a Unix socket on Linux takes write permission on its file; 0750 gives that to
    // the owner alone.
    QCOMPARE(info.st_mode & 0777, mode_t(0750));
    QVERIFY(stopService());
    QVERIFY(!QFileInfo::exists(ServiceSandbox::socketPath(kName)));
}

void tst_ServiceKitControl::replacesItsOwnStaleSocket()
{
    // Closing the descriptor does not remove the file, so the path then holds a socket that
    // refuses connections, as a killed service leaves it. Unless the service removes it, its own
    // bind() fails because the path is taken.
    const int stale = listenAt(ServiceSandbox::socketPath(kName));
    QVERIFY(stale >= 0);
    ::close(stale);
    QVERIFY(startKassa());
    QCOMPARE(exchange("alive\r\n", 4), QByteArray("true"));
    QVERIFY(stopService());
}

void tst_ServiceKitControl::leavesAnotherUsersFileAlone()
{
    const QString path = ServiceSandbox::socketPath(kName);
    QFile planted(path);
    QVERIFY(planted.open(QIODevice::WriteOnly));
    planted.write("theirs");
    planted.close();
    QVERIFY(giveToNobody(path));

    // Not startKassa(): the service gets no control socket here, so waiting for one would run out.
    QVERIFY(startService());
    const QString refusal =
        QStringLiteral("QtService: no control socket at %1: the file belongs to another user\n").arg(path);
    QVERIFY2(QTest::qWaitFor([&] { return tree().output().contains(refusal); }, kWaitMs),
             qPrintable(tree().output()));
    QFile kept(path);
    // Content and owner are both compared, so neither writing into the file nor replacing it goes
    // unnoticed.
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("theirs"));
    QCOMPARE(QFileInfo(path).ownerId(), kNobody);

    // The service is in fact running, but a client can reach it over the socket alone and so
    // reports it as not running, with 252. SIGTERM still ends it below.
    const ServiceTree::Run run = tree().run({"-t", "-n", kName});
    QCOMPARE(run.code, 252);
    QCOMPARE(run.err, QStringLiteral("The service Kassa is not Running\n"));
    QVERIFY(stopService());
}

void tst_ServiceKitControl::clientsSendNothingToAnotherUser_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");

    // The codes are those of a service that is not running: 255 for an action that could not be
    // delivered, 252 for a stop with nothing to stop.
    QTest::newRow("-p") << QStringList{"-p", "-n", kName} << 255;
    QTest::newRow("-r") << QStringList{"-r", "-n", kName} << 255;
    QTest::newRow("-c") << QStringList{"-c", "3", "-n", kName} << 255;
    QTest::newRow("-t") << QStringList{"-t", "-n", kName} << 252;
}

// Another user's listener on the path gets no connection at all.
void tst_ServiceKitControl::clientsSendNothingToAnotherUser()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);

    const QString path = ServiceSandbox::socketPath(kName);
    const int listener = listenAt(path);
    QVERIFY(listener >= 0);
    // Given away after bind(), which creates the file as the test's own user.
    QVERIFY(giveToNobody(path));
    const ServiceTree::Run run = tree().run(args);
    QCOMPARE(run.code, code);
    // A connection that was made and dropped again would still wait in the listener's queue, so
    // EAGAIN shows that none was made, and not merely that no bytes came.
    QCOMPARE(::accept(listener, nullptr, nullptr), -1);
    QCOMPARE(errno, EAGAIN);
    ::close(listener);
}

// Installed without systemd, the service is started detached, controlled
// over its socket and stopped by "terminate".
void tst_ServiceKitControl::actionsWithoutSystemd()
{
    // Arguments that begin with one of the kit's options still start it.
    QCOMPARE(tree().run({"-i", "-n", kName, "-a", QStringLiteral("-p %1").arg(m_port)}).code, 0);
    QCOMPARE(tree().run({"-s", "-n", kName}).code, 0);
    QVERIFY(ServiceSandbox::waitListening(kName));
    // Polled on its own, since an open control socket does not yet mean an open port.
    QVERIFY(QTest::qWaitFor([this] { return RawHttpClient(m_port).isConnected(); }, kWaitMs));

    ServiceTree::Run run = tree().run({"-s", "-n", kName});
    QCOMPARE(run.code, 252);
    QCOMPARE(run.err, QStringLiteral("The service Kassa is already Running\n"));
    // A name without an action is a request to start, so it is refused with the same 252 while the
    // service runs.
    QCOMPARE(tree().run({"-n", kName}).code, 252);
    QCOMPARE(tree().run({"-p", "-n", kName}).code, 0);
    QCOMPARE(tree().run({"-r", "-n", kName}).code, 0);
    QCOMPARE(tree().run({"-c", "5", "-n", kName}).code, 0);
    QCOMPARE(tree().run({"-n", kName, "-t"}).code, 0);
    // The service is detached and no child the test could wait for, so its end is seen by the
    // socket no longer taking connections.
    QVERIFY(ServiceSandbox::waitListening(kName, false));
    QVERIFY(!QFileInfo::exists(ServiceSandbox::socketPath(kName)));

    // The same command that gave 252 above starts the service now that it has stopped.
    QCOMPARE(tree().run({"-n", kName}).code, 0);
    QVERIFY(ServiceSandbox::waitListening(kName));
    QCOMPARE(tree().run({"-t", "-n", kName}).code, 0);
    QVERIFY(ServiceSandbox::waitListening(kName, false));
}

// With no action and no QTSERVICE_RUN the program starts itself detached,
// under the default name, with the arguments registered for it.
void tst_ServiceKitControl::startsDetachedWithoutArguments()
{
    // The two words after "-i" are passed over as account and password.
    QCOMPARE(tree().run({"-i", "-n", "VornService", "-a", QStringLiteral("-p %1").arg(m_port)}).code, 0);
    QCOMPARE(tree().run({}).code, 0);
    QVERIFY(ServiceSandbox::waitListening(QStringLiteral("VornService")));
    QVERIFY(QTest::qWaitFor([this] { return RawHttpClient(m_port).isConnected(); }, kWaitMs));

    // "-cfg" begins like the action "-c" but is none: the run counts as another start and is
    // refused because the service is up.
    const ServiceTree::Run again = tree().run({"-cfg", "../etc/vorn.xml"});
    QCOMPARE(again.code, 252);
    QVERIFY2(again.err.contains(QStringLiteral("Service VornService is Running!")), qPrintable(again.err));
    QCOMPARE(tree().run({"-t"}).code, 0);
    QVERIFY(ServiceSandbox::waitListening(QStringLiteral("VornService"), false));
}

void tst_ServiceKitControl::actionsOnAServiceThatIsNotRunning_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    // 252 says that the service is not in the state the action needs, 255 that the action itself
    // failed.
    QTest::newRow("-t") << QStringList{"-t", "-n", kName} << 252 << "The service Kassa is not Running\n";
    QTest::newRow("-p") << QStringList{"-p", "-n", kName} << 255 << "The service Kassa could not be paused\n";
    QTest::newRow("-r") << QStringList{"-r", "-n", kName} << 255 << "The service Kassa could not be resumed\n";
    QTest::newRow("-c") << QStringList{"-c", "9", "-n", kName} << 255 << "The service Kassa did not take the command\n";
    QTest::newRow("-s, not installed") << QStringList{"-s", "-n", kName} << 255 << "The service Kassa is not installed\n";
    QTest::newRow("-n, not installed") << QStringList{"-n", kName} << 255 << "The service Kassa is not installed\n";
    // Nothing is registered in a new sandbox, so "-all" finds nothing to stop and succeeds without
    // a word.
    QTest::newRow("-t -all") << QStringList{"-t", "-all"} << 0 << "";
    QTest::newRow("-n, a name, -all") << QStringList{"-n", kName, "-all"} << 0 << "";
    // The word after "-n" is taken as the name even when it looks like an option. In the row
    // before, a real name stands there and "-all" keeps its meaning.
    QTest::newRow("-n -all names -all") << QStringList{"-n", "-all"} << 255
                                        << "The service name '-all' is not allowed: use letters, digits, '.', '_' and '-', not '-' first\n";
}

void tst_ServiceKitControl::actionsOnAServiceThatIsNotRunning()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, message);

    const ServiceTree::Run run = tree().run(args);
    QCOMPARE(run.code, code);
    // Compared as a whole, so an extra line fails too; together with the next check it pins the
    // messages to the error output.
    QCOMPARE(run.err, message);
    QCOMPARE(run.out, QString());
}

// Defines main(), which makes this a binary of its own. The moc output is included after it
// because a class with Q_OBJECT is declared in this source and not in a header.
VORN_SANDBOX_MAIN(tst_ServiceKitControl)
#include "tst_servicekitcontrol.moc"
