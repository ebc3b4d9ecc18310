/*
 * Builds a small tree of files that share one name in a temporary folder, then points PATH and the
 * current folder at parts of it and compares what the two lookups return. The tree is made once
 * and shared by the tests. PATH and the current folder belong to the whole process, so each test
 * sets both before it searches and cleanup() puts them back.
 */
#include <QtTest>

#include "vornprogramsearch.h"

// The program search over a PATH of folders the test makes: only regular
// files with the executable bit count.
class tst_VornProgramSearch : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void search_data();
    void search();
    void currentDirectoryComesFirst();

private:
    QString dir(const QString& name) const { return m_root.filePath(name); }
    void program(const QString& path, bool executable);

    QTemporaryDir m_root;
    // Read while the test object is constructed, so it holds the PATH from before the first
    // qputenv().
    QByteArray m_path = qgetenv("PATH");
    QString m_cwd = QDir::currentPath();
};

void tst_VornProgramSearch::program(const QString& path, bool executable)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\nexit 0\n");
    file.close();
    QFile::Permissions rights = QFile::ReadOwner | QFile::WriteOwner;
    if (executable)
        rights |= QFile::ExeOwner;
    QVERIFY(file.setPermissions(rights));
}

void tst_VornProgramSearch::initTestCase()
{
    // The name tool exists as a file without the executable bit, as a folder, and twice as a
    // runnable file.
    program(dir(QStringLiteral("data/tool")), false);
    QDir().mkpath(dir(QStringLiteral("folder/tool")));
    program(dir(QStringLiteral("bin/tool")), true);
    program(dir(QStringLiteral("cwd/tool")), true);
    program(dir(QStringLiteral("cwd/only-here")), true);
}

void tst_VornProgramSearch::cleanup()
{
    // Runs after each data row too, and after a failed QCOMPARE, which leaves the test function
    // early.
    qputenv("PATH", m_path);
    QDir::setCurrent(m_cwd);
}

void tst_VornProgramSearch::search_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("found");
    const QString bin = dir(QStringLiteral("bin"));
    const QString data = dir(QStringLiteral("data"));
    const QString folder = dir(QStringLiteral("folder"));
    QTest::newRow("data file first") << data + ':' + bin << bin + "/tool";
    QTest::newRow("folder first") << folder + ':' + bin << bin + "/tool";
    QTest::newRow("semicolons") << folder + ';' + data + ';' + bin << bin + "/tool";
    QTest::newRow("nothing runnable") << folder + ':' + data << QString();
    // The empty entry lies between the two colons. search() stands in cwd, so cwd/tool is the
    // match before data is reached.
    QTest::newRow("empty entry is the current folder") << folder + "::" + data << dir(QStringLiteral("cwd/tool"));
}

void tst_VornProgramSearch::search()
{
    QFETCH(QString, path);
    QFETCH(QString, found);
    QDir::setCurrent(dir(QStringLiteral("cwd")));
    qputenv("PATH", path.toLocal8Bit());
    QCOMPARE(VornProgramSearch::inPath(QStringLiteral("tool")), found);
    const VornProgramSearch::Found resolved = VornProgramSearch::resolve(QStringLiteral("tool"));
    // The current folder holds a tool as well, and it comes first.
    QCOMPARE(resolved.program, dir(QStringLiteral("cwd/tool")));
    QCOMPARE(resolved.displayName, QStringLiteral("tool"));
}

void tst_VornProgramSearch::currentDirectoryComesFirst()
{
    qputenv("PATH", dir(QStringLiteral("bin")).toLocal8Bit());
    QDir::setCurrent(dir(QStringLiteral("data")));
    // A data file of that name in the current folder is passed over.
    QCOMPARE(VornProgramSearch::resolve(QStringLiteral("tool")).program, dir(QStringLiteral("bin/tool")));
    // A name found nowhere comes back unchanged in both fields, where inPath() gives an empty
    // string.
    const VornProgramSearch::Found none = VornProgramSearch::resolve(QStringLiteral("no-such-tool"));
    QCOMPARE(none.program, QStringLiteral("no-such-tool"));
    QCOMPARE(none.displayName, QStringLiteral("no-such-tool"));
    // Neither PATH (bin) nor the current folder (data) holds only-here, so the full path alone
    // must lead to it.
    QCOMPARE(VornProgramSearch::resolve(dir(QStringLiteral("cwd/only-here"))).program, dir(QStringLiteral("cwd/only-here")));
}

QTEST_GUILESS_MAIN(tst_VornProgramSearch)
#include "tst_vornprogramsearch.moc"
