/*
 * Sends small pieces of script to one running service and compares what comes back, byte for byte.
 * initTestCase installs the plug-ins, writes the scripts of a single post and starts the service,
 * which then stays up for all rows. refused() posts the code of a row; the handler evaluates it
 * and answers with "ok" and the value, or with the name and message of the error. Rows share the
 * script engine's global plugins object, so a plug-in setting changed by one row is still there
 * for the next.
 */
#include <QtTest>

#include "servicetree.h"

// A bad argument or written value, as a script of a running service hands
// it to the host's script classes and to the plug-ins: each is refused with
// an error whose kind says why (or, where the class has always raised one
// kind, that kind) and its text, and the value the object held stays.
class tst_ArgumentRefusals : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void refused_data();
    void refused();

private:
    // Lives from initTestCase to cleanupTestCase, so the program is started once and not for each
    // row.
    ServiceTree* m_service = nullptr;
};

namespace {

// Rows reach a plug-in as plugins.<name>, so a name used there must be in this list, and its
// library among those initTestCase copies.
const char kInit[] =
    "var plugins = {};\n"
    "['PluginPing', 'PluginMEM', 'PluginSetting', 'PluginLDAP', 'PluginProcess', 'PluginNetwork', 'PluginExif']"
    ".forEach(function (n) { plugins[n] = post.loadPlugin(n); });\n"
    "post.log('i', 'up');\n";

// Runs the request body and answers its value, or the name and message of
// what it threw.
const char kCmd[] =
    "function ans(http) {\n"
    "    var answer;\n"
    "    try { answer = 'ok ' + String(eval(http.postBodyStr())); } catch (e) { answer = e.name + ': ' + e.message; }\n"
    "    http.respPlainText(answer);\n"
    "}\n";

} // namespace

void tst_ArgumentRefusals::initTestCase()
{
    m_service = new ServiceTree;
    QVERIFY(m_service->isReady());
    m_service->addPost(QStringLiteral("refusals"), QLatin1String(kCmd));
    // The libraries must be in place before serve(), because init.js loads them as the post
    // starts.
    QVERIFY(m_service->install().copyPlugins(
        {QStringLiteral("libVornPluginPing.so"), QStringLiteral("libVornPluginMEM.so"),
         QStringLiteral("libVornPluginSetting.so"), QStringLiteral("libVornPluginLDAP.so"),
         QStringLiteral("libVornPluginProcess.so"), QStringLiteral("libVornPluginNetwork.so"),
         QStringLiteral("libVornPluginExif.so")}));
    // Replaces the init.js that addPost has just written. In the other order the default script
    // would win and plugins would be undefined in the rows.
    QVERIFY(m_service->writeScript(QStringLiteral("refusals"), QStringLiteral("init.js"), QLatin1String(kInit)));
    // On failure the message carries the program's own output, the quickest way to see why it did
    // not start.
    QVERIFY2(m_service->serve(), qPrintable(m_service->output()));
}

void tst_ArgumentRefusals::cleanupTestCase()
{
    delete m_service;
}

void tst_ArgumentRefusals::refused_data()
{
    // Both columns hold bytes, not QString: the answer is compared as received, and the size of
    // the code serves directly as Content-Length.
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QByteArray>("answer");
    // The value lies one below the lower limit of 50, so a limit that is off by one shows. The
    // next row does the same at the top, with 90001 against 90000.
    QTest::newRow("SerialTaskWrap.timeoutRead")
        << QByteArray("new SerialTaskWrap().timeoutRead = 49")
        << QByteArray("SyntaxError: timeoutRead может иметь значения 50-15000 ms");
    QTest::newRow("SerialTaskWrap.perform(ms)")
        << QByteArray("new SerialTaskWrap().perform(90001)")
        << QByteArray("SyntaxError: perform(ms) может иметь значения 0-90000 ms");
    QTest::newRow("SerialTaskWrap.modbus")
        << QByteArray("new SerialTaskWrap().modbus = 'x'")
        << QByteArray("SyntaxError: modbus может иметь значения 'none' 'ascii' 'rtu' 'polimaster' 'kkm_shtr1' "
                      "'kkm_shtr2'");
    QTest::newRow("SerialTaskWrap.dataBits")
        << QByteArray("new SerialTaskWrap().dataBits = 9")
        << QByteArray("SyntaxError: dataBits может иметь значения 5,6,7,8");
    QTest::newRow("SerialTaskWrap.copy")
        << QByteArray("new SerialTaskWrap().copy(1)")
        << QByteArray("SyntaxError: вызов функции: copy(task); аргумент не является объектом Serial, QSerial, "
                      "SerialTaskWrap");
    // The error is swallowed on purpose so that the last expression can read the property. 256 was
    // refused, and priority still has the 0 of a new object.
    QTest::newRow("SerialTaskWrap keeps the old value")
        << QByteArray("var t = new SerialTaskWrap(); try { t.priority = 256; } catch (e) {} t.priority")
        << QByteArray("ok 0");
    // The kind of error belongs to the class: PingTaskWrap raises TypeError for a range error
    // where SerialTaskWrap raises SyntaxError. Scripts can tell them apart by e.name, so the kinds
    // are part of what is checked.
    QTest::newRow("PingTaskWrap.priority") << QByteArray("new PingTaskWrap().priority = 256")
                                           << QByteArray("TypeError: priority может иметь значения 0-255");
    QTest::newRow("PingTaskWrap.froze") << QByteArray("new PingTaskWrap().froze(-1)")
                                        << QByteArray("TypeError: froze(ms) может иметь значения 0-30000 ms");
    QTest::newRow("PingTaskWrap.ipAddress")
        << QByteArray("new PingTaskWrap().ipAddress = 'localhost'")
        << QByteArray("TypeError: ipAddress может иметь значения IpV4,IpV6: 'localhost'");
    QTest::newRow("PingTaskWrap.copy")
        << QByteArray("new PingTaskWrap().copy(1)")
        << QByteArray("TypeError: вызов функции: copy(task); аргумент не является объектом PingTaskWrap");
    // This plug-in raises nothing and just keeps the old value, so the row reads it back. Setting
    // 1000 first makes the result independent of earlier rows, which use the same object. The next
    // row checks the setter method in the same way.
    QTest::newRow("pluginMEM.period ignores 5")
        << QByteArray("var m = plugins.PluginMEM; m.period = 1000; m.period = 5; m.period") << QByteArray("ok 1000");
    QTest::newRow("pluginMEM.setPeriod ignores 5001")
        << QByteArray("var m = plugins.PluginMEM; m.period = 1000; m.setPeriod(5001); m.period") << QByteArray("ok 1000");
    QTest::newRow("LPFilter.lpf") << QByteArray("new LPFilter().lpf = 2")
                                  << QByteArray("RangeError: lpf: только положительное число в диапазоне 0.01 - 1.00");
    // Ordering comparisons with NaN are false, so a range check can let it through; it has a row
    // and a message of its own.
    QTest::newRow("LPFilter.lpf NaN") << QByteArray("new LPFilter().lpf = NaN") << QByteArray("RangeError: lpf: NaN");
    // For these two functions a missing argument is a SyntaxError and one of the wrong type a
    // TypeError, with the same text.
    QTest::newRow("console.typeToName()") << QByteArray("console.typeToName()")
                                          << QByteArray("SyntaxError: ожидается число");
    QTest::newRow("console.typeToName('x')") << QByteArray("console.typeToName('x')")
                                             << QByteArray("TypeError: ожидается число");
    QTest::newRow("console.nameToType(1)") << QByteArray("console.nameToType(1)")
                                           << QByteArray("TypeError: ожидается строка");
    QTest::newRow("console.nameToType()") << QByteArray("console.nameToType()")
                                          << QByteArray("SyntaxError: ожидается строка");
    QTest::newRow("VORN_ini.format") << QByteArray("new VORN_ini().format = 'xyz'")
                                     << QByteArray("Error: format может иметь значения 'Native', 'Ini'");
    QTest::newRow("VORN_ini.scope") << QByteArray("new VORN_ini().scope = 'global'")
                                    << QByteArray("Error: scope может иметь значения 'User', 'System'");
    QTest::newRow("Ldap.ldap_auth")
        << QByteArray("new Ldap().ldap_auth = 'kerberos'")
        << QByteArray("RangeError: ldap_auth может иметь значения 'digest' 'dpa' 'msn' 'Negotiate' 'ntlm' 'sicily' "
                      "'simple'");
    // 'Merged' is only the beginning of the valid 'MergedChannels', so the row also shows that a
    // shortened name is refused.
    QTest::newRow("VORN_Proc.channelMode")
        << QByteArray("new VORN_Proc().channelMode = 'Merged'")
        << QByteArray("TypeError: может принимать значения ['SeparateChannels', 'MergedChannels', "
                      "'ForwardedChannels', 'ForwardedOutputChannel', 'ForwardedErrorChannel']");
    QTest::newRow("VORN_Proc.channel") << QByteArray("new VORN_Proc().channel = 'x'")
                                       << QByteArray("TypeError: может принимать значения 'StandardOutput' или "
                                                     "'StandardError'");
    QTest::newRow("VORN_Proc.setStandardOutputProcess")
        << QByteArray("new VORN_Proc().setStandardOutputProcess(null)")
        << QByteArray("TypeError: может принимать типы 'VORN_Proc' или 'QProcess'");
    QTest::newRow("VORNTcpServer.tcpVer") << QByteArray("new VORNTcpServer().tcpVer = 'v5'")
                                          << QByteArray("SyntaxError: tcpVer может иметь значения 'v0' 'v4' 'v6'");
    QTest::newRow("VORNTcpServer.verifyMode")
        << QByteArray("new VORNTcpServer().verifyMode = 'x'")
        << QByteArray("SyntaxError: verifyMode может иметь значения 'VerifyNone' 'QueryPeer' 'VerifyPeer' "
                      "'AutoVerifyPeer'");
    // Unlike the console functions, info() answers a missing argument and a wrong type with the
    // same error.
    QTest::newRow("exif.info()") << QByteArray("plugins.PluginExif.info()")
                                 << QByteArray("Error: info(img): img может иметь значения String, QFileInfo");
    QTest::newRow("exif.info(true)") << QByteArray("plugins.PluginExif.info(true)")
                                     << QByteArray("Error: info(img): img может иметь значения String, QFileInfo");
}

void tst_ArgumentRefusals::refused()
{
    QFETCH(QByteArray, code);
    QFETCH(QByteArray, answer);
    // The path is the name of the post from initTestCase. The blank line ends the head, and the
    // code follows as the body, which the handler reads with postBodyStr().
    const QByteArray reply =
        m_service->request("POST /refusals/ HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\n"
                           "Content-Length: " + QByteArray::number(code.size()) + "\r\n\r\n" + code);
    // A refused value still gives status 200, because the handler catches the error. Another
    // status, or an empty reply after a timeout, means the request itself failed, and the start of
    // the reply is shown.
    QVERIFY2(reply.startsWith("HTTP/1.1 200"), reply.left(200).constData());
    QCOMPARE(ServiceTree::bodyOf(reply), answer);
}

// Creates a QCoreApplication, so the test needs no display. The moc file included below is
// required because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(tst_ArgumentRefusals)
#include "tst_argumentrefusals.moc"
