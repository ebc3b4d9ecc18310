/*
 * Checks how extraArguments() picks out of an install command line the part that the service gets
 * at each start. The rows give the arguments, and the account and password that were accepted;
 * what remains is expected as one string, with a blank before each piece, or empty when nothing
 * remains.
 */
#include <QtTest>

#include "qtserviceunitinstaller.h"

// The arguments a unit passes on are the command line less the kit's own.
class tst_QtServiceUnitInstaller : public QObject
{
    Q_OBJECT
private slots:
    void extraArguments_data();
    void extraArguments();
};

void tst_QtServiceUnitInstaller::extraArguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("extra");

    QTest::newRow("-i alone") << QStringList{"-i"} << QString() << QString() << QString();
    QTest::newRow("-i with a name") << QStringList{"-i", "-n", "Kassa"} << QString() << QString() << QString();
    // -a itself goes, but the text behind it stays as one piece and is not searched for options.
    QTest::newRow("-a text stays") << QStringList{"-i", "-n", "Kassa", "-a", "-cfg x.xml -p 8081"} << QString()
                                   << QString() << QStringLiteral(" -cfg x.xml -p 8081");
    // The two words go because they equal the account and password passed along, not because of
    // where they stand.
    QTest::newRow("account and password go") << QStringList{"-i", "svc", "secret", "-n", "Kassa"}
                                              << QStringLiteral("svc") << QStringLiteral("secret") << QString();
    QTest::newRow("account alone goes") << QStringList{"-i", "svc"} << QStringLiteral("svc") << QString() << QString();
    // With an empty account "svc" matches nothing to drop, so it stays in its place before the
    // other words.
    QTest::newRow("words of a dropped account stay") << QStringList{"-i", "svc", "-lt", "3"} << QString() << QString()
                                                     << QStringLiteral(" svc -lt 3");
    // -n goes together with its value and -e goes alone, while -lt is not the kit's own and keeps
    // its 3.
    QTest::newRow("other options stay") << QStringList{"-i", "-n", "Kassa", "-lt", "3", "-e"} << QString() << QString()
                                        << QStringLiteral(" -lt 3");
}

void tst_QtServiceUnitInstaller::extraArguments()
{
    QFETCH(QStringList, args);
    QFETCH(QString, account);
    QFETCH(QString, password);
    QFETCH(QString, extra);

    // The program path comes first, as in an application's argument list, and must not show up in
    // the result.
    const QStringList all = QStringList{QStringLiteral("/opt/vorn/bin/VornService")} + args;
    QCOMPARE(QtServiceUnitInstaller::extraArguments(all, QStringLiteral("Kassa"), account, password), extra);
}

QTEST_APPLESS_MAIN(tst_QtServiceUnitInstaller)
#include "tst_qtserviceunitinstaller.moc"
