/*
 * Checks which registered services a program is given and what a controller reads back about one
 * of them. Before each test, and before each data row, init() writes a new registry file holding
 * Kassa and Other, whose programs share a base name, and Relay. The tests hand that file's path to
 * the code they call, so they share nothing but m_dir and m_registry. They are skipped where
 * systemd runs.
 */
#include <QtTest>

#include "qtservicecontroller.h"
#include "qtserviceregistry.h"
#include "qtservicesystemd.h"

// Which registered services a program lists, and what a service answers
// when nothing of it runs. Installing is run in the sandboxed black-box tests.
class tst_QtServiceController : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void listsByProgram_data();
    void listsByProgram();
    void listEntry();
    void registeredValues();
    void notRunningService();

private:
    QScopedPointer<QTemporaryDir> m_dir;
    QString m_registry;
};

void tst_QtServiceController::init()
{
    if (QtServiceSystemd::isRunning())
        QSKIP("systemd runs here; the listing would ask it about the test's services");
    // Replacing the folder deletes the previous one with its registry file, so the three adds
    // below start from an empty registry.
    m_dir.reset(new QTemporaryDir);
    m_registry = m_dir->filePath(QStringLiteral("VornService.conf"));
    QtServiceRegistry registry(m_registry);
    QCOMPARE(registry.add(QStringLiteral("Kassa"), QStringLiteral("/opt/vorn/bin/VornService"), QString(), 0,
                          QStringLiteral("-p 8081")),
             QtServiceRegistry::Written);
    QCOMPARE(registry.add(QStringLiteral("Other"), QStringLiteral("/srv/other/bin/VornService"), QString(), 0, QString()),
             QtServiceRegistry::Written);
    QCOMPARE(registry.add(QStringLiteral("Relay"), QStringLiteral("/opt/vorn/bin/VornRelay"), QString(), 0, QString()),
             QtServiceRegistry::Written);
}

void tst_QtServiceController::listsByProgram_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("all");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("this program's") << "/opt/vorn/bin/VornService" << false << QStringList{"Kassa"};
    // The whole path is compared without regard to case, folders included.
    QTest::newRow("letter case ignored") << "/OPT/vorn/bin/vornservice" << false << QStringList{"Kassa"};
    QTest::newRow("every program of the name") << "/elsewhere/VornService" << true << QStringList{"Kassa", "Other"};
    QTest::newRow("a program elsewhere has none") << "/elsewhere/VornService" << false << QStringList();
    // The asked base name has to contain the registered one: VornRelayService contains VornRelay,
    // but not VornService, so Kassa and Other stay out.
    QTest::newRow("base name contains the registered one") << "/x/VornRelayService" << true << QStringList{"Relay"};
    QTest::newRow("suffix ignored") << "/x/VornService.sh" << true << QStringList{"Kassa", "Other"};
}

void tst_QtServiceController::listsByProgram()
{
    QFETCH(QString, program);
    QFETCH(bool, all);
    QFETCH(QStringList, names);

    // The lists are compared element by element, so a row's names must stand in the order keys()
    // gives them.
    QCOMPARE(QtServiceController::listServices(program, all, m_registry).keys(), names);
}

void tst_QtServiceController::listEntry()
{
    const auto services = QtServiceController::listServices(QStringLiteral("/opt/vorn/bin/VornService"), false, m_registry);
    QCOMPARE(services.size(), 1);
    const QtServiceController::ListEntry entry = services.value(QStringLiteral("Kassa"));
    QCOMPARE(entry.state, 0);
    // The trailing blanks belong to the value; a text without the padding fails here.
    QCOMPARE(entry.stateText, QStringLiteral("UNKNOWN          "));
    QCOMPARE(entry.command, QStringLiteral("/opt/vorn/bin/VornService -p 8081"));
}

void tst_QtServiceController::registeredValues()
{
    const QtServiceController kassa(QStringLiteral("Kassa"), m_registry);
    QVERIFY(kassa.isInstalled());
    QCOMPARE(kassa.registeredPath(), QStringLiteral("/opt/vorn/bin/VornService"));
    QCOMPARE(kassa.registeredArgs(), QStringLiteral("-p 8081"));
    // Service names are matched by exact case, unlike the program paths in listsByProgram().
    QVERIFY(!QtServiceController(QStringLiteral("kassa"), m_registry).isInstalled());
}

void tst_QtServiceController::notRunningService()
{
    // The process id keeps the name from matching a real service. It is not in the registry
    // either, so each request has nothing to reach and must return false.
    QtServiceController service(QStringLiteral("vorn-test-%1-none").arg(QCoreApplication::applicationPid()), m_registry);
    QVERIFY(!service.isRunning());
    QVERIFY(!service.start());
    QVERIFY(!service.stop());
    QVERIFY(!service.pause());
    QVERIFY(!service.resume());
    QVERIFY(!service.sendCommandCode(1));
}

QTEST_GUILESS_MAIN(tst_QtServiceController)
#include "tst_qtservicecontroller.moc"
