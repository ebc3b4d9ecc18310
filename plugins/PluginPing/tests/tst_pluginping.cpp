/*
 * Tests the ping plug-in through scripts run in a post's engine, from property checks to real
 * exchanges on the loopback link. init() starts a server and a post and installs the plug-in for
 * each test, and cleanup() takes them down, so script variables last for one test or data row. The
 * echo settings belong to the whole process and are switched by tests that need a silent target.
 * IcmpCapture reads a request off the wire, and one test runs this program again as a child
 * without raw sockets.
 */
#include <QtTest>

#include <QProcess>
#include <QScriptEngine>
#include <QStandardPaths>

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "pingnetns.h"
#include "posthost.h"

namespace {

// Environment variable that withoutRawSockets sets for its child; socketRefusedInChild skips
// itself when it is absent.
const char* const kChildMarker = "VORN_PING_CHILD";

// A raw socket of the test's own that sees every ICMP message of the
// namespace, so the requests a ping sends can be read as they went out.
class IcmpCapture
{
public:
    explicit IcmpCapture(int family)
        : m_family(family)
        , m_fd(::socket(family, SOCK_RAW, family == AF_INET ? int(IPPROTO_ICMP) : int(IPPROTO_ICMPV6)))
    {
        // A receive gives up after 100000 microseconds, that is 100 ms, so that nextRequest can
        // look at its deadline even when no message comes.
        timeval wait {0, 100000};
        if (m_fd >= 0)
            ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
    }
    ~IcmpCapture()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isOpen() const { return m_fd >= 0; }

    // The first echo request of this process, ICMP message only.
    QByteArray nextRequest(int ms)
    {
        QDeadlineTimer deadline(ms);
        // Other processes' messages are told apart by the identifier, for which a ping uses the
        // low 16 bits of its process id.
        const quint16 ident = quint16(::getpid() & 0xFFFF);
        while (!deadline.hasExpired()) {
            // Larger than the longest IPv4 datagram, 65535 bytes, so a message is not cut off.
            QByteArray datagram(70000, '\0');
            const ssize_t length = ::recv(m_fd, datagram.data(), size_t(datagram.size()), 0);
            // A receive time-out and an error are treated alike: the loop tries again until the
            // deadline.
            if (length <= 0)
                continue;
            datagram.truncate(int(length));
            // A raw IPv4 socket delivers the IP header as well, whose length is the low four bits
            // of the first byte times 4; a raw ICMPv6 socket delivers the message alone.
            const QByteArray message = m_family == AF_INET ? datagram.mid((uchar(datagram[0]) & 0x0F) * 4) : datagram;
            // The type is 8 for an IPv4 echo request and 128 for an IPv6 one, so replies seen on
            // the same socket are passed over.
            const bool request = uchar(message[0]) == (m_family == AF_INET ? 8 : 128);
            if (request && message.size() >= 8 && quint16((uchar(message[4]) << 8) | uchar(message[5])) == ident)
                return message;
        }
        return QByteArray();
    }

private:
    int m_family;
    int m_fd;
};

// Computed apart from the plug-in's own checksum and in big-endian words, so that one mistake
// cannot hide in both. Run over a message that already holds its checksum it gives 0: the bytes 08
// 00 F7 FF add up to 0xFFFF, whose complement is 0.
quint16 internetChecksum(const QByteArray& bytes)
{
    quint32 sum = 0;
    for (int i = 0; i + 1 < bytes.size(); i += 2)
        sum += quint32((uchar(bytes[i]) << 8) | uchar(bytes[i + 1]));
    // An odd last byte is the high half of a word whose low half is zero.
    if (bytes.size() % 2)
        sum += quint32(uchar(bytes[bytes.size() - 1]) << 8);
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return quint16(~sum);
}

// Wall-clock time, which can be compared with the send time carried in a request.
qint64 microsecondsNow()
{
    timeval now;
    ::gettimeofday(&now, nullptr);
    return qint64(now.tv_sec) * 1000000 + now.tv_usec;
}

} // namespace

// Posts of a real server that load the ping plug-in file, pinging the
// loopback addresses of the test's own network namespace.
class tst_PluginPing : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void pluginObject();
    void installNeedsTheEngine();
    void constructorFunction();
    void objectNames_data();
    void objectNames();
    void newTaskDefaults();
    void rangeChecks_data();
    void rangeChecks();
    void codeTexts_data();
    void codeTexts();
    void copyTakesTheSettings();
    void replyCounters_data();
    void replyCounters();
    void timeOutCounters();
    void requestTooLargeForTheSystem_data();
    void requestTooLargeForTheSystem();
    void requestOnTheWire_data();
    void requestOnTheWire();
    void synchronousWaitTakesTheResult();
    void frozenTargetHandsTheTaskBack();
    void tasksOfOneTargetShareCounters();
    void cancelDuringExchangeLeavesOtherTargetsServed();
    void withoutRawSockets();
    void socketRefusedInChild();

private:
    QScriptValue run(const QString& code);
    QString counters(const QString& task);
    // Starts `task`'s perform() and waits for its performed().
    void pingAndWait(const QString& task);
    static void needNetns();

    PostHost m_host;
    // Set by init() and valid until cleanup() stops the host.
    VornPost* m_post = nullptr;
};

// Global variables stay in the engine, so a later call can use the `t` an earlier one made. When
// the code throws, the result is the error object, and the exception is cleared so that it does
// not linger into the next call.
QScriptValue tst_PluginPing::run(const QString& code)
{
    QScriptEngine* engine = m_post->scriptEngine();
    const QScriptValue result = engine->evaluate(code);
    engine->clearExceptions();
    return result;
}

// Gives successes, failures, bytes written and bytes read in that order: one answered ping of 32
// bytes reads "1,0,32,32". It uses the script variable `c`, so a test should not keep anything of
// its own there.
QString tst_PluginPing::counters(const QString& task)
{
    return run(QStringLiteral("var c = %1.all_counters(); [c.ok, c.er, c.write_bytes, c.read_bytes].join()").arg(task))
        .toString();
}

// The signal is connected before perform(), so that a quick exchange cannot finish unseen. The
// counters are cleared first because tasks with the same target share them; what a test reads
// afterwards belongs to this exchange.
void tst_PluginPing::pingAndWait(const QString& task)
{
    run(QStringLiteral("var performedCount = 0; %1.performed.connect(function() { performedCount++; });"
                       "%1.clear_counters(); %1.perform();")
            .arg(task));
    // The wait keeps the event loop running, which lets the signal reach the script. Its 20
    // seconds leave room for an exchange that has to wait for another target's exchange to end.
    QTRY_COMPARE_WITH_TIMEOUT(run(QStringLiteral("performedCount")).toInt32(), 1, 20000);
}

// An empty reason means that PingNetns::enter() finished all its steps; any other text becomes the
// reason of the skip.
void tst_PluginPing::needNetns()
{
    if (!PingNetns::unavailable().isEmpty())
        QSKIP(qPrintable(PingNetns::unavailable()));
}

// Runs before each test function and each data row, so every one starts with a new post and an
// engine without earlier script variables.
void tst_PluginPing::init()
{
    QVERIFY(m_host.startServer());
    m_post = m_host.startPost(QStringLiteral("p1"));
    QScriptEngine* engine = m_post->scriptEngine();
    // The engine's own global `scriptEngine` is handed to the install call; installNeedsTheEngine
    // shows the refusal that a plain object gets instead.
    const QScriptValue installed = m_host.installPlugin(
        QStringLiteral("PluginPing"), engine, engine->globalObject().property(QStringLiteral("scriptEngine")),
        QStringLiteral("pingPlugin"));
    QVERIFY(installed.isQObject());
    m_host.markLog();
}

// Qt Test calls this after a failed test too. Echo replies are switched on again here because
// tests such as timeOutCounters leave them off, and the setting would otherwise reach the next
// test.
void tst_PluginPing::cleanup()
{
    PingNetns::ignoreEchoes(false);
    m_host.stop();
    m_post = nullptr;
}

void tst_PluginPing::pluginObject()
{
    QCOMPARE(run(QStringLiteral("server.loadedPlugins().join()")).toString(), QStringLiteral("PluginPing"));
    QCOMPARE(run(QStringLiteral("pingPlugin.objectName")).toString(), QStringLiteral("pluginPing"));
    // The plug-in object does not show a property of this name to scripts.
    QCOMPARE(run(QStringLiteral("typeof pingPlugin.objects")).toString(), QStringLiteral("undefined"));
}

void tst_PluginPing::installNeedsTheEngine()
{
    // A second post whose engine never had the plug-in installed, so that a constructor found
    // there could only come from the refused call.
    VornPost* bare = m_host.makePost("<post objectName='bare' defDirs='stuff@bare'/>");
    bare->init();
    QScriptEngine* engine = bare->scriptEngine();
    m_host.markLog();
    const QScriptValue refused = m_host.installPlugin(QStringLiteral("PluginPing"), engine, engine->newObject(),
                                                      QStringLiteral("pingPlugin"));
    // The refusal is the plain value false and not an undefined value or an exception, so the type
    // is checked before the value.
    QVERIFY(refused.isBool());
    QVERIFY(!refused.toBool());
    QCOMPARE(engine->evaluate(QStringLiteral("typeof PingTaskWrap")).toString(), QStringLiteral("undefined"));
    // The log is polled, so the message may also arrive some time after the call has returned.
    QTRY_VERIFY(m_host.logHas(QStringLiteral("вызвать можно только как install(scriptEngine)  - отмена")));
}

// The constructor is a global that scripts cannot list or replace: it is missing from the keys of
// the global object, and assigning 5 to it leaves the function in place.
void tst_PluginPing::constructorFunction()
{
    QCOMPARE(run(QStringLiteral("PingTaskWrap.name")).toString(), QStringLiteral("PingTaskWrap"));
    QCOMPARE(run(QStringLiteral("PingTaskWrap.length")).toInt32(), 1);
    QCOMPARE(run(QStringLiteral("Object.keys(this).indexOf('PingTaskWrap')")).toInt32(), -1);
    run(QStringLiteral("PingTaskWrap = 5"));
    QCOMPARE(run(QStringLiteral("typeof PingTaskWrap")).toString(), QStringLiteral("function"));
}

// Only a non-empty string becomes the object name. Empty text and the number 5 both give the
// default name, and calling without `new` makes an object just the same.
void tst_PluginPing::objectNames_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("name");
    QTest::newRow("new, no argument") << "new PingTaskWrap()" << "pingtaskwrap";
    QTest::newRow("without new") << "PingTaskWrap()" << "pingtaskwrap";
    QTest::newRow("a name") << "new PingTaskWrap('gate')" << "gate";
    QTest::newRow("a name without new") << "PingTaskWrap('gate')" << "gate";
    QTest::newRow("empty text") << "new PingTaskWrap('')" << "pingtaskwrap";
    QTest::newRow("a number") << "new PingTaskWrap(5)" << "pingtaskwrap";
}

void tst_PluginPing::objectNames()
{
    QFETCH(QString, call);
    QFETCH(QString, name);
    QCOMPARE(run(call + QStringLiteral(".objectName")).toString(), name);
}

// The expected text lists the values in the order of the script's array. A task that has not run
// has status -3 and error -2, so neither can be mistaken for the 0 of a success.
void tst_PluginPing::newTaskDefaults()
{
    QCOMPARE(run(QStringLiteral(
                     "var t = new PingTaskWrap(); [t.ipAddress, t.priority, t.dataSize, t.timeout, t.status,"
                     " t.statusString, t.error, t.errorString, t.isPerforming, t.isFroze, t.pollingPerMinute,"
                     " t.tasksSize(), t.debug, t.prewriteLock, t.isTimeout, t.isFatal].join()"))
                 .toString(),
             QStringLiteral("127.0.0.1,0,32,100,-3,не выполнялось,-2,Инициализация,false,0,0,0,false,false,false,false"));
}

// Each row holds a statement, the exception text it should give (empty for none), an expression
// read afterwards and its value. The limits are tried from both sides, and a refused value must
// leave the old one: priority 256 throws and priority still reads 0.
void tst_PluginPing::rangeChecks_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("readBack");
    QTest::addColumn<QString>("value");
    const QString priority = QStringLiteral("TypeError: priority может иметь значения 0-255");
    const QString size = QStringLiteral("TypeError: dataSize может иметь значения 8-65535 b");
    const QString timeout = QStringLiteral("TypeError: timeout может иметь значения 5-15000 ms");
    const QString perform = QStringLiteral("TypeError: perform(ms) может иметь значения 0-90000 ms");
    const QString froze = QStringLiteral("TypeError: froze(ms) может иметь значения 0-30000 ms");
    const QString address = QStringLiteral("TypeError: ipAddress может иметь значения IpV4,IpV6: '%1'");
    QTest::newRow("priority 255") << "t.priority = 255" << "" << "t.priority" << "255";
    QTest::newRow("priority 256") << "t.priority = 256" << priority << "t.priority" << "0";
    QTest::newRow("priority -1") << "t.priority = -1" << priority << "t.priority" << "0";
    QTest::newRow("dataSize 8") << "t.dataSize = 8" << "" << "t.dataSize" << "8";
    QTest::newRow("dataSize 65535") << "t.dataSize = 65535" << "" << "t.dataSize" << "65535";
    QTest::newRow("dataSize 7") << "t.dataSize = 7" << size << "t.dataSize" << "32";
    QTest::newRow("dataSize 65536") << "t.dataSize = 65536" << size << "t.dataSize" << "32";
    QTest::newRow("timeout 5") << "t.timeout = 5" << "" << "t.timeout" << "5";
    QTest::newRow("timeout 15000") << "t.timeout = 15000" << "" << "t.timeout" << "15000";
    QTest::newRow("timeout 4") << "t.timeout = 4" << timeout << "t.timeout" << "100";
    QTest::newRow("timeout 15001") << "t.timeout = 15001" << timeout << "t.timeout" << "100";
    // The longest delay is accepted, then the pending run is stopped at once, so the status is
    // still that of a task that never ran.
    QTest::newRow("perform 90000") << "t.perform(90000); t.perform_stop()" << "" << "t.status" << "-3";
    QTest::newRow("perform 90001") << "t.perform(90001)" << perform << "t.status" << "-3";
    QTest::newRow("perform -1") << "t.perform(-1)" << perform << "t.status" << "-3";
    // The freeze is put on an address that no other test here uses, and froze(0) lifts it again,
    // which is why isFroze reads 0.
    QTest::newRow("froze 30000") << "t.ipAddress = '127.0.0.9'; t.froze(30000); t.froze(0)" << "" << "t.isFroze"
                                 << "0";
    QTest::newRow("froze 30001") << "t.froze(30001)" << froze << "t.isFroze" << "0";
    QTest::newRow("froze -1") << "t.froze(-1)" << froze << "t.isFroze" << "0";
    QTest::newRow("ipv4") << "t.ipAddress = '10.0.0.1'" << "" << "t.ipAddress" << "10.0.0.1";
    QTest::newRow("ipv6") << "t.ipAddress = '::1'" << "" << "t.ipAddress" << "::1";
    // The address is checked but not rewritten into its short form.
    QTest::newRow("ipv6 kept as written") << "t.ipAddress = '0:0:0:0:0:0:0:1'" << "" << "t.ipAddress"
                                          << "0:0:0:0:0:0:0:1";
    // A name is refused even when it could be resolved: only numeric addresses are taken.
    QTest::newRow("host name") << "t.ipAddress = 'localhost'" << address.arg(QStringLiteral("localhost"))
                               << "t.ipAddress" << "127.0.0.1";
    QTest::newRow("empty") << "t.ipAddress = ''" << address.arg(QString()) << "t.ipAddress" << "127.0.0.1";
    QTest::newRow("no address") << "t.ipAddress = '300.1.1.1'" << address.arg(QStringLiteral("300.1.1.1"))
                                << "t.ipAddress" << "127.0.0.1";
}

void tst_PluginPing::rangeChecks()
{
    QFETCH(QString, code);
    QFETCH(QString, error);
    QFETCH(QString, readBack);
    QFETCH(QString, value);
    // A new task for each row, so that a refused assignment can be compared with the default
    // value.
    run(QStringLiteral("var t = new PingTaskWrap();"));
    // The exception is caught inside the script and returned as text, which makes "no exception"
    // an empty string.
    const QScriptValue result = run(QStringLiteral("(function() { try { %1; return ''; } catch (e) { return String(e); } })()")
                                        .arg(code));
    QCOMPARE(result.toString(), error);
    QCOMPARE(run(readBack).toString(), value);
}

// The codes -1, -4 and 7 have no text of their own and fall back to the general wording followed
// by the number.
void tst_PluginPing::codeTexts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("success") << 0 << "OK";
    QTest::newRow("failed exchange") << -1 << "неизвестно -1";
    QTest::newRow("no exchange yet") << -2 << "Инициализация";
    QTest::newRow("full queue") << -3 << "переполнение очереди";
    QTest::newRow("time-out") << -4 << "неизвестно -4";
    QTest::newRow("nothing to send") << -5 << "нет данных для записи";
    QTest::newRow("interrupted") << -6 << "задание прервано";
    QTest::newRow("another code") << 7 << "неизвестно 7";
}

void tst_PluginPing::codeTexts()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(run(QStringLiteral("new PingTaskWrap().errorToString(%1)").arg(code)).toString(), text);
}

void tst_PluginPing::copyTakesTheSettings()
{
    // Each of the six settings differs from its default, so one that is not copied shows up in the
    // comparison.
    run(QStringLiteral("var a = new PingTaskWrap(); a.ipAddress = '::1'; a.priority = 9; a.timeout = 700;"
                       "a.dataSize = 99; a.debug = true; a.prewriteLock = true; var b = new PingTaskWrap(); b.copy(a);"));
    // Status and error are read from the copy as well and must be those of a task that has not
    // run.
    QCOMPARE(run(QStringLiteral("[b.ipAddress, b.priority, b.timeout, b.dataSize, b.debug, b.prewriteLock,"
                                " b.status, b.error].join()"))
                 .toString(),
             QStringLiteral("::1,9,700,99,true,true,-3,-2"));
    // An object that is not a ping task must be refused with a TypeError.
    QCOMPARE(run(QStringLiteral("(function() { try { b.copy({}); return ''; } catch (e) { return String(e); } })()"))
                 .toString(),
             QStringLiteral("TypeError: вызов функции: copy(task); аргумент не является объектом PingTaskWrap"));
}

void tst_PluginPing::replyCounters_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("size");
    QTest::newRow("ipv4") << "127.0.0.1" << 32;
    QTest::newRow("ipv4, another host of the loopback net") << "127.0.0.2" << 56;
    QTest::newRow("ipv6") << "::1" << 32;
    // The reply's sender is written in its shortest form: the target's text
    // is not.
    QTest::newRow("ipv6 written in full") << "0:0:0:0:0:0:0:1" << 32;
    QTest::newRow("ipv6 with every zero") << "0000:0000:0000:0000:0000:0000:0000:0001" << 32;
    QTest::newRow("ipv6, another host") << "2001:db8::1" << 32;
    // This host exists only because PingNetns::enter() adds it to the loopback link. The spelling
    // differs from the short lower-case form, so comparing addresses as text would reject its
    // reply.
    QTest::newRow("ipv6, another host in upper case with zero groups") << "2001:DB8:0:0::1" << 32;
    QTest::newRow("large") << "127.0.0.1" << 9000;
    QTest::newRow("large ipv6") << "::1" << 9000;
}

void tst_PluginPing::replyCounters()
{
    needNetns();
    QFETCH(QString, address);
    QFETCH(int, size);
    // The time-out is 3000 ms in place of the default 100, so that a slow machine does not turn an
    // answered ping into a failure.
    run(QStringLiteral("var t = new PingTaskWrap(); t.ipAddress = '%1'; t.dataSize = %2; t.timeout = 3000;")
            .arg(address)
            .arg(size));
    pingAndWait(QStringLiteral("t"));
    QCOMPARE(run(QStringLiteral("[t.status, t.statusString, t.error, t.errorString].join()")).toString(),
             QStringLiteral("0,выполнено,0,OK"));
    // The counters hold the data size and not the message size: with 32 bytes over IPv4 the
    // message is 44 + 32 = 76 bytes long, yet 32 is counted each way.
    QCOMPARE(counters(QStringLiteral("t")), QStringLiteral("1,0,%1,%1").arg(size));
    QVERIFY(run(QStringLiteral("t.all_counters().pingReplyMs")).toNumber() > 0);
}

// Before the exchange took only an echo reply of its target, a ping of a
// loopback address that never answers succeeded on its own request.
void tst_PluginPing::timeOutCounters()
{
    needNetns();
    QVERIFY(PingNetns::ignoreEchoes(true));
    run(QStringLiteral("var t = new PingTaskWrap(); t.timeout = 200;"));
    pingAndWait(QStringLiteral("t"));
    // The task reports a time-out as the general error -1, with status -2.
    QCOMPARE(run(QStringLiteral("[t.status, t.statusString, t.error, t.isFatal].join()")).toString(),
             QStringLiteral("-2,ошибка,-1,true"));
    // The request did go out, so its 32 bytes count as written while nothing counts as read.
    QCOMPARE(counters(QStringLiteral("t")), QStringLiteral("0,1,32,0"));
    QCOMPARE(run(QStringLiteral("t.all_counters().pingReplyMs")).toNumber(), 0.0);
}

void tst_PluginPing::requestTooLargeForTheSystem_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("ipv4") << "127.0.0.1";
    QTest::newRow("ipv6") << "::1";
}

// The largest data size a task takes makes a datagram the system refuses
// to send; it once overran the request buffer (4096 bytes) first.
void tst_PluginPing::requestTooLargeForTheSystem()
{
    needNetns();
    QFETCH(QString, address);
    // With the fixed part the IPv4 message has 44 + 65535 = 65579 bytes, more than the 65535 an
    // IPv4 datagram can hold.
    run(QStringLiteral("var t = new PingTaskWrap(); t.ipAddress = '%1'; t.dataSize = 65535;").arg(address));
    pingAndWait(QStringLiteral("t"));
    QCOMPARE(run(QStringLiteral("t.error")).toInt32(), -1);
    // The data size is counted as written even though the system refused the request.
    QCOMPARE(counters(QStringLiteral("t")), QStringLiteral("0,1,65535,0"));
}

// The last column is the size of the fixed part. Over IPv4 it is 8 bytes of header, 16 of send
// time and 20 zero bytes; over IPv6 the zero bytes are absent.
void tst_PluginPing::requestOnTheWire_data()
{
    QTest::addColumn<int>("family");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("fixed");
    QTest::newRow("ipv4") << int(AF_INET) << "127.0.0.1" << 44;
    QTest::newRow("ipv6") << int(AF_INET6) << "::1" << 24;
}

void tst_PluginPing::requestOnTheWire()
{
    needNetns();
    QFETCH(int, family);
    QFETCH(QString, address);
    QFETCH(int, fixed);
    QVERIFY(PingNetns::ignoreEchoes(true));
    // The capture must be open before perform() is called, or the request could pass before
    // anything listens.
    IcmpCapture capture(family);
    QVERIFY(capture.isOpen());
    // This time and the one taken after the capture enclose the moment of sending, which gives the
    // bounds for the time inside the request.
    const qint64 before = microsecondsNow();
    run(QStringLiteral("var t = new PingTaskWrap(); t.ipAddress = '%1'; t.dataSize = 41; t.timeout = 100; t.perform();")
            .arg(address));
    const QByteArray request = capture.nextRequest(5000);
    const qint64 after = microsecondsNow();
    // The data size of 41 makes the length odd, 85 bytes over IPv4 and 65 over IPv6, so the
    // checksum's handling of a last single byte is tested too.
    QCOMPARE(request.size(), fixed + 41);
    QCOMPARE(int(uchar(request[0])), family == AF_INET ? 8 : 128);
    QCOMPARE(int(request[1]), 0);
    // Over IPv6 the system puts the checksum over its pseudo-header in.
    if (family == AF_INET)
        QCOMPARE(internetChecksum(request), quint16(0));
    // Identifier and sequence are in network byte order, high byte first; the first exchange of a
    // new task carries sequence 1.
    QCOMPARE(quint16((uchar(request[4]) << 8) | uchar(request[5])), quint16(::getpid() & 0xFFFF));
    QCOMPARE(quint16((uchar(request[6]) << 8) | uchar(request[7])), quint16(1));
    qint64 seconds = 0;
    qint64 microseconds = 0;
    // The two halves of the time are copied without swapping bytes, because the sender writes them
    // in host order and runs in this same process.
    std::memcpy(&seconds, request.constData() + 8, 8);
    std::memcpy(&microseconds, request.constData() + 16, 8);
    const qint64 sent = seconds * 1000000 + microseconds;
    QVERIFY(sent >= before && sent <= after);
    // Over IPv4 these are the 20 zero bytes from 24 to 43; over IPv6 both sides are empty.
    QCOMPARE(request.mid(24, fixed - 24), QByteArray(fixed - 24, '\0'));
}

// The target does not answer, so the wait surely starts while the
// exchange runs: the result is the wait's, with the queue's status.
void tst_PluginPing::synchronousWaitTakesTheResult()
{
    needNetns();
    run(QStringLiteral("var t = new PingTaskWrap(); t.timeout = 300; var tPerformed = 0;"
                       "t.performed.connect(function() { tPerformed++; });"));
    // With no exchange started there is nothing to wait for, and the call returns false.
    QCOMPARE(run(QStringLiteral("t.waitForReadyRead()")).toBool(), false);
    QVERIFY(PingNetns::ignoreEchoes(true));
    QCOMPARE(run(QStringLiteral("t.perform() && t.waitForReadyRead(10000)")).toBool(), true);
    // The pair 0 and -1 is particular to the synchronous wait: the same time-out reported through
    // performed() gives status -2, as timeOutCounters shows.
    QCOMPARE(run(QStringLiteral("[t.status, t.error].join()")).toString(), QStringLiteral("0,-1"));
    QVERIFY(PingNetns::ignoreEchoes(false));
    // A later task's performed() comes after anything queued for `t`.
    run(QStringLiteral("var u = new PingTaskWrap();"));
    pingAndWait(QStringLiteral("u"));
    // Since the ping of `u` has been reported by now, a signal still queued for `t` would have
    // arrived before it. A count of 0 therefore shows that the wait took the result and no
    // performed() followed.
    QCOMPARE(run(QStringLiteral("tPerformed")).toInt32(), 0);
    QCOMPARE(run(QStringLiteral("t.status")).toInt32(), 0);
}

void tst_PluginPing::frozenTargetHandsTheTaskBack()
{
    needNetns();
    // Both signals are connected before the freeze, and -1 marks that frozen() has not come yet.
    // The target is one that no other test here uses.
    run(QStringLiteral("var t = new PingTaskWrap(); t.ipAddress = '127.0.0.3'; var frozenMs = -1; var done = 0;"
                       "t.frozen.connect(function(ms) { frozenMs = ms; });"
                       "t.performed.connect(function() { done++; }); t.clear_counters(); t.froze(300);"));
    // isFroze reads as the milliseconds left and not as a flag, so right after froze(300) it lies
    // between 1 and 300.
    const qint64 left = run(QStringLiteral("t.isFroze")).toInteger();
    QVERIFY(left > 0 && left <= 300);
    // perform() accepts the task although its target is frozen. The script then hears frozen()
    // with the time left, and performed() comes later with an ordinary successful exchange.
    QVERIFY(run(QStringLiteral("t.perform()")).toBool());
    QTRY_VERIFY(run(QStringLiteral("frozenMs")).toInt32() > 0);
    QVERIFY(run(QStringLiteral("frozenMs")).toInt32() <= 300);
    QTRY_COMPARE(run(QStringLiteral("done")).toInt32(), 1);
    QCOMPARE(run(QStringLiteral("t.error")).toInt32(), 0);
    QCOMPARE(counters(QStringLiteral("t")), QStringLiteral("1,0,32,32"));
}

void tst_PluginPing::tasksOfOneTargetShareCounters()
{
    needNetns();
    // Both tasks keep the default address and so have the same target. Clearing through `a` is
    // enough for the two.
    run(QStringLiteral("var a = new PingTaskWrap(); var b = new PingTaskWrap(); a.clear_counters(); var both = 0;"
                       "a.performed.connect(function() { both++; }); b.performed.connect(function() { both++; });"
                       "a.perform(); b.perform();"));
    QTRY_COMPARE(run(QStringLiteral("both")).toInt32(), 2);
    // Two answered pings of 32 bytes make 64 each way, and either task reads the same sum.
    QCOMPARE(counters(QStringLiteral("a")), QStringLiteral("2,0,64,64"));
    QCOMPARE(counters(QStringLiteral("b")), QStringLiteral("2,0,64,64"));
    // Clearing through one task must also empty what the other one reads.
    run(QStringLiteral("b.clear_counters()"));
    QCOMPARE(counters(QStringLiteral("a")), QStringLiteral("0,0,0,0"));
}

// Cancelling a task in its exchange once terminated the queue thread in
// the exchange, which kept the exchange lock of every target held.
void tst_PluginPing::cancelDuringExchangeLeavesOtherTargetsServed()
{
    needNetns();
    QVERIFY(PingNetns::ignoreEchoes(true));
    // The time-out of 4000 ms keeps the exchange running long enough for the cancel to fall inside
    // it.
    run(QStringLiteral("var slow = new PingTaskWrap(); slow.ipAddress = '127.0.0.4'; slow.timeout = 4000;"
                       "slow.perform();"));
    // Without this wait the cancel could hit a task that is still queued, and the exchange itself
    // would not be tested.
    QTRY_VERIFY(run(QStringLiteral("slow.isPerforming")).toBool());
    run(QStringLiteral("slow.perform_cancel()"));
    QVERIFY(PingNetns::ignoreEchoes(false));
    run(QStringLiteral("var next = new PingTaskWrap(); next.ipAddress = '127.0.0.5';"));
    // Exchanges run one at a time for the whole process, so this ping may first have to wait for
    // the cancelled one to end. The 20 seconds of pingAndWait are well above its 4.
    pingAndWait(QStringLiteral("next"));
    QCOMPARE(run(QStringLiteral("next.error")).toInt32(), 0);
}

// Runs this same program again under capsh with the raw socket capability dropped, asking for the
// single test socketRefusedInChild. The right is given up in a separate process because the other
// tests here still need it.
void tst_PluginPing::withoutRawSockets()
{
    needNetns();
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(kChildMarker), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    // With directories given, only these two are searched and not PATH, which for some users
    // leaves out the sbin directories.
    const QString capsh = QStandardPaths::findExecutable(QStringLiteral("capsh"), {QStringLiteral("/usr/sbin"),
                                                                                 QStringLiteral("/sbin")});
    if (capsh.isEmpty())
        QSKIP("no capsh here (scripts/deps.sh installs libcap2-bin)");
    // What follows "--" goes to a shell. There "$0" is the path of this program and "$@" the name
    // of the test, so exec replaces the shell and the exit code read below is the test's own.
    child.start(capsh, {QStringLiteral("--drop=cap_net_raw"), QStringLiteral("--"),
                                          QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$@\""),
                                          QCoreApplication::applicationFilePath(),
                                          QStringLiteral("socketRefusedInChild")});
    QVERIFY(child.waitForStarted());
    QVERIFY(child.waitForFinished(60000));
    const QByteArray output = child.readAllStandardOutput() + child.readAllStandardError();
    QVERIFY2(child.exitCode() == 0, output.constData());
    // The exit code alone is not enough, because a skipped test also ends with 0. The PASS line
    // shows that the child's test really ran.
    QVERIFY2(output.contains("PASS   : tst_PluginPing::socketRefusedInChild()"), output.constData());
    // The plug-in's message must name the failed socket, so that a failure for another reason does
    // not count.
    QVERIFY2(output.contains("socket creation failed: "), output.constData());
}

// Run by withoutRawSockets in a child without the right to raw sockets.
void tst_PluginPing::socketRefusedInChild()
{
    if (!qEnvironmentVariableIsSet(kChildMarker))
        QSKIP("runs in the child of withoutRawSockets");
    run(QStringLiteral("var t = new PingTaskWrap(); t.timeout = 200;"));
    pingAndWait(QStringLiteral("t"));
    QCOMPARE(run(QStringLiteral("t.error")).toInt32(), -1);
    // No socket means no request: nothing is counted as written, unlike the 32 bytes of a ping
    // that merely got no reply.
    QCOMPARE(counters(QStringLiteral("t")), QStringLiteral("0,1,0,0"));
}

// The run goes on when no namespace could be made, since the tests of properties and texts do not
// need one. The value returned is the number of failures, which withoutRawSockets reads as the
// exit code of its child.
int main(int argc, char** argv)
{
    PingNetns::enter();
    PostHostApplication application(argv[0]);
    tst_PluginPing test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pluginping.moc"
