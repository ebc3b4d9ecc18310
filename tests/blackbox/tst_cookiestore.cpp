#include <QtTest>

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include <csignal>

#include "freetcpport.h"
#include "servicetree.h"

// The cookie store of the staged host across a stop and a start on one
// port: what a post's script saved, changed and deleted, and files that
// were damaged while the host was down.
class tst_CookieStore : public QObject
{
    Q_OBJECT
private slots:
    void savedCookiesSurviveAStop_data();
    void savedCookiesSurviveAStop();
    void damagedFileRefused_data();
    void damagedFileRefused();
};

namespace {

const QString kPost = QStringLiteral("p1");

// Logs "read back" and name=value of each cookie asked for.
QString readBackScript(const QStringList& names)
{
    return QStringLiteral("var shown = [];\n"
                          "['%1'].forEach(function (n) { shown.push(n + '=' + server.getCookie(n)); });\n"
                          "post.log('i', 'read back ' + shown.join(','));\n")
        .arg(names.join(QStringLiteral("', '")));
}

QString fileNameOf(const QString& cookie)
{
    return QString::fromLatin1(QCryptographicHash::hash(cookie.toUtf8(), QCryptographicHash::Md5).toHex())
        + QStringLiteral(".vorn");
}

// The host with one post, on a port held for all of its runs: the port
// names the cookie folder.
struct CookieHost
{
    CookieHost() { tree.addPost(kPost, QString()); }

    bool serve(const QString& initScript)
    {
        return tree.isReady() && tree.writeScript(kPost, QStringLiteral("init.js"), initScript)
            && tree.serve({QStringLiteral("-p"), port});
    }
    QDir folder() { return QDir(tree.install().path(QStringLiteral("home/Vorn/cookies/") + port)); }
    QStringList files() { return folder().entryList({QStringLiteral("*.vorn")}, QDir::Files); }

    const FreeTcpPort reserved;
    const QString port = QString::number(reserved.port());
    ServiceTree tree;
};

} // namespace

// A script saves five cookies, which releases them, and may change the
// store afterwards; the stop saves again.
void tst_CookieStore::savedCookiesSurviveAStop_data()
{
    QTest::addColumn<QString>("afterSave");
    QTest::addColumn<int>("filesAfterStop");
    QTest::addColumn<QString>("readBack");

    QTest::newRow("saved, then stopped") << QString() << 5 << "c1=1,c2=2,c3=3,c4=4,c5=5,c6=undefined";
    QTest::newRow("saved, one deleted and one set, then stopped")
        << "server.deleteCookie('c5'); server.setCookie('c6', 6);" << 5
        << "c1=1,c2=2,c3=3,c4=4,c5=undefined,c6=6";
}

void tst_CookieStore::savedCookiesSurviveAStop()
{
    QFETCH(QString, afterSave);
    QFETCH(int, filesAfterStop);
    QFETCH(QString, readBack);
    CookieHost host;
    QVERIFY(host.serve(QStringLiteral("for (var i = 1; i <= 5; ++i) server.setCookie('c' + i, i);\n"
                                      "server._saveCookies();\n%1\npost.log('i', 'saved');\n")
                           .arg(afterSave)));
    QVERIFY2(host.tree.waitFor(QStringLiteral("saved")), qPrintable(host.tree.output()));
    QVERIFY(host.tree.output().contains(QStringLiteral("сохранено кукие: 5")));
    QCOMPARE(host.files().size(), 5);
    QVERIFY(host.tree.stop(SIGTERM));
    QCOMPARE(host.files().size(), filesAfterStop);
    // Their password follows from their path: they are the user's alone.
    QCOMPARE(int(QFileInfo(host.folder().path()).permissions()) & 0x7077, 0x7000);

    QVERIFY(host.serve(readBackScript({"c1", "c2", "c3", "c4", "c5", "c6"})));
    QVERIFY2(host.tree.waitFor(QStringLiteral("read back ") + QRegularExpression::escape(readBack)),
             qPrintable(host.tree.output()));
    QVERIFY(host.tree.output().contains(QStringLiteral("восстановлено кукие: 5")));
    QVERIFY(host.tree.stop(SIGTERM));
}

// One of three files is damaged while the host is down: it is refused with
// a line that names it and deleted, and the other two load.
void tst_CookieStore::damagedFileRefused_data()
{
    QTest::addColumn<bool>("truncate");
    QTest::newRow("tampered") << false;
    QTest::newRow("truncated") << true;
}

void tst_CookieStore::damagedFileRefused()
{
    QFETCH(bool, truncate);
    CookieHost host;
    QVERIFY(host.serve(QStringLiteral("['a', 'b', 'c'].forEach(function (n) {\n"
                                      "    server.setCookie(n, n.toUpperCase());\n"
                                      "});\n"
                                      "post.log('i', 'set');\n")));
    QVERIFY(host.tree.waitFor(QStringLiteral("set")));
    QVERIFY(host.tree.stop(SIGTERM));
    QVERIFY2(host.tree.output().contains(QStringLiteral("сохранено кукие: 3")), qPrintable(host.tree.output()));

    const QString damaged = host.folder().filePath(fileNameOf(QStringLiteral("b")));
    QFile file(damaged);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray content = file.readAll();
    if (truncate)
        content.chop(5);
    else
        content[content.size() / 2] = char(content.at(content.size() / 2) ^ 0x20);
    QVERIFY(file.resize(0));
    QVERIFY(file.write(content) == content.size());
    file.close();

    QVERIFY(host.serve(readBackScript({"a", "b", "c"})));
    QVERIFY2(host.tree.waitFor(QStringLiteral("read back a=A,b=undefined,c=C")), qPrintable(host.tree.output()));
    const QString refusal = QRegularExpression::escape(QFileInfo(damaged).baseName())
        + QStringLiteral(": ошибка (расшифровки|распаковки|CRC 1|CRC 2)");
    QVERIFY2(host.tree.output().contains(QRegularExpression(refusal)), qPrintable(host.tree.output()));
    QVERIFY(host.tree.output().contains(QStringLiteral("восстановлено кукие: 2")));
    QVERIFY(!QFile::exists(damaged));
    QCOMPARE(host.files().size(), 2);
    QVERIFY(host.tree.stop(SIGTERM));
}

QTEST_GUILESS_MAIN(tst_CookieStore)
#include "tst_cookiestore.moc"
