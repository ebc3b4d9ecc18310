/*
 * Checks VornHttpTarget with tables of targets and paths, and against Qt's own parsers:
 * isPlainPath() beside QUrl, splitPath() beside QFileInfo. splitPath() reads the path of a request
 * and fills the other path fields of that same request. Each row builds its own input, so rows
 * don't depend on each other.
 */
#include <QtTest>

#include "vornhttprequest.h"
#include "vornhttptarget.h"

// The request path's parts as scripts read them: a plain target is its own
// decoded path, anything a URL parse would change is not plain, and the
// folder, file and suffix are those a file name has.
class tst_VornHttpTarget : public QObject
{
    Q_OBJECT
private slots:
    void plainPath_data();
    void plainPath();
    void splitPath_data();
    void splitPath();
};

void tst_VornHttpTarget::plainPath_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("plain");
    QTest::newRow("root") << "/" << true;
    QTest::newRow("file") << "/post/a-b_c.~1.html" << true;
    QTest::newRow("delimiters") << "/a!$&'()*+,;=:@b" << true;
    // QUrl doesn't resolve dot segments when it decodes a path, so they don't stop a target from
    // being plain.
    QTest::newRow("dot segments stay") << "/a/../b/./c" << true;
    QTest::newRow("escape") << "/a%20b" << false;
    QTest::newRow("query") << "/a?b=c" << false;
    QTest::newRow("fragment") << "/a#b" << false;
    // A URL parse would read "host" as the authority and leave only "/a" as the path.
    QTest::newRow("authority") << "//host/a" << false;
    QTest::newRow("relative") << "a/b" << false;
    QTest::newRow("absolute form") << "http://h/a" << false;
    QTest::newRow("space") << "/a b" << false;
    QTest::newRow("backslash") << "/a\\b" << false;
    QTest::newRow("brackets") << "/a[1]" << false;
    QTest::newRow("not ASCII") << QString::fromUtf8("/пост") << false;
    QTest::newRow("empty") << "" << false;
}

void tst_VornHttpTarget::plainPath()
{
    QFETCH(QString, target);
    QFETCH(bool, plain);
    QCOMPARE(VornHttpTarget::isPlainPath(target), plain);
    // Only a plain target has to equal its decoded path. "/a%20b", for one, decodes to "/a b".
    if (plain)
        QCOMPARE(QUrl(target, QUrl::TolerantMode).path(QUrl::FullyDecoded), target);
}

void tst_VornHttpTarget::splitPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("pathInfo");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QStringList>("elements");
    // An empty path gives the same parts as "/".
    QTest::newRow("empty") << "" << "/" << "" << "" << QStringList();
    QTest::newRow("root") << "/" << "/" << "" << "" << QStringList();
    QTest::newRow("file at the root") << "/a.js" << "/" << "a.js" << "js" << QStringList{"a.js"};
    // The slashes at the start and end add no empty elements, unlike the doubled one in the last
    // row.
    QTest::newRow("folder") << "/post/sub/" << "/post/sub/" << "" << "" << QStringList{"post", "sub"};
    QTest::newRow("file in folders") << "/post/sub/c.tar.gz" << "/post/sub/" << "c.tar.gz" << "gz"
                                     << QStringList{"post", "sub", "c.tar.gz"};
    // The suffix is what follows the last dot, even when that dot begins the name.
    QTest::newRow("hidden name") << "/a/.x" << "/a/" << ".x" << "x" << QStringList{"a", ".x"};
    QTest::newRow("dot at the end") << "/a." << "/" << "a." << "" << QStringList{"a."};
    // With no slash the folder is ".", as QFileInfo::path() gives for a bare name.
    QTest::newRow("no slash") << "abc" << "." << "abc" << "" << QStringList{"abc"};
    QTest::newRow("empty folder kept") << "/a//b/c" << "/a//b/" << "c" << "" << QStringList{"a", "", "b", "c"};
}

void tst_VornHttpTarget::splitPath()
{
    QFETCH(QString, path);
    VornHttpRequest request;
    // The only input splitPath() gets here; the fields compared below are its results.
    request.path = path;
    VornHttpTarget::splitPath(request);
    QTEST(request.pathInfo, "pathInfo");
    QTEST(request.file, "file");
    QTEST(request.fileSuffix, "suffix");
    QTEST(request.pathElements, "elements");
    QCOMPARE(request.pathUrl, request.pathInfo + request.file);
    // As the name's own parts are.
    const QFileInfo info(path.isEmpty() ? QStringLiteral("/") : path);
    QCOMPARE(request.file, info.fileName());
    QCOMPARE(request.fileSuffix, info.suffix());
}

QTEST_MAIN(tst_VornHttpTarget)
#include "tst_vornhttptarget.moc"
