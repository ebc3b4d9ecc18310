/*
 * Checks two lookups against real files in a fresh temporary folder: choosing a temporary name
 * that is not taken, and finding a relative name in a given folder or the current one. The first
 * feeds its own name source and counts the calls made to it. The second builds the same small tree
 * for each row and asks for the absolute and the relative answer. Both change process-wide state,
 * the TMPDIR variable and the current folder.
 */
#include <QtTest>

#include "vornpaths.h"

// The temporary names scripts get from the server and from File.
class tst_VornPaths : public QObject
{
    Q_OBJECT
private slots:
    void freeTempFileNameSkipsTakenNames();
    void searchOrder_data();
    void searchOrder();
};

void tst_VornPaths::freeTempFileNameSkipsTakenNames()
{
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    // Set after the folder is made and before the first call, so that names are tried in this
    // folder, where taken.tmp lies.
    qputenv("TMPDIR", temp.path().toLocal8Bit());
    QFile taken(temp.filePath(QStringLiteral("taken.tmp")));
    QVERIFY(taken.open(QIODevice::WriteOnly));
    taken.close();
    // The same taken name comes twice, so one retry is not enough: tries 1 and 2 meet taken.tmp
    // and try 3 gives free.tmp.
    QStringList candidates{QStringLiteral("taken.tmp"), QStringLiteral("taken.tmp"), QStringLiteral("free.tmp")};
    int tries = 0;
    // Asking value() past the end of the list gives an empty string, not an assertion.
    const QString name = freeTempFileName([&] { return candidates.value(tries++); });
    QCOMPARE(name, temp.filePath(QStringLiteral("free.tmp")));
    QCOMPARE(tries, 3);
    QCOMPARE(QFileInfo(name).absolutePath(), tempDirPath());
}

// A relative name is looked for in the given folder, then in the current one;
// the given folder may be the current one under another name.
void tst_VornPaths::searchOrder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("givenIsCurrent");
    QTest::addColumn<QString>("absolute");
    QTest::addColumn<QString>("relative");
    QTest::newRow("in the given folder") << "given.js" << false << "given/given.js" << "given.js";
    QTest::newRow("given one wins") << "both.js" << false << "given/both.js" << "both.js";
    QTest::newRow("in the current folder") << "current.js" << false << "current/current.js" << "current.js";
    QTest::newRow("nowhere") << "missing.js" << false << "" << "";
    // The answer keeps the name the folder was given by, link/, though the file really lies in
    // current/.
    QTest::newRow("given is current, by a link") << "current.js" << true << "link/current.js" << "current.js";
    QTest::newRow("given is current, missing") << "missing.js" << true << "" << "";
}

void tst_VornPaths::searchOrder()
{
    QFETCH(QString, name);
    QFETCH(bool, givenIsCurrent);
    QFETCH(QString, absolute);
    QFETCH(QString, relative);
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QDir root(temp.path());
    QVERIFY(root.mkpath(QStringLiteral("given")) && root.mkpath(QStringLiteral("current")));
    QVERIFY(QFile::link(root.filePath(QStringLiteral("current")), root.filePath(QStringLiteral("link"))));
    for (const char* file : {"given/given.js", "given/both.js", "current/both.js", "current/current.js"}) {
        QFile made(root.filePath(QLatin1String(file)));
        QVERIFY(made.open(QIODevice::WriteOnly));
    }
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(root.filePath(QStringLiteral("current"))));
    const QDir given(root.filePath(givenIsCurrent ? QStringLiteral("link") : QStringLiteral("given")));
    const QString foundAbsolute = absolutePathInDir(name, given);
    const QString foundRelative = relativePathInDir(name, given);
    // Put back before the comparisons, since a failing QCOMPARE returns at once and would leave
    // later rows in a folder that is deleted.
    QDir::setCurrent(before);
    QCOMPARE(foundAbsolute, absolute.isEmpty() ? QString() : root.filePath(absolute));
    QCOMPARE(foundRelative, relative);
}

QTEST_GUILESS_MAIN(tst_VornPaths)
#include "tst_vornpaths.moc"
