/*
 * Checks how search path variables are edited and how paths are resolved against the program's
 * folder. The tests change the environment of the whole process and set the program folder through
 * static calls, so each one sets up what it needs before it calls the code under test. Real
 * folders are made in a temporary directory, because only existing ones may enter the library
 * path.
 */
#include <QtTest>

#include "vornkepenvironment.h"
#include "vornversion.h"

namespace {

const QString variable = QStringLiteral("VORN_KEP_TEST_LIST");

QStringList entriesOf(const QString& name)
{
    // An empty value splits into one empty entry, not into an empty list. One semicolon anywhere
    // makes the semicolon the separator.
    const QString value = qEnvironmentVariable(name.toLatin1().constData());
    return value.split(value.contains(QLatin1Char(';')) ? QLatin1Char(';') : QLatin1Char(':'));
}

} // namespace

class tst_VornKepEnvironment : public QObject
{
    Q_OBJECT
private slots:
    void appendsToAList_data();
    void appendsToAList();
    void searchesOnlyFoldersThatExist();
    void resolvesBesideTheProgram();
};

void tst_VornKepEnvironment::appendsToAList_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("after");
    // An empty entry would make the loader and the shell search the current folder.
    QTest::newRow("unset") << QString() << "/opt/a" << "/opt/a";
    // Despite its name, envAppend puts the new value in front. The empty entries come from the
    // double colon and the trailing one.
    QTest::newRow("empty entries dropped") << "/x::/y:" << "/opt/a" << "/opt/a:/x:/y";
    QTest::newRow("present value moves first") << "/x:/opt/a:/y" << "/opt/a" << "/opt/a:/x:/y";
    QTest::newRow("semicolons stay") << "/x;/y" << "/opt/a" << "/opt/a;/x;/y";
}

void tst_VornKepEnvironment::appendsToAList()
{
    QFETCH(QString, before);
    QFETCH(QString, value);
    QFETCH(QString, after);
    // A null string stands for a variable that is not set at all; an empty one would be set to an
    // empty value.
    if (before.isNull())
        qunsetenv(variable.toLatin1().constData());
    else
        qputenv(variable.toLatin1().constData(), before.toLatin1());
    QVERIFY(VornKepEnvironment::envAppend(variable, value));
    QCOMPARE(VornKepEnvironment::envGet(variable), after);
}

void tst_VornKepEnvironment::searchesOnlyFoldersThatExist()
{
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("bin")));
    const QString bin = root.filePath(QStringLiteral("bin"));
    VornKepEnvironment::setProgramDir(bin);
    qputenv("PATH", "/usr/bin::/bin:");
    qputenv("LD_LIBRARY_PATH", "");
    VornKepEnvironment::setAppPath();
    QCOMPARE(entriesOf(QStringLiteral("PATH")), (QStringList{bin, "/usr/bin", "/bin"}));
    // So far the root holds only bin, so the list may end up empty; splitting it would then give
    // one empty entry and fail the loop.
    if (!qEnvironmentVariable("LD_LIBRARY_PATH").isEmpty()) {
        for (const QString& entry : entriesOf(QStringLiteral("LD_LIBRARY_PATH")))
            QVERIFY2(!entry.isEmpty() && QFileInfo(entry).isDir(), qPrintable(entry));
    }

    const QString plugins = root.filePath(QStringLiteral(VORN_PLUGIN_SUBDIR));
    QVERIFY(QDir().mkpath(plugins));
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("lib64")));
    // The second call must notice the folders made since the first, with the plugin folder ahead
    // of lib64.
    VornKepEnvironment::setAppPath();
    const QStringList found = entriesOf(QStringLiteral("LD_LIBRARY_PATH"));
    QCOMPARE(found.value(0), plugins);
    QCOMPARE(found.value(1), root.filePath(QStringLiteral("lib64")));
    QCOMPARE(found.count(plugins), 1);
}

void tst_VornKepEnvironment::resolvesBesideTheProgram()
{
    VornKepEnvironment::setProgramDir(QStringLiteral("/opt/vorn/bin"));
    QCOMPARE(VornKepEnvironment::getAbsPath(QStringLiteral("../logs")), QStringLiteral("/opt/vorn/logs"));
    QCOMPARE(VornKepEnvironment::getAbsPath(QStringLiteral("/var/./log/../tmp")), QStringLiteral("/var/tmp"));
    // QDir takes an empty path for the current folder, so an empty path has to be refused
    // explicitly.
    QVERIFY(!VornKepEnvironment::makePath(QString()));
    QVERIFY(!VornKepEnvironment::isDir(QString()));
}

QTEST_GUILESS_MAIN(tst_VornKepEnvironment)
#include "tst_vornkepenvironment.moc"
