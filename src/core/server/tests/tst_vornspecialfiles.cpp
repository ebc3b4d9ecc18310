/*
 * Checks how names of the form folder@rest are resolved, tested, read and searched for, comparing
 * the server's answers with real files under ServerTree. The tree is prepared once and shared, and
 * each test builds its own ServerFixture, whose arrow reaches the server. Since eTagFollowsChanges
 * alters the time of a.css, specialFileTests reads that time from the disk and does not assume a
 * value.
 */
#include <QtTest>

#include "serverfixture.h"
#include "vornserver.h"

// Special file names as scripts use them, through the server's functions,
// over the folders of the tree's configuration.
class tst_VornSpecialFiles : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void specialNames_data();
    void specialNames();
    void specialFileTests();
    void suffixes_data();
    void suffixes();
    void defaultIndexAndIncludes();
    void readAndInclude();
    void eTagFollowsChanges();
};

void tst_VornSpecialFiles::initTestCase()
{
    ServerTree::prepare();
}

void tst_VornSpecialFiles::init()
{
    ServerTree::resetProcess();
}

// path is relative to the tree, and an empty one means the answer is an empty string. The folder
// word has to match in case, with home as the exception.
void tst_VornSpecialFiles::specialNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    QTest::newRow("stat file") << "stat@css/a.css" << "stat/css/a.css";
    QTest::newRow("blanks trimmed") << "stat @ css/a.css" << "stat/css/a.css";
    QTest::newRow("double slashes") << "stat@/css//a.css" << "stat/css/a.css";
    QTest::newRow("folder word is case-sensitive") << "STAT@css/a.css" << "";
    QTest::newRow("home in capitals") << "HOME@x" << "home/x";
    QTest::newRow("home mixed case") << "Home@x" << "home/x";
    QTest::newRow("two at signs") << "a@b@c" << "";
    QTest::newRow("relative folder") << "rel@x" << "";
    QTest::newRow("unknown folder") << "nothing@x" << "";
    QTest::newRow("missing file still resolves") << "data@new.json" << "data/new.json";
    QTest::newRow("empty") << "" << "";
}

void tst_VornSpecialFiles::specialNames()
{
    ServerFixture server;
    QFETCH(QString, name);
    QFETCH(QString, path);
    QCOMPARE(server->parseSpecialFileName(name), path.isEmpty() ? QString() : ServerTree::path(path));
}

// specialFileNameExist answers for files alone: stat@ is a folder, so it says no while
// specialFileNameIsDir says yes.
void tst_VornSpecialFiles::specialFileTests()
{
    ServerFixture server;
    QVERIFY(!server->specialFileNameExist("stat@"));
    QVERIFY(server->specialFileNameIsDir("stat@"));
    QVERIFY(!server->specialFileNameIsFile("stat@"));
    QVERIFY(server->specialFileNameIsFile("stat@css/a.css"));
    bool ok = false;
    QDateTime dt;
    QVERIFY(server->specialFileNameExist("stat@css/a.css", &ok, &dt));
    QVERIFY(ok);
    QCOMPARE(dt, QFileInfo(ServerTree::path("stat/css/a.css")).lastModified());
    // ok and dt still hold the results of the successful call, so this shows that a miss clears
    // both.
    QVERIFY(!server->specialFileNameExist("stat@css/none.css", &ok, &dt));
    QVERIFY(!ok);
    QVERIFY(!dt.isValid());
    QVERIFY(server->existFile("../stat/index.html"));
    QVERIFY(!server->existFile("../../outside-of-the-search.txt"));
}

// A name without a dot counts as txt when plain but has no suffix when it follows folder@. With
// several dots the last one decides: a.b.json gives json.
void tst_VornSpecialFiles::suffixes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("plain name without dot") << "notes" << "txt";
    QTest::newRow("plain name") << "a.b.json" << "json";
    QTest::newRow("special without dot") << "data@archive" << "";
    QTest::newRow("special") << "stat@css/a.css" << "css";
}

void tst_VornSpecialFiles::suffixes()
{
    ServerFixture server;
    QFETCH(QString, name);
    QTEST(server->specialFileNameSuffix(name), "suffix");
}

// findDefIndex answers with the bare file name, findSpecialFileName with a full path from the
// include folders, ending in a slash if the match is a folder. Both give an empty string when
// nothing fits.
void tst_VornSpecialFiles::defaultIndexAndIncludes()
{
    ServerFixture server;
    QCOMPARE(server->findDefIndex("stat@"), QStringLiteral("index.html"));
    QCOMPARE(server->findDefIndex("data@"), QString());
    QCOMPARE(server->findSpecialFileName("lib.js"), ServerTree::path("stuff/include/lib.js"));
    QCOMPARE(server->findSpecialFileName("css"), ServerTree::path("stat/css") + "/");
    QCOMPARE(server->findSpecialFileName("none.js"), QString());
    QCOMPARE(server->attribute("folders", "inc_counts"), QStringLiteral("3"));
}

void tst_VornSpecialFiles::readAndInclude()
{
    ServerFixture server;
    bool ok = false;
    QString real;
    QCOMPARE(server->readSpecialFileName("data@zero.txt", &ok, nullptr, &real), QStringLiteral("before"));
    QVERIFY(ok);
    QCOMPARE(real, ServerTree::path("data/zero.txt"));
    QCOMPARE(server->readSpecialFileName(ServerTree::path("stat")), QStringLiteral("<html/>"));
    // A failed include returns the message as its text, whereas the failed read below returns an
    // empty string and puts the message in the log.
    QCOMPARE(server->includeSpecialFile("data@missing.js"), QStringLiteral("файл data@missing.js не найден"));
    QCOMPARE(server->includeSpecialFile("stat@css/a.css"), QStringLiteral("a{}"));
    server.markLog();
    QCOMPARE(server->readSpecialFileName("data@gone.txt"), QString());
    QVERIFY(server.newLog().contains(QStringLiteral("не найден файл 'data@gone.txt'")));
}

// The tag depends on the file, not on how it is named: the special name and the full path give the
// same 32 characters. A missing file has an empty tag.
void tst_VornSpecialFiles::eTagFollowsChanges()
{
    ServerFixture server;
    const QString path = ServerTree::path("stat/css/a.css");
    const QString first = server->eTag("stat@css/a.css");
    QCOMPARE(first.size(), 32);
    QCOMPARE(server->eTag(path), first);
    QFile file(path);
    // Setting the time needs an open file. ReadWrite keeps the contents, so the changed time alone
    // must change the tag; WriteOnly would empty the file.
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QFileInfo(path).lastModified().addSecs(-60), QFileDevice::FileModificationTime));
    file.close();
    QVERIFY(server->eTag("stat@css/a.css") != first);
    QCOMPARE(server->eTag("stat@css/missing.css"), QString());
}

QTEST_GUILESS_MAIN(tst_VornSpecialFiles)
#include "tst_vornspecialfiles.moc"
