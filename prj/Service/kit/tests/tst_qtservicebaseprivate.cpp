/*
 * Checks how the program's path is derived from the first argument, using a scratch folder that
 * holds bin/VornService. Each row runs with that folder as the current one and with a PATH of its
 * own, both put back before the result is compared.
 */
#include <QtTest>

#include "qtservicebaseprivate.h"

// The program's path is found from the first argument as the shell found it.
class tst_QtServiceBasePrivate : public QObject
{
    Q_OBJECT
private slots:
    void programFilePath_data();
    void programFilePath();
    void noArgumentsNoPath();
};

void tst_QtServiceBasePrivate::programFilePath_data()
{
    QTest::addColumn<QString>("invoked");
    // Relative to the scratch folder, which is the current one.
    QTest::addColumn<QString>("path");

    // The "@" stands for the scratch folder, whose name is known only when the test runs.
    QTest::newRow("absolute") << "@/bin/VornService" << "bin/VornService";
    QTest::newRow("absolute, not cleaned") << "@/bin/../bin/VornService" << "bin/VornService";
    QTest::newRow("relative") << "bin/VornService" << "bin/VornService";
    // No such file is created: a path with a slash is resolved without being looked for on PATH.
    QTest::newRow("relative upwards") << "bin/../other/VornService" << "other/VornService";
    QTest::newRow("found on PATH") << "VornService" << "bin/VornService";
    // A bare name found nowhere is expected in the current folder.
    QTest::newRow("not on PATH") << "VornNothing" << "VornNothing";
}

void tst_QtServiceBasePrivate::programFilePath()
{
    QFETCH(QString, invoked);
    QFETCH(QString, path);

    QTemporaryDir dir;
    // Canonical, since the temporary folder may be reached through a link and the current path
    // would then differ in spelling.
    const QString root = QDir(dir.path()).canonicalPath();
    QVERIFY(QDir(root).mkpath(QStringLiteral("bin")));
    QFile program(root + QStringLiteral("/bin/VornService"));
    QVERIFY(program.open(QIODevice::WriteOnly));
    program.close();
    const QString savedDir = QDir::currentPath();
    const QByteArray savedPath = qgetenv("PATH");
    QDir::setCurrent(root);
    // The first entry does not exist, so the search has to go on to the second.
    qputenv("PATH", QFile::encodeName(root + QStringLiteral("/none:") + root + QStringLiteral("/bin")));

    QtServiceBasePrivate state(nullptr, QStringLiteral("Kassa"));
    state.args << QString(invoked).replace(QLatin1Char('@'), root);
    const QString got = state.programFilePath();

    // Restored before the comparison, because a failing QCOMPARE leaves the function at once.
    QDir::setCurrent(savedDir);
    qputenv("PATH", savedPath);
    QCOMPARE(QDir::cleanPath(got), root + QLatin1Char('/') + path);
}

void tst_QtServiceBasePrivate::noArgumentsNoPath()
{
    QCOMPARE(QtServiceBasePrivate(nullptr, QStringLiteral("Kassa")).programFilePath(), QString());
}

QTEST_APPLESS_MAIN(tst_QtServiceBasePrivate)
#include "tst_qtservicebaseprivate.moc"
