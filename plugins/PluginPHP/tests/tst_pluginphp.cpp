#include <QtTest>

#include <QCryptographicHash>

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
};

namespace {

const QString kPhpCgi = QStringLiteral("/usr/bin/php-cgi");

// A service whose post p1 answers /p1/<page> with the page of that name in
// its folder pages/: by a plain run, or by run_tmpl with a callback that
// answers the fields it was given as JSON.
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
    QTest::newRow("templates in a text answer")
        << QByteArray("<?php header('Content-Type: text/html; charset=UTF-8'); echo '<b><!--= 6*7 --></b>';") << ""
        << QByteArray("HTTP/1.1 200 OK") << QByteArray("Content-Type: text/html; charset=UTF-8")
        << QByteArray("<b>42</b>");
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

void tst_PluginPhp::callbackGetsTheFields()
{
    PhpSite site;
    QVERIFY(site.writePage(QStringLiteral("t.php"), "<?php header('Content-Type: text/html'); echo '<i><!--= 2+3 --></i>';"));
    QVERIFY2(site.serve(kPhpCgi, PhpSite::Callback), qPrintable(site.log()));
    const QByteArray answer = site.get(QStringLiteral("t.php"));
    QCOMPARE(statusLine(answer), QByteArray("HTTP/1.1 200 OK"));
    const QJsonObject got = QJsonDocument::fromJson(ServiceTree::bodyOf(answer)).object();
    QCOMPARE(got.value(QStringLiteral("body")).toString(), QStringLiteral("<i>5</i>"));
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

QTEST_GUILESS_MAIN(tst_PluginPhp)
#include "tst_pluginphp.moc"
