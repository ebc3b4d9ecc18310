#include <QtTest>

#include "scratchinstall.h"

class tst_ScratchInstall : public QObject
{
    Q_OBJECT
private slots:
    void runsProgramInItsBinFolder();
    void waitGivesUpWhenProgramExits();
};

void tst_ScratchInstall::runsProgramInItsBinFolder()
{
    ScratchInstall install;
    QVERIFY(install.isValid());
    QVERIFY(install.copyProgram(QStringLiteral("vorn_fakeprogram"), QStringLiteral(VORN_TEST_BIN_DIR)));
    QVERIFY(install.writeConfig("<Vorn/>"));
    QVERIFY(install.start(QStringLiteral("vorn_fakeprogram")));
    QVERIFY(install.waitForOutput(QStringLiteral("ready")));
    // The program prints its working folder with symbolic links resolved, so the expected path is
    // made canonical too. config=1 depends on writeConfig() having run before start().
    const QString expected = QStringLiteral("cwd=%1 user=vorntest config=1").arg(QDir(install.path(QStringLiteral("bin"))).canonicalPath());
    QVERIFY2(install.output().contains(expected), qPrintable(install.output()));
    QVERIFY(install.stop());
    // The program's own SIGTERM path passes 3 to exit(), so this value shows that it shut down by
    // itself.
    QCOMPARE(install.exitCode(), 3);
    QVERIFY(install.output().contains(QStringLiteral("bye")));
}

void tst_ScratchInstall::waitGivesUpWhenProgramExits()
{
    ScratchInstall install;
    QVERIFY(install.copyProgram(QStringLiteral("vorn_fakeprogram"), QStringLiteral(VORN_TEST_BIN_DIR)));
    QVERIFY(install.start(QStringLiteral("vorn_fakeprogram")));
    QVERIFY(install.waitForOutput(QStringLiteral("ready")));
    // SIGKILL cannot be caught, so not even "bye" follows and the wait below must return false.
    install.process().kill();
    QVERIFY(!install.waitForOutput(QStringLiteral("never printed"), 5000));
}

QTEST_GUILESS_MAIN(tst_ScratchInstall)
#include "tst_scratchinstall.moc"
