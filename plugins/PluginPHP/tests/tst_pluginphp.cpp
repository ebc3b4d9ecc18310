#include <QtTest>

#include <QCryptographicHash>
#include <QScopeGuard>

#include <csignal>

#include <memory>
#include <vector>

#include "rawhttpclient.h"
#include "servicetree.h"

// PHP pages answered by a post of the running service through the staged
// PHP plug-in: Debian's php-cgi for what real pages do, small shell programs
// in its place for what it cannot be made to do.
class tst_PluginPhp : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void pages_data();
    void pages();
    void bodyGoesInWhole();
    void truncatedBodyIsAnError();
    void callbackGetsTheFields();
    void brokenOutputIsAnError_data();
    void brokenOutputIsAnError();
    void slowLoneRequestTimesOut();
    void timeoutHasAFloor_data();
    void timeoutHasAFloor();
    void versionFromTheInterpreter();
    void runRefusedWithoutInterpreter();
    void passwordReachesThePageOnly();
    void boundsHaveDefaults_data();
    void boundsHaveDefaults();
    void pageOutputIsNoTemplate();
    void failingTemplateLeavesThePostWell_data();
    void failingTemplateLeavesThePostWell();
    void childrenAreBounded();
    void waitingRequestIsAnsweredBusy();
    void answerIsBounded_data();
    void answerIsBounded();
    void stubbornChildIsKilled();
    void pagesProcessesEndWithTheRequest_data();
    void pagesProcessesEndWithTheRequest();
    void malformedStatusIsBadGateway_data();
    void malformedStatusIsBadGateway();
};

namespace {

const QString kPhpCgi = QStringLiteral("/usr/bin/php-cgi");
// What the runner says when a request's connection is gone before its answer.
const QString kLostHttp = QStringLiteral("потерян http");

// A service whose post p1 answers /p1/<page> with the page of that name in
// its folder pages/: by a plain run, or by run_tmpl with a callback that
// answers the fields it was given as JSON. Beside it the post alive answers
// "alive" throughout.
class PhpSite
{
public:
    enum Mode { Plain, Callback };

    bool serve(const QString& cgiPath, Mode mode = Plain, const QString& setup = QString());
    bool writePage(const QString& name, const QByteArray& text)
    {
        return tree.install().writeFile(QStringLiteral("stuff/p1/pages/") + name, text);
    }
    // A program that stands in for php-cgi, answering "-v" as it does; the
// path to give phpCgiPath.
    QString writeProgram(const QString& name, const QByteArray& shellText);
    QByteArray get(const QString& target, const QByteArray& headers = QByteArray())
    {
        return tree.get(QStringLiteral("/p1/") + target, headers);
    }
    QString log() { return tree.output(); }
    // A stand-in that holds each page's child until openGate(page).
    QString writeGatedProgram();
    bool openGate(const QString& page)
    {
        return tree.install().writeFile(QStringLiteral("gates/") + page, QByteArray());
    }
    bool aliveAnswers() { return ServiceTree::bodyOf(tree.get(QStringLiteral("/alive/"))) == "alive"; }
    // The host's child processes now.
    int children();
    // The most memory the host has held so far, in KiB.
    qint64 peakKib();
    qint64 hostPid() { return tree.install().process().processId(); }

    ServiceTree tree;
};

const char kPlainCmd[] = R"(function ans(http) {
    if (php.run(pages + http.pathLast, http, post))
        post.moveConnectionToDelay();
    else
        http.respPlainText('refused');
}
)";

const char kCallbackCmd[] = R"(function ans(http) {
    var started = php.run_tmpl(pages + http.pathLast, http, post, function (got) {
        post.removeDelayConnection(this);
        this.respPlainText(JSON.stringify({header: got.header, body: String(got.body), textContent: got.textContent}));
    });
    if (started)
        post.moveConnectionToDelay();
    else
        http.respPlainText('refused');
}
)";

bool PhpSite::serve(const QString& cgiPath, Mode mode, const QString& setup)
{
    const QString pages = tree.install().path(QStringLiteral("stuff/p1/pages/"));
    tree.addPost(QStringLiteral("p1"), QStringLiteral("var pages = '%1';\n").arg(pages)
                                           + QLatin1String(mode == Plain ? kPlainCmd : kCallbackCmd));
    tree.addPost(QStringLiteral("alive"), QStringLiteral("function ans(http) { http.respPlainText('alive'); }\n"));
    const QString init = QStringLiteral("var php = post.loadPlugin('PluginPHP');\n%1\n%2\n"
                                        "post.log('i', 'php ready ' + php.php_version);\n")
                             .arg(cgiPath.isEmpty() ? QString() : QStringLiteral("php.phpCgiPath = '%1';").arg(cgiPath),
                                  setup);
    return tree.isReady() && tree.install().copyPlugins({QStringLiteral("libVornPluginPHP.so")})
           && tree.writeScript(QStringLiteral("p1"), QStringLiteral("init.js"), init) && tree.serve()
           && tree.waitFor(QStringLiteral("php ready"));
}

QString PhpSite::writeProgram(const QString& name, const QByteArray& shellText)
{
    const QString relative = QStringLiteral("bin/") + name;
    if (!tree.install().writeFile(relative, "#!/bin/sh\n[ \"$1\" = -v ] && { echo 'PHP 0.1-standin (cgi-fcgi)'; exit 0; }\n"
                                                + shellText))
        return QString();
    const QString path = tree.install().path(relative);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

int PhpSite::children()
{
    const QByteArray parent = QByteArray::number(hostPid());
    int count = 0;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!entry.at(0).isDigit() || !stat.open(QIODevice::ReadOnly))
            continue;
        // pid (name) state ppid: the name may hold blanks, the rest follows its ")".
        const QByteArray line = stat.readAll();
        if (line.mid(line.lastIndexOf(')') + 2).split(' ').value(1) == parent)
            ++count;
    }
    return count;
}

qint64 PhpSite::peakKib()
{
    QFile status(QStringLiteral("/proc/%1/status").arg(hostPid()));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Requests sent at once, each on its own connection, answered in any order.
class Clients
{
public:
    Clients(quint16 port, int count, const QByteArray& target)
    {
        for (int i = 0; i < count; ++i) {
            m_clients.push_back(std::make_unique<RawHttpClient>(port));
            m_clients.back()->send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        }
    }
    QList<QByteArray> answers(int timeoutMs)
    {
        QList<QByteArray> all;
        for (const auto& client : m_clients)
            all << client->nextAnswer(timeoutMs);
        return all;
    }

private:
    std::vector<std::unique_ptr<RawHttpClient>> m_clients;
};

// The gate of a page is a file named after it in the folder gates/.
QString PhpSite::writeGatedProgram()
{
    const QString gates = tree.install().path(QStringLiteral("gates"));
    if (!QDir().mkpath(gates))
        return QString();
    return writeProgram(QStringLiteral("gated-cgi"),
                        QStringLiteral("gate=%1/$(basename \"$SCRIPT_FILENAME\")\n"
                                       "until [ -e \"$gate\" ]; do sleep 0.05; done\n"
                                       "printf 'Content-Type: text/plain\\r\\n\\r\\nthrough'\n")
                            .arg(gates)
                            .toUtf8());
}

QByteArray statusLine(const QByteArray& answer)
{
    return answer.left(answer.indexOf("\r\n"));
}

} // namespace

void tst_PluginPhp::initTestCase()
{
    QVERIFY2(QFileInfo(kPhpCgi).isExecutable(), "php-cgi is installed by scripts/deps.sh");
}

void tst_PluginPhp::pages_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QByteArray>("headerLine");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("query and a header the page sets")
        << QByteArray("<?php header('X-Page: seen'); echo 'q=' . $_GET['q'] . ' ' . $_SERVER['REQUEST_METHOD'];")
        << "?q=abc" << QByteArray("HTTP/1.1 200 OK") << QByteArray("X-Page: seen") << QByteArray("q=abc GET");
    QTest::newRow("a status the page sets")
        << QByteArray("<?php http_response_code(404); echo 'gone';") << "" << QByteArray("HTTP/1.1 404 Not Found")
        << QByteArray("Content-type: text/html; charset=UTF-8") << QByteArray("gone");
    QTest::newRow("no templates in a text answer")
        << QByteArray("<?php header('Content-Type: text/html; charset=UTF-8'); echo '<b><!--= 6*7 --></b>';") << ""
        << QByteArray("HTTP/1.1 200 OK") << QByteArray("Content-Type: text/html; charset=UTF-8")
        << QByteArray("<b><!--= 6*7 --></b>");
    QTest::newRow("no templates in an image")
        << QByteArray("<?php header('Content-Type: image/png'); echo \"<!--= 6*7 -->\\0\\x89\";") << ""
        << QByteArray("HTTP/1.1 200 OK") << QByteArray("Content-Type: image/png")
        << QByteArray("<!--= 6*7 -->\0\x89", 15);
}

void tst_PluginPhp::pages()
{
    QFETCH(QByteArray, page);
    QFETCH(QString, query);
    PhpSite site;
    QVERIFY(site.writePage(QStringLiteral("page.php"), page));
    QVERIFY2(site.serve(kPhpCgi), qPrintable(site.log()));
    const QByteArray answer = site.get(QStringLiteral("page.php") + query);
    QTEST(statusLine(answer), "status");
    QFETCH(QByteArray, headerLine);
    QVERIFY2(answer.contains("\r\n" + headerLine + "\r\n"), answer.constData());
    QTEST(ServiceTree::bodyOf(answer), "body");
}

// A body larger than a pipe holds reaches the page byte for byte while the
// host goes on serving.
void tst_PluginPhp::bodyGoesInWhole()
{
    PhpSite site;
    QVERIFY(site.writePage(QStringLiteral("body.php"),
                           "<?php $b = file_get_contents('php://input'); echo strlen($b) . ' ' . md5($b);"));
    QVERIFY2(site.serve(kPhpCgi), qPrintable(site.log()));
    QByteArray body;
    for (int i = 0; body.size() < 300000; ++i)
        body += QByteArray::number(i) + ' ';
    const QByteArray answer = site.tree.request("POST /p1/body.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\n"
                                                "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    QCOMPARE(statusLine(answer), QByteArray("HTTP/1.1 200 OK"));
    QCOMPARE(ServiceTree::bodyOf(answer),
             QByteArray::number(body.size()) + ' ' + QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex());
}

// A page that stops reading its body has not seen it whole: what it wrote
// is not sent.
void tst_PluginPhp::truncatedBodyIsAnError()
{
    PhpSite site;
    QVERIFY(site.writePage(QStringLiteral("x.php"), "<?php echo 1;"));
    QVERIFY2(site.serve(site.writeProgram(QStringLiteral("deaf-cgi"),
                                          "head -c 10 >/dev/null; printf 'Content-Type: text/plain\\r\\n\\r\\nfrom part of the body'\n")),
             qPrintable(site.log()));
    const QByteArray body(1 << 20, 'b');
    const QByteArray answer = site.tree.request("POST /p1/x.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\n"
                                                "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    QCOMPARE(statusLine(answer), QByteArray("HTTP/1.1 500 Internal Server Error"));
    QCOMPARE(ServiceTree::bodyOf(answer), QByteArray());
}

// The callback gets the output split, as the page wrote it.
void tst_PluginPhp::callbackGetsTheFields()
{
    PhpSite site;
    QVERIFY(site.writePage(QStringLiteral("t.php"), "<?php header('Content-Type: text/html'); echo '<i><!--= 2+3 --></i>';"));
    QVERIFY2(site.serve(kPhpCgi, PhpSite::Callback), qPrintable(site.log()));
    const QByteArray answer = site.get(QStringLiteral("t.php"));
    QCOMPARE(statusLine(answer), QByteArray("HTTP/1.1 200 OK"));
    const QJsonObject got = QJsonDocument::fromJson(ServiceTree::bodyOf(answer)).object();
    QCOMPARE(got.value(QStringLiteral("body")).toString(), QStringLiteral("<i><!--= 2+3 --></i>"));
    QCOMPARE(got.value(QStringLiteral("textContent")).toBool(), true);
    const QString header = got.value(QStringLiteral("header")).toString();
    QVERIFY2(header.contains(QStringLiteral("Content-type: text/html;charset=UTF-8\r\n")), qPrintable(header));
    QVERIFY2(header.endsWith(QStringLiteral("\r\n")) && !header.endsWith(QStringLiteral("\r\n\r\n")), qPrintable(header));
}

void tst_PluginPhp::brokenOutputIsAnError_data()
{
    QTest::addColumn<QByteArray>("program");
    QTest::newRow("output without a head") << QByteArray("cat >/dev/null; printf 'secret text, no head'\n");
    QTest::newRow("a crash before any output") << QByteArray("kill -SEGV $$\n");
    QTest::newRow("a crash after some output") << QByteArray("printf 'Content-Type: text/plain\\r\\n'; kill -SEGV $$\n");
}

void tst_PluginPhp::brokenOutputIsAnError()
{
    QFETCH(QByteArray, program);
    PhpSite site;
    QVERIFY(site.writePage(QStringLiteral("x.php"), "<?php echo 1;"));
    QVERIFY2(site.serve(site.writeProgram(QStringLiteral("broken-cgi"), program)), qPrintable(site.log()));
    const QByteArray answer = site.get(QStringLiteral("x.php"));
    QCOMPARE(statusLine(answer), QByteArray("HTTP/1.1 500 Internal Server Error"));
    QCOMPARE(ServiceTree::bodyOf(answer), QByteArray());
    QTRY_COMPARE(site.children(), 0);
    QVERIFY(site.aliveAnswers());
    QVERIFY2(!site.log().contains(kLostHttp), qPrintable(site.log()));
}

// The time limit holds for a request that is alone: the check that finds
// it not quite over the limit comes again.
void tst_PluginPhp::slowLoneRequestTimesOut()
{
    PhpSite site;
    QVERIFY(site.writePage(QStringLiteral("slow.php"), "<?php sleep(30);"));
    QVERIFY2(site.serve(site.writeProgram(QStringLiteral("slow-cgi"), "exec sleep 30\n"), PhpSite::Plain,
                        QStringLiteral("php.timeout = 1001;")),
             qPrintable(site.log()));
    const QByteArray answer = site.get(QStringLiteral("slow.php"));
    QCOMPARE(statusLine(answer), QByteArray("HTTP/1.1 408 Request Timeout"));
    QCOMPARE(ServiceTree::bodyOf(answer), QByteArray("408 Request Timeout\r\n"));
    QVERIFY2(site.tree.waitFor(QStringLiteral("прекращена обработка файла .*slow.php")), qPrintable(site.log()));
    QTRY_COMPARE(site.children(), 0);
    QVERIFY(site.aliveAnswers());
    QVERIFY2(!site.log().contains(kLostHttp), qPrintable(site.log()));
}

void tst_PluginPhp::timeoutHasAFloor_data()
{
    QTest::addColumn<int>("set");
    QTest::addColumn<int>("stored");
    QTest::newRow("a second is taken for the default") << 1000 << 30000;
    QTest::newRow("nothing is taken for the default") << 0 << 30000;
    QTest::newRow("just over a second stays") << 1001 << 1001;
    QTest::newRow("a minute stays") << 60000 << 60000;
}

void tst_PluginPhp::timeoutHasAFloor()
{
    QFETCH(int, set);
    PhpSite site;
    QVERIFY2(site.serve(kPhpCgi, PhpSite::Plain, QStringLiteral("php.timeout = %1; post.log('i', 'limit ' + php.timeout + ' ms');").arg(set)),
             qPrintable(site.log()));
    QFETCH(int, stored);
    QVERIFY2(site.log().contains(QStringLiteral("limit %1 ms").arg(stored)), qPrintable(site.log()));
}

// The version is the second word of what "-v" prints first; a name that
// names nothing leaves path and version as they were.
void tst_PluginPhp::versionFromTheInterpreter()
{
    QProcess query;
    query.start(kPhpCgi, {QStringLiteral("-v")});
    QVERIFY(query.waitForFinished());
    const QString version = QString::fromLocal8Bit(query.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0).section(QLatin1Char(' '), 1, 1);
    QVERIFY(!version.isEmpty());
    PhpSite site;
    QVERIFY2(site.serve(kPhpCgi, PhpSite::Plain,
                        QStringLiteral("php.phpCgiPath = 'no-such-cgi'; post.log('i', 'kept ' + php.phpCgiPath + ' ' + php.php_version);")),
             qPrintable(site.log()));
    QVERIFY2(site.log().contains(QStringLiteral("php ready ") + version), qPrintable(site.log()));
    QVERIFY2(site.log().contains(QStringLiteral("kept %1 %2").arg(kPhpCgi, version)), qPrintable(site.log()));
    QVERIFY2(site.log().contains(QStringLiteral("не найден обработчик %1/bin/no-such-cgi").arg(site.tree.install().root())),
             qPrintable(site.log()));
}

void tst_PluginPhp::runRefusedWithoutInterpreter()
{
    PhpSite site;
    QVERIFY(site.writePage(QStringLiteral("x.php"), "<?php echo 1;"));
    QVERIFY2(site.serve(QString()), qPrintable(site.log()));
    QCOMPARE(ServiceTree::bodyOf(site.get(QStringLiteral("x.php"))), QByteArray("refused"));
    QVERIFY2(site.log().contains(QRegularExpression(QStringLiteral("не найден обработчик PHP\\s*\\n"))), qPrintable(site.log()));
}

// The page gets the Basic credentials; the log, even at its most talkative
// with the runner's trace on, shows that they were given but not the secret.
void tst_PluginPhp::passwordReachesThePageOnly()
{
    PhpSite site;
    site.tree.setServerAttributes(QStringLiteral("logTrsh=\"5\""));
    QVERIFY(site.writePage(QStringLiteral("who.php"), "<?php echo $_SERVER['PHP_AUTH_USER'] . ':' . $_SERVER['PHP_AUTH_PW'];"));
    QVERIFY2(site.serve(kPhpCgi, PhpSite::Plain, QStringLiteral("php.traceLog = true;")), qPrintable(site.log()));
    const QByteArray credentials = "kassir:Pa55-word-7";
    const QByteArray answer = site.get(QStringLiteral("who.php"), "Authorization: Basic " + credentials.toBase64() + "\r\n");
    QCOMPARE(ServiceTree::bodyOf(answer), credentials);
    QVERIFY2(site.tree.waitFor(QStringLiteral("закончена обработка")), qPrintable(site.log()));
    const QString log = site.log() + QString::fromUtf8(site.tree.install().readFile(site.tree.install().todayLog()));
    QVERIFY2(log.contains(QStringLiteral("PHP_AUTH_PW=***")), qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("PHP_AUTH_USER=kassir")), qPrintable(log));
    QVERIFY2(!log.contains(QStringLiteral("Pa55-word-7")), qPrintable(log));
    QVERIFY2(!log.contains(QString::fromLatin1(credentials.toBase64())), qPrintable(log));
}

void tst_PluginPhp::boundsHaveDefaults_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("shown");
    QTest::newRow("defaults") << "" << "16 67108864 false";
    QTest::newRow("as set") << "php.childLimit = 3; php.maxAnswerBytes = 4096; php.evalOutputTemplates = true;"
                            << "3 4096 true";
    QTest::newRow("nothing is taken for the defaults")
        << "php.childLimit = 0; php.maxAnswerBytes = -1;" << "16 67108864 false";
}

void tst_PluginPhp::boundsHaveDefaults()
{
    QFETCH(QString, setup);
    PhpSite site;
    QVERIFY2(site.serve(kPhpCgi, PhpSite::Plain,
                        setup + QStringLiteral("post.log('i', 'bounds ' + php.childLimit + ' ' + php.maxAnswerBytes + ' '"
                                               " + php.evalOutputTemplates);")),
             qPrintable(site.log()));
    QFETCH(QString, shown);
    QVERIFY2(site.log().contains(QStringLiteral("bounds ") + shown), qPrintable(site.log()));
}

// A page that prints what its visitor sent prints a template marker as
// text: the host runs none of it unless the script asked for templates.
void tst_PluginPhp::pageOutputIsNoTemplate()
{
    PhpSite site;
    QVERIFY(site.writePage(QStringLiteral("echo.php"), "<?php header('Content-Type: text/plain'); echo $_GET['q'];"));
    QVERIFY2(site.serve(kPhpCgi), qPrintable(site.log()));
    const QString made = site.tree.install().path(QStringLiteral("data/made-by-visitor"));
    const QByteArray marker = QStringLiteral("<!--= (function () { var f = new File(); f.open('%1', 'w'); f.write('y');"
                                             " f.close(); return 6 * 7; })() -->")
                                  .arg(made)
                                  .toUtf8();
    const QByteArray answer = site.get(QStringLiteral("echo.php?q=") + QString::fromLatin1(marker.toPercentEncoding()));
    QCOMPARE(statusLine(answer), QByteArray("HTTP/1.1 200 OK"));
    QCOMPARE(ServiceTree::bodyOf(answer), marker);
    QVERIFY(!QFileInfo::exists(made));
}

// Templates asked for are evaluated; one that fails shows where and why,
// escaped, and leaves no exception behind to fail the post's next request.
void tst_PluginPhp::failingTemplateLeavesThePostWell_data()
{
    QTest::addColumn<QByteArray>("printed");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("evaluated") << QByteArray("<b><!--= 6*7 --></b>") << QByteArray("<b>42</b>");
    QTest::newRow("a name that is not there")
        << QByteArray("<i><!--= noSuchName --></i>")
        << QByteArray("<i>1:-1 &lt;global&gt;():(ReferenceError: Can't find variable: noSuchName)</i>");
    QTest::newRow("a throw of markup")
        << QByteArray("<i><!--= (function () { throw '<b>\"&'; })() --></i>")
        << QByteArray("<i>1:-1 &lt;anonymous&gt;():(&lt;b&gt;&quot;&amp;)</i>");
    QTest::newRow("an unpaired marker") << QByteArray("<i><!--= 1 --> <!--= 2") << QByteArray("<i>1 <!--= 2");
}

void tst_PluginPhp::failingTemplateLeavesThePostWell()
{
    QFETCH(QByteArray, printed);
    PhpSite site;
    QVERIFY(site.writePage(QStringLiteral("t.php"), "<?php header('Content-Type: text/html'); echo base64_decode('"
                                                        + printed.toBase64() + "');"));
    QVERIFY(site.writePage(QStringLiteral("ok.php"), "<?php echo 'fine';"));
    QVERIFY2(site.serve(kPhpCgi, PhpSite::Plain, QStringLiteral("php.evalOutputTemplates = true;")),
             qPrintable(site.log()));
    const QByteArray answer = site.get(QStringLiteral("t.php"));
    QCOMPARE(statusLine(answer), QByteArray("HTTP/1.1 200 OK"));
    QTEST(ServiceTree::bodyOf(answer), "body");
    const QByteArray next = site.get(QStringLiteral("ok.php"));
    QCOMPARE(statusLine(next), QByteArray("HTTP/1.1 200 OK"));
    QCOMPARE(ServiceTree::bodyOf(next), QByteArray("fine"));
}

// More requests than children: the children stay at the limit, the rest
// wait their turn and are all answered once the children end, and the
// host's other post answers meanwhile.
void tst_PluginPhp::childrenAreBounded()
{
    constexpr int kRequests = 24;
    constexpr int kDefaultLimit = 16;
    PhpSite site;
    site.tree.setServerAttributes(QStringLiteral("logTrsh=\"3\""));
    QVERIFY(site.writePage(QStringLiteral("x.php"), "<?php echo 1;"));
    QVERIFY2(site.serve(site.writeGatedProgram()), qPrintable(site.log()));
    Clients clients(site.tree.httpPort(), kRequests, "/p1/x.php");
    QVERIFY2(site.tree.waitFor(QStringLiteral("кол-во процессов: %1").arg(kRequests)), qPrintable(site.log()));
    QCOMPARE(site.children(), kDefaultLimit);
    QVERIFY(site.aliveAnswers());
    QVERIFY(site.openGate(QStringLiteral("x.php")));
    const QList<QByteArray> answers = clients.answers(20000);
    for (const QByteArray& answer : answers) {
        QCOMPARE(statusLine(answer), QByteArray("HTTP/1.1 200 OK"));
        QCOMPARE(ServiceTree::bodyOf(answer), QByteArray("through"));
    }
    QTRY_COMPARE(site.children(), 0);
}

// With one child, three requests in turn: the first holds the child until
// the others wait, the second gets it when the first ends, and the third,
// which gets none within the time limit, is answered 503. The limit of the
// second counts from its child's start.
void tst_PluginPhp::waitingRequestIsAnsweredBusy()
{
    PhpSite site;
    site.tree.setServerAttributes(QStringLiteral("logTrsh=\"3\""));
    for (const char* page : {"first.php", "second.php", "third.php"})
        QVERIFY(site.writePage(QLatin1String(page), "<?php echo 1;"));
    QVERIFY2(site.serve(site.writeGatedProgram(), PhpSite::Plain,
                        QStringLiteral("php.childLimit = 1; php.timeout = 3000;")),
             qPrintable(site.log()));
    std::vector<std::unique_ptr<RawHttpClient>> clients;
    for (const char* page : {"first.php", "second.php", "third.php"}) {
        clients.push_back(std::make_unique<RawHttpClient>(site.tree.httpPort()));
        clients.back()->send("GET /p1/" + QByteArray(page) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        QVERIFY2(site.tree.waitFor(QStringLiteral("кол-во процессов: %1").arg(clients.size())), qPrintable(site.log()));
    }
    RawHttpClient& first = *clients.at(0);
    RawHttpClient& second = *clients.at(1);
    RawHttpClient& third = *clients.at(2);
    QVERIFY(site.openGate(QStringLiteral("first.php")));
    QCOMPARE(ServiceTree::bodyOf(first.nextAnswer(10000)), QByteArray("through"));
    // The second has the child now; the third waits longer than the limit.
    const QByteArray busy = third.nextAnswer(10000);
    QCOMPARE(statusLine(busy), QByteArray("HTTP/1.1 503 Service Unavailable"));
    QCOMPARE(ServiceTree::bodyOf(busy), QByteArray("503 Service Unavailable\r\n"));
    QVERIFY2(site.tree.waitFor(QStringLiteral("не дождалась свободного процесса страница \\S*/third.php")),
             qPrintable(site.log()));
    QCOMPARE(statusLine(second.nextAnswer(10000)), QByteArray("HTTP/1.1 408 Request Timeout"));
    QVERIFY(site.aliveAnswers());
}

void tst_PluginPhp::answerIsBounded_data()
{
    const QByteArray head = "Content-Type: application/octet-stream\r\n\r\n";
    constexpr int kSet = 1 << 20;
    constexpr int kDefault = 64 << 20;
    constexpr qint64 kHuge = qint64(512) << 20;
    const QByteArray refused = "HTTP/1.1 502 Bad Gateway";
    QTest::addColumn<int>("setting");
    QTest::addColumn<int>("bound");
    QTest::addColumn<qint64>("written");
    QTest::addColumn<QByteArray>("status");
    QTest::newRow("the bound whole") << kSet << kSet << qint64(kSet - head.size()) << QByteArray("HTTP/1.1 200 OK");
    QTest::newRow("a byte beyond") << kSet << kSet << qint64(kSet - head.size() + 1) << refused;
    QTest::newRow("512 MiB") << kSet << kSet << kHuge << refused;
    QTest::newRow("512 MiB against the default") << 0 << kDefault << kHuge << refused;
}

// An output beyond the bound ends its page and is answered 502; the host
// never holds much more of it than the bound.
void tst_PluginPhp::answerIsBounded()
{
    QFETCH(int, setting);
    QFETCH(int, bound);
    QFETCH(qint64, written);
    PhpSite site;
    QVERIFY(site.writePage(QStringLiteral("big.php"), "<?php echo 1;"));
    const QByteArray program = "printf 'Content-Type: application/octet-stream\\r\\n\\r\\n'; head -c "
                               + QByteArray::number(written) + " /dev/zero\n";
    QVERIFY2(site.serve(site.writeProgram(QStringLiteral("big-cgi"), program), PhpSite::Plain,
                        QStringLiteral("php.maxAnswerBytes = %1;").arg(setting)),
             qPrintable(site.log()));
    const qint64 before = site.peakKib();
    const QByteArray answer = site.tree.request("GET /p1/big.php HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QTEST(statusLine(answer), "status");
    if (answer.startsWith("HTTP/1.1 200")) {
        QCOMPARE(ServiceTree::bodyOf(answer), QByteArray(int(written), '\0'));
    } else {
        QCOMPARE(ServiceTree::bodyOf(answer), QByteArray("502 Bad Gateway\r\n"));
        QVERIFY2(site.tree.waitFor(QStringLiteral("ответ страницы \\S*/big.php больше %1 байт").arg(bound)),
                 qPrintable(site.log()));
    }
    // Room for the copies an answer passes through and the host's own
    // growth; a host that read the whole output grew by a gigabyte.
    const qint64 roomKib = (4 * qint64(bound) + (32 << 20)) / 1024;
    const qint64 after = site.peakKib();
    QVERIFY2(after - before < roomKib, qPrintable(QStringLiteral("%1 KiB, then %2 KiB").arg(before).arg(after)));
    QTRY_COMPARE(site.children(), 0);
    QVERIFY(site.aliveAnswers());
}

// A child that ignores the request to end is ended all the same once its
// page is over the limit: it does not live on beside the next ones.
void tst_PluginPhp::stubbornChildIsKilled()
{
    PhpSite site;
    QVERIFY(site.writePage(QStringLiteral("stuck.php"), "<?php echo 1;"));
    QVERIFY2(site.serve(site.writeProgram(QStringLiteral("stuck-cgi"), "trap '' TERM\nexec sleep 60\n"),
                        PhpSite::Plain, QStringLiteral("php.timeout = 1001;")),
             qPrintable(site.log()));
    const QByteArray answer = site.get(QStringLiteral("stuck.php"));
    QCOMPARE(statusLine(answer), QByteArray("HTTP/1.1 408 Request Timeout"));
    QTRY_COMPARE(site.children(), 0);
    QVERIFY(site.aliveAnswers());
}

void tst_PluginPhp::pagesProcessesEndWithTheRequest_data()
{
    // Each page starts a sleep of its own length and writes its process
    // number into the file PIDFILE.
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArray>("status");
    QTest::newRow("exec, in the background")
        << QByteArray("<?php exec('sleep SECONDS > /dev/null 2>&1 & echo $! > PIDFILE'); echo 'started';")
        << QByteArray("HTTP/1.1 200 OK");
    // The sleep holds the output pipe, so the page waits until its time is up.
    QTest::newRow("exec, holding the output")
        << QByteArray("<?php exec('sleep SECONDS & echo $! > PIDFILE'); echo 'never';")
        << QByteArray("HTTP/1.1 408 Request Timeout");
    QTest::newRow("proc_open, left open")
        << QByteArray("<?php $p = proc_open('sleep SECONDS', [0 => ['pipe', 'r'], 1 => ['file', '/dev/null', 'w'],"
                      " 2 => ['file', '/dev/null', 'w']], $pipes);"
                      " file_put_contents('PIDFILE', proc_get_status($p)['pid']); echo 'opened';")
        << QByteArray("HTTP/1.1 200 OK");
}

// What a page starts itself ends when its request is answered or timed
// out, and no page's children are left. Before: every sleep ran on,
// adopted by init, after its page's answer.
void tst_PluginPhp::pagesProcessesEndWithTheRequest()
{
    QFETCH(QByteArray, page);
    PhpSite site;
    const QString pidFile = site.tree.install().path(QStringLiteral("page.pid"));
    // A length of its own, so that the test knows its sleep by it.
    const QByteArray seconds = QByteArray::number(100000 + QCoreApplication::applicationPid() % 100000);
    QVERIFY(site.writePage(QStringLiteral("starts.php"),
                           page.replace("SECONDS", seconds).replace("PIDFILE", pidFile.toUtf8())));
    QVERIFY2(site.serve(kPhpCgi, PhpSite::Plain, QStringLiteral("php.timeout = 1500;")), qPrintable(site.log()));
    const QByteArray answer = site.get(QStringLiteral("starts.php"));
    QTEST(statusLine(answer), "status");
    QFile file(pidFile);
    QVERIFY2(file.open(QIODevice::ReadOnly), "the page started nothing");
    const QByteArray pid = file.readAll().trimmed();
    QVERIFY(!pid.isEmpty());
    const auto sleeping = [&pid, &seconds] {
        QFile command(QStringLiteral("/proc/%1/cmdline").arg(QString::fromLatin1(pid)));
        return command.open(QIODevice::ReadOnly) && command.readAll().contains(seconds);
    };
    // A sleep left behind does not run on for a day.
    const auto reap = qScopeGuard([&] {
        if (sleeping())
            ::kill(pid.toInt(), SIGKILL);
    });
    QTRY_VERIFY(!sleeping());
    QTRY_COMPARE(site.children(), 0);
    QVERIFY(site.aliveAnswers());
}

void tst_PluginPhp::malformedStatusIsBadGateway_data()
{
    const QByteArray gateway = "HTTP/1.1 502 Bad Gateway";
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("status");
    QTest::newRow("eleven digits") << QByteArray("Status: 99999999999 Nope") << gateway;
    QTest::newRow("empty") << QByteArray("Status:") << gateway;
    QTest::newRow("two digits") << QByteArray("Status: 20 OK") << gateway;
    QTest::newRow("letters") << QByteArray("Status: 2OO OK") << gateway;
    QTest::newRow("beyond 599") << QByteArray("Status: 600 Big") << gateway;
    QTest::newRow("interim") << QByteArray("Status: 100 Continue") << gateway;
    QTest::newRow("no blank after the code") << QByteArray("Status: 200OK") << gateway;
    QTest::newRow("a line feed in the reason") << QByteArray("Status: 200 OK\nX-Injected: 1") << gateway;
    QTest::newRow("a status of its own") << QByteArray("Status: 299 Fine") << QByteArray("HTTP/1.1 299 Fine");
    QTest::newRow("another field holding Status:")
        << QByteArray("X-Upstream-Status: 99999999999 Nope") << QByteArray("HTTP/1.1 200 OK");
    QTest::newRow("another field before the status")
        << QByteArray("X-Status: 999 Nope\r\nStatus: 404 Not Found") << QByteArray("HTTP/1.1 404 Not Found");
    QTest::newRow("framing fields of its own")
        << QByteArray("Transfer-Encoding: chunked\r\nConnection: close") << QByteArray("HTTP/1.1 200 OK");
}

void tst_PluginPhp::malformedStatusIsBadGateway()
{
    QFETCH(QByteArray, head);
    PhpSite site;
    QVERIFY(site.writePage(QStringLiteral("s.php"), "<?php echo 1;"));
    const QByteArray program = "printf '%s\\r\\nContent-Type: text/plain\\r\\n\\r\\nbody' '" + head + "'\n";
    QVERIFY2(site.serve(site.writeProgram(QStringLiteral("status-cgi"), program)), qPrintable(site.log()));
    const QByteArray answer = site.get(QStringLiteral("s.php"));
    QTEST(statusLine(answer), "status");
    QCOMPARE(ServiceTree::bodyOf(answer), QByteArray(answer.startsWith("HTTP/1.1 502") ? "" : "body"));
    // The host frames the answer alone: its length, its keep-alive.
    const QByteArray answerHead = answer.left(answer.indexOf("\r\n\r\n") + 2).toLower();
    QVERIFY2(!answerHead.contains("\r\ntransfer-encoding:"), answer.constData());
    QCOMPARE(answerHead.count("\r\nconnection:"), 1);
}

QTEST_GUILESS_MAIN(tst_PluginPhp)
#include "tst_pluginphp.moc"
