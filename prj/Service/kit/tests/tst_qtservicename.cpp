/*
 * Checks the two name rules of QtServiceName with tables of names: isSafe() accepts or refuses a
 * name as it stands, and reduced() turns one into a plain byte string. Refused names include those
 * that would mean something else in a path, a unit file or a systemctl call.
 */
#include <QtTest>

#include "qtservicename.h"

class tst_QtServiceName : public QObject
{
    Q_OBJECT
private slots:
    void safety_data();
    void safety();
    void reduced_data();
    void reduced();
};

void tst_QtServiceName::safety_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("safe");

    QTest::newRow("plain") << QStringLiteral("VornService") << true;
    QTest::newRow("dots, dashes, underscores") << QStringLiteral("Vorn.Service-1_a") << true;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("slash") << QStringLiteral("a/b") << false;
    QTest::newRow("parent folder") << QStringLiteral("../x") << false;
    QTest::newRow("blank") << QStringLiteral("a b") << false;
    // Written into a unit file, this name would end its line and start a second setting.
    QTest::newRow("line feed") << QStringLiteral("a\nExecStartPre=/bin/true") << false;
    // A dash is fine inside a name, as in the second row, but systemctl would read a leading one
    // as an option.
    QTest::newRow("option of systemctl") << QStringLiteral("--force") << false;
    QTest::newRow("zero character") << QStringLiteral("a") + QChar(0) + QStringLiteral("b") << false;
    QTest::newRow("Cyrillic letters") << QStringLiteral("Касса") << false;
    QTest::newRow("quote") << QStringLiteral("a'b") << false;
    // systemd replaces %h in unit files, so the name would not stay what it was.
    QTest::newRow("unit specifier") << QStringLiteral("a%h") << false;
}

void tst_QtServiceName::safety()
{
    QFETCH(QString, name);
    QFETCH(bool, safe);

    QCOMPARE(QtServiceName::isSafe(name), safe);
}

void tst_QtServiceName::reduced_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("reduced");

    QTest::newRow("mixed") << QStringLiteral("Vorn.Service-1") << QByteArray("vornservice1");
    // Letters are lowered and digits kept, while dots and dashes go. A name made of such signs
    // only gives an empty result, as the next row shows.
    QTest::newRow("nothing left") << QStringLiteral("._-") << QByteArray();
    QTest::newRow("non-Latin letters go") << QStringLiteral("KassaКасса2") << QByteArray("kassa2");
}

void tst_QtServiceName::reduced()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, reduced);

    QCOMPARE(QtServiceName::reduced(name), reduced);
}

QTEST_APPLESS_MAIN(tst_QtServiceName)
#include "tst_qtservicename.moc"
