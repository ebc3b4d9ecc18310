/*
 * Drives the LDAP plug-in through JavaScript evaluated in a post and compares the results as text
 * or JSON. One slapd, one post and one set of script globals serve the tests; before each test and
 * data row init() starts the server again if it was stopped, makes a new `l` and returns the
 * back-off interval to its default. What reached the directory is read from slapd's log between
 * two marks, or counted by HostileDirectory where a server must stay silent.
 */
#include <QtTest>

#include <QScriptEngine>
#include <unistd.h>

#include "hostiledirectory.h"
#include "ldapsandbox.h"
#include "posthost.h"
#include "slapdserver.h"
#include "testcertificates.h"

// The LDAP plug-in loaded by a post script of a real server: Ldap objects
// against a private slapd, testAuth, and the local accounts of private
// account files, all inside namespaces of the test process's own.
class tst_PluginLdap : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void pluginAndConstructor();
    void freshObject();
    void hostTexts_data();
    void hostTexts();
    void setters_data();
    void setters();
    void unknownMethodIsARangeError();
    void missingHost();
    void methodWithoutPasswordBind();
    void bindTrueAndFalse();
    void nameWithoutPasswordIsNoLogin();
    void searchResultLayout();
    void emptySearchCloses();
    void searchAsksForSixteenAttributes();
    void ldapsPort();
    void testAuthOverStartTls();
    void testAuthWithoutTlsOnLoopback();
    void noPasswordInTheLogs();
    void serverGoneWhileBound();
    void backoffInterval_data();
    void backoffInterval();
    void directoryThatDoesNotAnswer_data();
    void directoryThatDoesNotAnswer();
    void backoffIsPerDirectory();
    void spellEndsAfterTheIntervalAndWithAnAnswer();
    void testAuthAgainstADirectoryThatDoesNotAnswer_data();
    void testAuthAgainstADirectoryThatDoesNotAnswer();
    void localUsers_data();
    void localUsers();
    void localUserInfo();
    void groupsWithoutDuplicates();
    void groupMembers();

private:
    // An exception comes back as the thrown value.
    QScriptValue eval(const QString& code) { return m_post->scriptEngine()->evaluate(code); }
    // A thrown error comes out as its text, so an unexpected exception shows up in the failed
    // comparison.
    QString text(const QString& code) { return eval(code).toString(); }
    QString json(const QString& code);
    // The server's log between two marks (a search for a uid no entry
    // has): once the log shows a mark, all that came before it is in.
    struct ServerLogSpan {
        // Runs from the first mark up to the second, so it starts in the middle of a log line.
        QByteArray text;
        // Connections with a line between the marks, the marks' own left
        // out: counted by id, as the server's threads may log a
        // connection's ACCEPT after its first operation.
        int connections = 0;
    };
    QByteArray markServerLog();
    ServerLogSpan serverLogSince(const QByteArray& mark);
    // Log lines since the mark that say a directory did not answer.
    int spellsLogged() const { return m_host.logSince().count(QStringLiteral("не ответил")); }

    PostHost m_host;
    VornPost* m_post = nullptr;
    SlapdServer m_slapd;
};

// A skip here skips the whole test class, so a run without root ends without a failure. The
// environment is set before the plug-in loads, and the script globals made at the end (`plugin`,
// `err`, `anna`, `annaPw`, `backoffDefault`) are used by the tests below.
void tst_PluginLdap::initTestCase()
{
    if (!LdapSandbox::unavailable().isEmpty())
        QSKIP(qPrintable(LdapSandbox::unavailable()));
    QVERIFY2(TestCertificates::make(), qPrintable(TestCertificates::error()));
    // The client library reads these once, at its first call.
    qputenv("LDAPTLS_CACERT", TestCertificates::caCertificate().toLocal8Bit());
    // With "demand" a certificate that does not verify fails the connection, so a TLS login that
    // succeeds has also passed the check against the test's own authority.
    qputenv("LDAPTLS_REQCERT", "demand");
    qputenv("USERDNSDOMAIN", "localhost");
    QVERIFY2(m_slapd.start(true), qPrintable(m_slapd.error()));
    QVERIFY(m_host.startServer());
    m_post = m_host.startPost(QStringLiteral("ldap"));
    QCOMPARE(text(QStringLiteral("var plugin = post.loadPlugin('PluginLDAP'); typeof Ldap")), QStringLiteral("function"));
    eval(QStringLiteral("function err(f) { try { f(); return 'none'; } catch (e) { return e.name + ': ' + e.message; } }"
                        "var anna = '%1', annaPw = '%2', backoffDefault = plugin.ldapBackoffMs;")
             .arg(QLatin1String(SlapdServer::kAnnaDn), QLatin1String(SlapdServer::kAnnaPassword)));
}

void tst_PluginLdap::cleanupTestCase()
{
    m_host.stop();
    m_slapd.stop();
}

void tst_PluginLdap::init()
{
    // Some tests stop this server to put another on its port, and leave it stopped.
    if (!m_slapd.isRunning())
        QVERIFY2(m_slapd.start(true), qPrintable(m_slapd.error()));
    // A long limit: a loaded machine must not turn a slow answer into a failure.
    eval(QStringLiteral("var l = new Ldap(); l.ldap_host = 'localhost:389'; l.timeout = 10000;"
                        " plugin.ldapBackoffMs = 0; plugin.ldapBackoffMs = backoffDefault;"));
    // spellsLogged() counts from here, so lines of earlier tests do not add up.
    m_host.markLog();
}

// Stringified by the engine itself, so that true and 'true' stay apart and an error object shows
// its fields.
QString tst_PluginLdap::json(const QString& code)
{
    QScriptEngine* engine = m_post->scriptEngine();
    QScriptValue stringify = engine->globalObject().property(QStringLiteral("JSON")).property(QStringLiteral("stringify"));
    return stringify.call(QScriptValue(), QScriptValueList{eval(code)}).toString();
}

QByteArray tst_PluginLdap::markServerLog()
{
    // A new number each time keeps the marks apart; the closing bracket in the text keeps mark-1
    // from matching inside mark-10.
    static int marks = 0;
    const QByteArray mark = "(uid=mark-" + QByteArray::number(++marks) + ")";
    eval(QStringLiteral("var m = new Ldap(); m.ldap_host = 'localhost:389'; m.search(['uid'], '%1')").arg(QLatin1String(mark)));
    QElapsedTimer watch;
    watch.start();
    // The log may show the search only some time after it returned. After 30 s the mark is
    // returned even if it was not seen.
    while (!m_slapd.log().contains(mark) && watch.elapsed() < 30000)
        QTest::qWait(20);
    return mark;
}

// Looks at the part of the line before `at`, where slapd writes the connection's id ahead of the
// filter. On the log's first line lastIndexOf gives -1, so the line starts at 0.
static QByteArray connectionOfLineAt(const QByteArray& log, int at)
{
    const int start = log.lastIndexOf('\n', at) + 1;
    const QRegularExpressionMatch id = QRegularExpression(QStringLiteral("conn=(\\d+)"))
                                            .match(QString::fromLatin1(log.mid(start, at - start)));
    return id.captured(1).toLatin1();
}

// Sets the closing mark itself, so the caller passes only the opening one, after making the
// connections to be counted.
tst_PluginLdap::ServerLogSpan tst_PluginLdap::serverLogSince(const QByteArray& mark)
{
    const QByteArray next = markServerLog();
    const QByteArray log = m_slapd.log();
    const int from = log.indexOf(mark);
    const int to = log.indexOf(next);
    ServerLogSpan span;
    span.text = log.mid(from, to - from);
    QSet<QByteArray> ids;
    QRegularExpressionMatchIterator each = QRegularExpression(QStringLiteral("conn=(\\d+)")).globalMatch(QString::fromLatin1(span.text));
    while (each.hasNext())
        ids.insert(each.next().captured(1).toLatin1());
    // Both marks leave lines inside the span: the first one's search result comes after its mark,
    // the second one's accept and bind before it. With one client between them, three ids shrink
    // to 1.
    ids.remove(connectionOfLineAt(log, from));
    ids.remove(connectionOfLineAt(log, to));
    span.connections = ids.size();
    return span;
}

void tst_PluginLdap::pluginAndConstructor()
{
    QCOMPARE(text(QStringLiteral("[plugin.objectName, plugin.objects(), Ldap.name, Ldap.length, l.objectName,"
                                 " new Ldap('dc').objectName, plugin.ldapAllowPlain, plugin.ldapBackoffMs].join()")),
             QStringLiteral("plugin_ldap,Ldap,Ldap,1,ldap,dc,false,30000"));
    // The assignment has no effect and the name is not enumerable: -1 from indexOf joined to
    // "function" gives "-1function".
    QCOMPARE(text(QStringLiteral("Ldap = 5; Object.keys(this).indexOf('Ldap') + typeof Ldap")), QStringLiteral("-1function"));
    // An argument that is not a script engine is turned down with false and a log line, which may
    // arrive later, hence the retry.
    QCOMPARE(text(QStringLiteral("String(plugin.install(plugin))")), QStringLiteral("false"));
    QTRY_VERIFY(m_host.logHas(QStringLiteral("вызвать можно только как install(scriptEngine)  - отмена")));
}

// A new object takes its domain from the environment: "x.y" becomes "X.Y", and the base DN
// "DC=X,DC=Y".
void tst_PluginLdap::freshObject()
{
    qputenv("USERDNSDOMAIN", "x.y");
    const QString values = text(QStringLiteral("var f = new Ldap(); [f.domain, f.ldap_dn, f.ldap_port, f.ldap_ver, f.ldap_auth,"
                                               " f.timeout, f.isBind, f.ldap_host, f.last_err, f.last_error].join()"));
    // Put back before the comparison, because a failed QCOMPARE leaves the function at once and
    // the next tests would see "x.y".
    qputenv("USERDNSDOMAIN", "localhost");
    QCOMPARE(values, QStringLiteral("X.Y,DC=X,DC=Y,3269,3,negotiate,1000,false,,0,"));
}

// Each text is assigned to ldap_host after the port was set to 1234; `read` is the host and port
// found afterwards.
void tst_PluginLdap::hostTexts_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("read");
    QTest::newRow("host and port") << "dc1:636" << "dc1 636";
    // A port that is no number falls back to 389 instead of keeping the 1234.
    QTest::newRow("unreadable port") << "dc1:abc" << "dc1 389";
    QTest::newRow("host alone keeps the port") << "dc1" << "dc1 1234";
    QTest::newRow("empty changes nothing") << "" << "localhost 1234";
    QTest::newRow("URI kept whole") << "ldaps://dc1:636" << "ldaps://dc1:636 1234";
    QTest::newRow("bracketed v6 and port") << "[::1]:1636" << "[::1] 1636";
}

void tst_PluginLdap::hostTexts()
{
    QFETCH(QString, written);
    QFETCH(QString, read);
    QCOMPARE(text(QStringLiteral("l.ldap_port = 1234; l.ldap_host = '%1'; l.ldap_host + ' ' + l.ldap_port").arg(written)), read);
}

// Shows what a property reads after an odd value was written: some values are corrected, others
// ignored. Each row works on the new `l` from init().
void tst_PluginLdap::setters_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("read");
    // 5 is corrected to 3, while the 0 two rows below leaves the 2 set before it.
    QTest::newRow("version 5") << "l.ldap_ver = 5; l.ldap_ver" << "3";
    QTest::newRow("version 2") << "l.ldap_ver = 2; l.ldap_ver" << "2";
    QTest::newRow("version 0") << "l.ldap_ver = 2; l.ldap_ver = 0; l.ldap_ver" << "2";
    QTest::newRow("port 0") << "l.ldap_port = 0; l.ldap_port" << "389";
    QTest::newRow("method") << "l.ldap_auth = '  Simple '; l.ldap_auth" << "simple";
    QTest::newRow("domain") << "l.domain = 'shop.example'; l.domain + ' ' + l.ldap_dn" << "SHOP.EXAMPLE DC=SHOP,DC=EXAMPLE";
    // An empty domain brings back the one from USERDNSDOMAIN, which initTestCase set to localhost.
    QTest::newRow("empty domain") << "l.domain = ''; l.domain + ' ' + l.ldap_dn" << "LOCALHOST DC=LOCALHOST";
    // An empty DN or filter keeps the old one, unlike the user name in the last row, which can be
    // cleared.
    QTest::newRow("dn") << "l.ldap_dn = 'ou=people,dc=localhost'; l.ldap_dn = ''; l.ldap_dn" << "ou=people,dc=localhost";
    QTest::newRow("filter") << "l.ldap_filter = '(uid=*)'; l.ldap_filter = ''; l.ldap_filter" << "(uid=*)";
    QTest::newRow("timeout 5000") << "l.timeout = 5000; l.timeout" << "5000";
    // 70000 is cut to 65535, the largest 16-bit number; the 0 in the next row leaves the 10000
    // that init() set.
    QTest::newRow("timeout above 16 bits") << "l.timeout = 70000; l.timeout" << "65535";
    QTest::newRow("timeout 0") << "l.timeout = 0; l.timeout" << "10000";
    QTest::newRow("user cleared") << "l.ldap_user = 'a'; l.ldap_user = ''; '[' + l.ldap_user + ']'" << "[]";
}

void tst_PluginLdap::setters()
{
    QFETCH(QString, code);
    QFETCH(QString, read);
    QCOMPARE(text(code), read);
}

// The setter throws into the script and keeps the old method: the "ntlm" at the end of the
// expected text is the value read after the failure.
void tst_PluginLdap::unknownMethodIsARangeError()
{
    QCOMPARE(text(QStringLiteral("l.ldap_auth = 'ntlm'; err(function () { l.ldap_auth = 'kerberos'; }) + ' ' + l.ldap_auth")),
             QStringLiteral("RangeError: ldap_auth может иметь значения 'digest' 'dpa' 'msn' 'Negotiate' 'ntlm' 'sicily' 'simple' ntlm"));
}

// Without a host both calls fail with -9, and bind leaves the user name and password in place; a
// refused login clears them, as bindTrueAndFalse shows.
void tst_PluginLdap::missingHost()
{
    QCOMPARE(json(QStringLiteral("(function () { var n = new Ldap(); n.ldap_user = 'u'; n.ldap_pass = 'p';"
                                 " return [n.bind(), n.last_err, n.ldap_user, n.ldap_pass, n.isBind]; })()")),
             QStringLiteral("[{\"err\":true,\"errStr\":\"LDAP host не задан\"},-9,\"u\",\"p\",false]"));
    QCOMPARE(json(QStringLiteral("(function () { var n = new Ldap(); var r = n.search([]); return [r, n.last_err]; })()")),
             QStringLiteral("[{\"err\":true,\"errStr\":\"Bad parameter to an ldap routine\"},-9]"));
}

// A user name and password together with "ntlm" are refused with code 7, and the name given to
// bind is not kept.
void tst_PluginLdap::methodWithoutPasswordBind()
{
    QCOMPARE(json(QStringLiteral("l.ldap_auth = 'ntlm'; [l.bind(anna, annaPw), l.last_err, l.isBind, l.ldap_user]")),
             QStringLiteral("[{\"err\":true,\"errStr\":\"Метод ntlm через OpenLDAP с паролем не поддерживается\"},7,false,\"\"]"));
    // Without a user name the same object binds anonymously.
    QCOMPARE(json(QStringLiteral("[l.bind(), l.isBind, l.last_err]")), QStringLiteral("[true,true,0]"));
}

// Keeps three outcomes apart: true, false for a login the server refused (49), and an error object
// when the login could not be decided, as with a malformed DN (34) or an unreachable server (-1).
void tst_PluginLdap::bindTrueAndFalse()
{
    QCOMPARE(json(QStringLiteral("[l.bind(anna, annaPw), l.isBind, l.last_err, l.ldap_user === anna]")),
             QStringLiteral("[true,true,0,true]"));
    QCOMPARE(json(QStringLiteral("[l.bind(anna, 'wrong'), l.isBind, l.last_err, l.ldap_user, l.ldap_pass]")),
             QStringLiteral("[false,false,49,\"\",\"\"]"));
    QCOMPARE(text(QStringLiteral("l.last_error")), QStringLiteral("Invalid credentials"));
    // A name the server cannot read is an error object, not a refusal.
    QCOMPARE(json(QStringLiteral("var r = l.bind('anna', 'x'); [r.err, l.last_err]")), QStringLiteral("[true,34]"));
    QCOMPARE(text(QStringLiteral("l.unbind(); l.ldap_host = 'localhost:1'; var r = l.bind(anna, annaPw); r.err + ' ' + l.last_err")),
             QStringLiteral("true -1"));
}

// A name without a password must not turn into an anonymous login that looks like a success. It
// answers like a wrong password, with false and 49, but without making a connection.
void tst_PluginLdap::nameWithoutPasswordIsNoLogin()
{
    const QByteArray mark = markServerLog();
    QCOMPARE(json(QStringLiteral("[l.bind(anna), l.isBind, l.last_err]")), QStringLiteral("[false,false,49]"));
    // The anonymous bind after it is the only connection the server sees.
    QCOMPARE(json(QStringLiteral("[l.bind(), l.isBind]")), QStringLiteral("[true,true]"));
    QCOMPARE(serverLogSince(mark).connections, 1);
}

// search opens the link by itself, so isBind is true at the end without a bind call. Entries sit
// under "0", "1" and so on beside `length`. Attribute names come in lower case, a single value as
// a string and several as an array; userPassword is missing from the anonymous answer.
void tst_PluginLdap::searchResultLayout()
{
    const QString result = text(QStringLiteral(
        "var r = l.search(['cn', 'mail', 'objectClass', 'userPassword'], '(uid=anna)');"
        "[r.auth, r.length, typeof r.ms_bind, typeof r.ms_search, typeof r.ms_result, r['0'].cn,"
        " JSON.stringify(r['0'].mail), JSON.stringify(r['0'].objectclass), typeof r['0'].userpassword, typeof r['1'],"
        " l.isBind].join('|')"));
    QCOMPARE(result, QStringLiteral("true|1|number|number|number|Anna Petrova|[\"anna@localhost\",\"a.petrova@localhost\"]"
                                    "|\"inetOrgPerson\"|undefined|undefined|true"));
    QCOMPARE(text(QStringLiteral("var all = l.search([]); [all.length, Object.keys(all['0']).sort().join(' ')].join('|')")),
             QStringLiteral("4|dc o objectclass"));
    // Without a filter argument search takes ldap_filter.
    QCOMPARE(text(QStringLiteral("l.ldap_filter = '(ou=people)'; l.search(['ou'])['0'].ou")), QStringLiteral("people"));
}

// A search without hits is a success with length 0, yet it closes the link; one with a hit leaves
// it open. A filter that cannot be read gives an error object and -7, with the link closed as
// well.
void tst_PluginLdap::emptySearchCloses()
{
    QCOMPARE(json(QStringLiteral("var r = l.search([], '(uid=nobody)'); [r.auth, r.length, l.isBind]")),
             QStringLiteral("[true,0,false]"));
    QCOMPARE(json(QStringLiteral("var r = l.search(['uid'], '(uid=boris)'); [r.length, l.isBind]")), QStringLiteral("[1,true]"));
    // The idle period (the limit and 2 s) ends the connection by itself.
    eval(QStringLiteral("l.timeout = 3000; l.search(['uid'], '(uid=boris)')"));
    QCOMPARE(text(QStringLiteral("l.isBind")), QStringLiteral("true"));
    // 3000 ms and 2 s make 5 s; waiting up to 20 s leaves room for a loaded machine.
    QTRY_COMPARE_WITH_TIMEOUT(text(QStringLiteral("l.isBind")), QStringLiteral("false"), 20000);
    QCOMPARE(json(QStringLiteral("var r = l.search([], '(invalid'); [r.err, l.isBind, l.last_err]")),
             QStringLiteral("[true,false,-7]"));
}

// The names x0 to x14 fill places 1 to 15, so cn is the 16th and uid the 17th.
void tst_PluginLdap::searchAsksForSixteenAttributes()
{
    // The sixteenth name is the last one asked for; "uid" after it is not.
    QCOMPARE(text(QStringLiteral("var names = []; for (var i = 0; i < 15; ++i) names.push('x' + i); names.push('cn', 'uid');"
                                 "var e = l.search(names, '(uid=anna)')['0']; [e.cn, typeof e.uid].join()")),
             QStringLiteral("Anna Petrova,undefined"));
}

void tst_PluginLdap::ldapsPort()
{
    // The certificate names 127.0.0.1; for "localhost" the library checks
    // the machine's own host name instead.
    QCOMPARE(json(QStringLiteral("l.ldap_host = '127.0.0.1:636'; [l.bind(anna, annaPw), l.isBind]")), QStringLiteral("[true,true]"));
    QTRY_VERIFY(m_slapd.log().contains("TLS established"));
}

void tst_PluginLdap::testAuthOverStartTls()
{
    QByteArray mark = markServerLog();
    // The second domain is trimmed before use. The last one is a name that does not resolve, so
    // that check adds no connection to this server.
    QCOMPARE(json(QStringLiteral("[plugin.testAuth(anna, annaPw, '127.0.0.1'), plugin.testAuth(anna, 'wrong', ' 127.0.0.1 '),"
                                 " plugin.testAuth(anna, annaPw, 'nothing.invalid:1')]")),
             QStringLiteral("[true,false,false]"));
    // The domain after the last "@" of the user text, then USERDNSDOMAIN.
    qputenv("USERDNSDOMAIN", "127.0.0.1");
    // The first text is cut only to find its domain; the bind uses all of it, which is no valid
    // login, hence false. The second call has no domain in its texts and falls back to the
    // variable.
    const QString fromTexts = json(QStringLiteral("[plugin.testAuth(anna + '@x@127.0.0.1', annaPw), plugin.testAuth(anna, annaPw)]"));
    qputenv("USERDNSDOMAIN", "localhost");
    QCOMPARE(fromTexts, QStringLiteral("[false,true]"));
    const ServerLogSpan logins = serverLogSince(mark);
    // Two connections from the first group and two from the second, each upgraded by StartTLS.
    QCOMPARE(logins.connections, 4);
    QCOMPARE(logins.text.count("STARTTLS"), 4);
    QCOMPARE(logins.text.count("TLS established"), 4);
    mark = markServerLog();
    QCOMPARE(json(QStringLiteral("[plugin.testAuth(anna, ''), plugin.testAuth('  ', annaPw), plugin.testAuth(anna, '', '127.0.0.1')]")),
             QStringLiteral("[false,false,false]"));
    // Nothing was sent for those.
    QCOMPARE(serverLogSince(mark).connections, 0);
}

// The usual server has to stop first, since the plain one takes its port. With ldapAllowPlain at
// its default, it is the loopback address that permits the second link without TLS.
void tst_PluginLdap::testAuthWithoutTlsOnLoopback()
{
    m_slapd.stop();
    SlapdServer plain;
    QVERIFY2(plain.start(false), qPrintable(plain.error()));
    // This machine's server gets the password in plain when it has no TLS.
    QCOMPARE(json(QStringLiteral("[plugin.testAuth(anna, annaPw, 'localhost'), plugin.testAuth(anna, 'wrong', '127.0.0.1')]")),
             QStringLiteral("[true,false]"));
    // The server refused StartTLS; the password went over a fresh link.
    QTRY_VERIFY2(plain.log().count("oid=1.3.6.1.4.1.1466.20037") == 2, plain.log().constData());
    // Two links for each check, besides the one start() made.
    QTRY_COMPARE(plain.logCount("ACCEPT"), 5);
}

// Sends one secret down several failing paths with tracing on: wrong password, unknown entry,
// malformed DN, testAuth and a closed port. It must then be missing from the host's log, from what
// the script got back and from slapd's log.
void tst_PluginLdap::noPasswordInTheLogs()
{
    const QString secret = QStringLiteral("Qz-secret-8841");
    eval(QStringLiteral("l.traceLog = true; plugin.traceLog = true; var results = [l.bind(anna, '%1'),"
                        " l.bind('cn=nobody,dc=localhost', '%1'), l.bind('not a dn', '%1'), l.search(['cn'], '(bad'),"
                        " plugin.testAuth(anna, '%1', 'localhost'), l.last_error]; l.ldap_host = 'localhost:1';"
                        " l.ldap_pass = '%1'; results.push(l.bind(anna), l.bind(anna, '%1'), l.last_error);")
             .arg(secret));
    // Both messages have to be there first: an empty log would pass the checks below without
    // proving anything.
    QTRY_VERIFY(m_host.logHas(QStringLiteral("ldap bind error")));
    QVERIFY2(m_host.logHas(QStringLiteral("ldap_search_ext_s error")), qPrintable(m_host.logSince()));
    QVERIFY(!m_host.logSince().contains(secret));
    QVERIFY(!text(QStringLiteral("JSON.stringify(results)")).contains(secret));
    QVERIFY(!m_slapd.log().contains(secret.toLatin1()));
    // init() replaces `l`, but the plug-in object is shared, so its tracing would go on in the
    // next tests.
    eval(QStringLiteral("l.traceLog = false; plugin.traceLog = false"));
}

// Keeps one TLS link and one plain link open across a server restart. The plain one meets the loss
// in a search, the TLS one in unbind(), after which the same object can bind to the new server.
void tst_PluginLdap::serverGoneWhileBound()
{
    QCOMPARE(json(QStringLiteral("var gone = new Ldap(); gone.ldap_host = '127.0.0.1:636'; var plainLink = new Ldap();"
                                 " plainLink.ldap_host = '127.0.0.1:389';"
                                 " [gone.bind(anna, annaPw), plainLink.bind(), gone.isBind, plainLink.isBind]")),
             QStringLiteral("[true,true,true,true]"));
    m_slapd.stop();
    QVERIFY2(m_slapd.start(true), qPrintable(m_slapd.error()));
    // Both links were dropped by the server; what is written into them now
    // fails instead of ending the host.
    QCOMPARE(json(QStringLiteral("var r = plainLink.search(['uid'], '(uid=anna)'); [r.err, plainLink.isBind]")),
             QStringLiteral("[true,false]"));
    eval(QStringLiteral("gone.unbind()"));
    QCOMPARE(json(QStringLiteral("[gone.isBind, gone.bind(anna, annaPw), gone.isBind]")), QStringLiteral("[false,true,true]"));
}

// The interval is held between 0 and 3600000 ms: -5 becomes 0 and 1e9 becomes an hour.
void tst_PluginLdap::backoffInterval_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("read");
    QTest::newRow("off") << "0" << "0";
    QTest::newRow("negative") << "-5" << "0";
    QTest::newRow("a second") << "1000" << "1000";
    QTest::newRow("above an hour") << "1e9" << "3600000";
}

void tst_PluginLdap::backoffInterval()
{
    QFETCH(QString, written);
    QFETCH(QString, read);
    QCOMPARE(text(QStringLiteral("plugin.ldapBackoffMs = %1; plugin.ldapBackoffMs").arg(written)), read);
}

// A call to a directory that did not answer holds the post's thread for
// its time-out once; until the back-off interval has passed, every call to
// that directory, from any object, answers at once with the same error,
// and the log says so once.
void tst_PluginLdap::directoryThatDoesNotAnswer_data()
{
    // `closed` holds the port without listening, `host` takes the port at %1, `setUp` is script
    // run before the call under test, and `code` is the last_err it must leave: -5 for a time-out,
    // -1 for a refused connection.
    QTest::addColumn<int>("manner");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("setUp");
    QTest::addColumn<QString>("call");
    QTest::addColumn<int>("code");
    const int silent = int(HostileDirectory::Manner::Silent);
    const QString bind = QStringLiteral("d.bind(anna, annaPw)");
    QTest::newRow("bind, silent") << silent << false << "127.0.0.1:%1" << "" << bind << -5;
    // A byte every 200 ms keeps the link busy, which must not stretch the 500 ms limit.
    QTest::newRow("bind, dripping") << int(HostileDirectory::Manner::Dripping) << false << "127.0.0.1:%1" << "" << bind << -5;
    QTest::newRow("bind, closed port") << silent << true << "127.0.0.1:%1" << "" << bind << -1;
    QTest::newRow("ldaps, silent") << silent << false << "ldaps://127.0.0.1:%1" << "" << bind << -5;
    QTest::newRow("search, silent") << silent << false << "127.0.0.1:%1" << "" << "d.search([])" << -5;
    // The bind is answered under a generous limit; then the limit drops to 500 ms for the search,
    // which gets no answer.
    QTest::newRow("search on a bound link") << int(HostileDirectory::Manner::AnswersBinds) << false << "127.0.0.1:%1"
                                            << "d.timeout = 20000; d.bind(); d.timeout = 500;" << "d.search([])" << -5;
}

void tst_PluginLdap::directoryThatDoesNotAnswer()
{
    QFETCH(int, manner);
    QFETCH(bool, closed);
    QFETCH(QString, host);
    QFETCH(QString, setUp);
    QFETCH(QString, call);
    QFETCH(int, code);
    HostileDirectory directory;
    directory.setManner(HostileDirectory::Manner(manner));
    QVERIFY(closed ? directory.bindClosed() : directory.listen());
    const QString address = host.arg(directory.port());
    eval(QStringLiteral("plugin.ldapBackoffMs = 60000; var d = new Ldap(); d.ldap_host = '%1'; d.timeout = 500; %2")
             .arg(address, setUp));
    const QString outcome = json(QStringLiteral("var r = %1; [r === true, d.last_err, d.isBind]").arg(call));
    QCOMPARE(outcome, QStringLiteral("[false,%1,false]").arg(code));
    const QString error = text(QStringLiteral("d.last_error"));
    // The held port starts listening only after the failed call, so that a new try by the calls
    // below would be counted. The refused first call itself counts as 0.
    if (closed)
        QVERIFY(directory.listen());
    const int tries = directory.connections();
    QCOMPARE(tries, closed ? 0 : 1);
    // Other objects get the same answer without a try, by bind and by search.
    eval(QStringLiteral("var e = new Ldap(); e.ldap_host = '%1'; e.timeout = 500;").arg(address));
    // `e` must repeat the text and code that `d` got from the real failure, and must not keep the
    // user name.
    QCOMPARE(json(QStringLiteral("[e.bind(anna, annaPw).errStr, e.last_err, e.isBind, e.ldap_user]")),
             json(QStringLiteral("[d.last_error, d.last_err, false, '']")));
    QCOMPARE(json(QStringLiteral("[e.search([]).err, e.last_err]")), QStringLiteral("[true,%1]").arg(code));
    QCOMPARE(text(QStringLiteral("e.last_error")), text(QStringLiteral("d.last_error")));
    // The same count as before shows that none of e's calls reached the directory.
    QCOMPARE(directory.connections(), tries);
    QCOMPARE(spellsLogged(), 1);
    QVERIFY2(m_host.logHas(address.section(QLatin1Char(':'), -1)), qPrintable(m_host.logSince()));
    // Without this, two empty texts would have passed the comparisons above as equal.
    QVERIFY(!error.isEmpty());
}

// The two directories share an address and differ only in port, so a back-off must go by both: b's
// first call still makes a try of its own although a's directory is already left alone.
void tst_PluginLdap::backoffIsPerDirectory()
{
    HostileDirectory first;
    HostileDirectory second;
    QVERIFY(first.listen());
    QVERIFY(second.listen());
    eval(QStringLiteral("plugin.ldapBackoffMs = 60000; var a = new Ldap(); a.ldap_host = '127.0.0.1:%1'; a.timeout = 500;"
                        " var b = new Ldap(); b.ldap_host = '127.0.0.1:%2'; b.timeout = 500;")
             .arg(first.port())
             .arg(second.port()));
    QCOMPARE(json(QStringLiteral("[a.bind().err, a.last_err]")), QStringLiteral("[true,-5]"));
    QCOMPARE(json(QStringLiteral("[b.bind().err, b.last_err]")), QStringLiteral("[true,-5]"));
    QCOMPARE(json(QStringLiteral("[a.bind().err, b.bind().err]")), QStringLiteral("[true,true]"));
    QCOMPARE(first.connections(), 1);
    QCOMPARE(second.connections(), 1);
    QCOMPARE(spellsLogged(), 2);
    // The directory on this machine answers all the while.
    QCOMPARE(text(QStringLiteral("l.bind(anna, annaPw)")), QStringLiteral("true"));
}

// Follows the connection count through two spells: the first call makes 1, a call within the
// interval adds none, the one after it makes 2, the answered bind 3 and the failure after that 4.
// Only the first failure of a spell is logged, which gives two lines.
void tst_PluginLdap::spellEndsAfterTheIntervalAndWithAnAnswer()
{
    HostileDirectory directory;
    QVERIFY(directory.listen());
    eval(QStringLiteral("plugin.ldapBackoffMs = 60000; var d = new Ldap(); d.ldap_host = '127.0.0.1:%1'; d.timeout = 500;")
             .arg(directory.port()));
    QCOMPARE(text(QStringLiteral("d.bind(); d.last_err")), QStringLiteral("-5"));
    QCOMPARE(text(QStringLiteral("d.bind(); d.last_err")), QStringLiteral("-5"));
    QCOMPARE(directory.connections(), 1);
    // The first call after the interval tries again; no answer goes on
    // with the same spell, without another log line.
    eval(QStringLiteral("plugin.ldapBackoffMs = 1"));
    QElapsedTimer interval;
    interval.start();
    // elapsed() counts whole milliseconds, so a value above 1 means that the new interval of 1 ms
    // has passed.
    QTRY_VERIFY(interval.elapsed() > 1);
    QCOMPARE(text(QStringLiteral("d.bind(); d.last_err")), QStringLiteral("-5"));
    QCOMPARE(directory.connections(), 2);
    QCOMPARE(spellsLogged(), 1);
    // An answer ends the spell: the next failure is another one.
    directory.setManner(HostileDirectory::Manner::AnswersBinds);
    interval.restart();
    QTRY_VERIFY(interval.elapsed() > 1);
    // The long limit keeps a slow machine from turning the answered bind into another failure; the
    // short one returns for the next calls.
    QCOMPARE(text(QStringLiteral("d.timeout = 20000; var r = d.bind(); d.unbind(); d.timeout = 500; r")), QStringLiteral("true"));
    directory.setManner(HostileDirectory::Manner::Silent);
    // Another interval, so that the log does not fold the line into the first.
    eval(QStringLiteral("plugin.ldapBackoffMs = 50000"));
    QCOMPARE(text(QStringLiteral("d.bind(); d.last_err")), QStringLiteral("-5"));
    QCOMPARE(text(QStringLiteral("d.bind(); d.last_err")), QStringLiteral("-5"));
    QCOMPARE(directory.connections(), 4);
    QCOMPARE(spellsLogged(), 2);
}

// testAuth of this machine's directory: StartTLS is not answered, or its
// TLS handshake is not. One connection, no second one in plain, and the
// next checks answer false at once while the plug-in says how long. (Its
// log line goes to the server of the host, which this test's server is
// not: the sample's test reads it.)
void tst_PluginLdap::testAuthAgainstADirectoryThatDoesNotAnswer_data()
{
    QTest::addColumn<int>("manner");
    QTest::newRow("StartTLS unanswered") << int(HostileDirectory::Manner::Silent);
    QTest::newRow("TLS handshake unanswered") << int(HostileDirectory::Manner::AnswersBinds);
}

// testAuth goes to port 389, so slapd has to give that port up first; init() starts it again for
// the next row.
void tst_PluginLdap::testAuthAgainstADirectoryThatDoesNotAnswer()
{
    QFETCH(int, manner);
    m_slapd.stop();
    HostileDirectory directory;
    directory.setManner(HostileDirectory::Manner(manner));
    QVERIFY(directory.listen(389));
    eval(QStringLiteral("plugin.ldapBackoffMs = 60000"));
    // Asking for the remaining time makes no connection: the 1 expected below comes from testAuth
    // alone.
    QCOMPARE(json(QStringLiteral("[plugin.testAuthBackoffMs(anna, '127.0.0.1'), plugin.testAuth(anna, annaPw, '127.0.0.1')]")),
             QStringLiteral("[0,false]"));
    QCOMPARE(directory.connections(), 1);
    // A domain given as an argument and one after "@" lead to the same back-off, while a domain
    // not asked before has none. Expecting more than 50000 of 60000 ms allows 10 s for slow steps.
    QCOMPARE(json(QStringLiteral("[plugin.testAuth(anna, annaPw, '127.0.0.1'), plugin.testAuth(anna + '@127.0.0.1', annaPw),"
                                 " plugin.testAuthBackoffMs(anna, '127.0.0.1') > 50000,"
                                 " plugin.testAuthBackoffMs(anna + '@127.0.0.1') > 50000, plugin.testAuthBackoffMs(anna, 'other')]")),
             QStringLiteral("[false,false,true,true,0]"));
    QCOMPARE(directory.connections(), 1);
}

// An empty name gives false from each of the four calls. An unknown name gives false from the two
// user calls but an empty list from the two list calls.
void tst_PluginLdap::localUsers_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("result");
    QTest::newRow("exists") << "plugin.loc_user_exist('vornanna')" << "true";
    // Four backslashes here are two in the script and one in the name; the part before it is
    // dropped.
    QTest::newRow("with domain") << "plugin.loc_user_exist('DOM\\\\vornanna')" << "true";
    QTest::newRow("with at") << "plugin.loc_user_exist('vornanna@dom', 'other')" << "true";
    QTest::newRow("missing") << "plugin.loc_user_exist('vornnobody')" << "false";
    // The part after the backslash is the name, so this asks for a user x.
    QTest::newRow("domain is not looked up") << "plugin.loc_user_exist('vornanna\\\\x')" << "false";
    QTest::newRow("empty exists") << "plugin.loc_user_exist('')" << "false";
    QTest::newRow("empty info") << "plugin.loc_user_info('')" << "false";
    QTest::newRow("missing info") << "plugin.loc_user_info('vornnobody')" << "false";
    QTest::newRow("empty groups") << "plugin.loc_groups_user('')" << "false";
    QTest::newRow("missing groups") << "plugin.loc_groups_user('vornnobody')" << "[]";
    QTest::newRow("empty group") << "plugin.loc_group_users('')" << "false";
    QTest::newRow("missing group") << "plugin.loc_group_users('vornnogroup')" << "[]";
    QTest::newRow("group without members") << "plugin.loc_group_users('vornempty')" << "[]";
}

void tst_PluginLdap::localUsers()
{
    QFETCH(QString, call);
    QFETCH(QString, result);
    QCOMPARE(json(call), result);
}

// Both texts come from the account's comment field up to its first comma, so the room and
// telephone after it are dropped; an empty field gives empty texts.
void tst_PluginLdap::localUserInfo()
{
    QCOMPARE(json(QStringLiteral("plugin.loc_user_info('SHOP\\\\vornanna')")),
             QStringLiteral("{\"comment\":\"Anna Petrova\",\"full_name\":\"Anna Petrova\",\"name\":\"vornanna\"}"));
    QCOMPARE(json(QStringLiteral("plugin.loc_user_info('vornboris')")),
             QStringLiteral("{\"comment\":\"\",\"full_name\":\"\",\"name\":\"vornboris\"}"));
}

// vornkassa stands in the group file under two ids and comes back once. vornstaff is the primary
// group of vornboris and also lists him, and comes back once too.
void tst_PluginLdap::groupsWithoutDuplicates()
{
    QCOMPARE(json(QStringLiteral("plugin.loc_groups_user('vornanna')")), QStringLiteral("[\"vornanna\",\"vornstaff\",\"vornkassa\"]"));
    QCOMPARE(json(QStringLiteral("plugin.loc_groups_user('vornboris')")), QStringLiteral("[\"vornstaff\"]"));
}

void tst_PluginLdap::groupMembers()
{
    char name[256] = {};
    // Asking for one byte less than the zeroed buffer holds keeps the name terminated even when it
    // is cut.
    QCOMPARE(::gethostname(name, sizeof(name) - 1), 0);
    const QString host = QString::fromLocal8Bit(name);
    QVERIFY(!host.isEmpty());
    // vornvera is in no member list and is found by the primary group id 7202. Without a domain
    // the machine's name goes in front; sorting makes the check independent of the order.
    QCOMPARE(text(QStringLiteral("plugin.loc_group_users('vornstaff').map(function (m) {"
                                 " return [m.type, m.name, m.name_domain].join(' '); }).sort().join('|')")),
             QStringLiteral("User vornanna %1\\vornanna|User vornboris %1\\vornboris|User vornvera %1\\vornvera").arg(host));
    // The domain in the group text takes the place of the machine's name. This group lists no
    // members, so its one user comes from the primary group id 7201.
    QCOMPARE(text(QStringLiteral("plugin.loc_group_users('SHOP\\\\vornanna').map(function (m) { return m.name_domain; }).join()")),
             QStringLiteral("SHOP\\vornanna"));
    QCOMPARE(text(QStringLiteral("plugin.loc_group_users('vornkassa', 'DOM').length")), QStringLiteral("1"));
}

int main(int argc, char** argv)
{
    // unshare moves only the calling thread, so it has to run before the application can start
    // others; threads and processes started later inherit the namespaces.
    LdapSandbox::enter();
    PostHostApplication application(argv[0]);
    tst_PluginLdap test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pluginldap.moc"
