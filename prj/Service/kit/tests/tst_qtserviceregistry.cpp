/*
 * Checks that services added to a QtServiceRegistry can be found, listed, read and removed again,
 * and that a failed write is reported. Each test makes its own registry file in a temporary
 * folder, so no test sees another's services. add() and remove() return a result that must be
 * checked, as the file may not be writable.
 */
#include <QtTest>

#include "qtserviceregistry.h"

// The registry keeps one group per installed service.
class tst_QtServiceRegistry : public QObject
{
    Q_OBJECT
private slots:
    void addsReadsAndRemoves();
    void namesAreCaseSensitive();
    void unwritableFileIsAnAccessError();
};

void tst_QtServiceRegistry::addsReadsAndRemoves()
{
    QTemporaryDir dir;
    // Declared after the folder, the registry is destroyed before it, while its file's folder
    // still exists.
    QtServiceRegistry registry(dir.filePath(QStringLiteral("VornService.conf")));
    QVERIFY(!registry.contains(QStringLiteral("Kassa")));
    QCOMPARE(registry.add(QStringLiteral("Kassa"), QStringLiteral("/opt/vorn/bin/VornService"),
                          QStringLiteral("Vorn service 'Kassa'"), 0, QStringLiteral("-p 8081")),
             QtServiceRegistry::Written);
    QCOMPARE(registry.add(QStringLiteral("Alpha"), QStringLiteral("/x/VornService"), QString(), 1, QString()),
             QtServiceRegistry::Written);
    QVERIFY(registry.contains(QStringLiteral("Kassa")));
    // Alpha was added last but comes first: the names are sorted, not kept in order of adding.
    QCOMPARE(registry.names(), (QStringList{"Alpha", "Kassa"}));
    QCOMPARE(registry.path(QStringLiteral("Kassa")), QStringLiteral("/opt/vorn/bin/VornService"));
    QCOMPARE(registry.arguments(QStringLiteral("Kassa")), QStringLiteral("-p 8081"));

    // Reads the values past the registry's own methods, which fixes the layout of the file:
    // services, then the service name, then the key. Changing a key would lose the values of files
    // already written.
    QSettings file(registry.fileName(), QSettings::IniFormat);
    QCOMPARE(file.value(QStringLiteral("services/Kassa/description")).toString(), QStringLiteral("Vorn service 'Kassa'"));
    QCOMPARE(file.value(QStringLiteral("services/Kassa/automaticStartup")).toInt(), 0);

    QCOMPARE(registry.remove(QStringLiteral("Kassa")), QtServiceRegistry::Written);
    QVERIFY(!registry.contains(QStringLiteral("Kassa")));
    // Removing one service takes its whole group and leaves the others as they were.
    QCOMPARE(registry.names(), QStringList{"Alpha"});
}

void tst_QtServiceRegistry::namesAreCaseSensitive()
{
    QTemporaryDir dir;
    QtServiceRegistry registry(dir.filePath(QStringLiteral("VornService.conf")));
    QCOMPARE(registry.add(QStringLiteral("Kassa"), QStringLiteral("/p"), QString(), 0, QString()),
             QtServiceRegistry::Written);
    // Kassa and kassa are two services, so a lookup must not fold the case.
    QVERIFY(!registry.contains(QStringLiteral("kassa")));
}

// A file below a plain file cannot be made, not even by root.
void tst_QtServiceRegistry::unwritableFileIsAnAccessError()
{
    QTemporaryDir dir;
    // A plain file named etc stands where the registry needs a folder, so the system refuses the
    // path itself and not for want of rights.
    QFile blocker(dir.filePath(QStringLiteral("etc")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QtServiceRegistry registry(dir.filePath(QStringLiteral("etc/VornService.conf")));
    QCOMPARE(registry.add(QStringLiteral("Kassa"), QStringLiteral("/p"), QString(), 0, QString()),
             QtServiceRegistry::AccessError);
    // The service must not be found after the failed add, not even through the object that tried
    // to add it.
    QVERIFY(!registry.contains(QStringLiteral("Kassa")));
}

QTEST_APPLESS_MAIN(tst_QtServiceRegistry)
#include "tst_qtserviceregistry.moc"
