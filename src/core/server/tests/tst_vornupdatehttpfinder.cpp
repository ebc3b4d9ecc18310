#include <QtTest>

#include "vornupdatehttpfinder.h"

// What an update host's HTTPS answer must look like to name a build.
class tst_VornUpdateHttpFinder : public QObject
{
    Q_OBJECT
private slots:
    void offeredRev_data();
    void offeredRev();
};

void tst_VornUpdateHttpFinder::offeredRev_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("names");
    QTest::addColumn<int>("rev");
    QTest::newRow("last word") << QByteArray("build {\"rev\": 1300}") << true << 1300;
    QTest::newRow("trailing line end") << QByteArray("rev 1300}\r\n") << true << 1300;
    QTest::newRow("the word alone") << QByteArray("7}") << true << 7;
    QTest::newRow("number without brace") << QByteArray("rev 1300") << false << 0;
    QTest::newRow("brace without number") << QByteArray("rev }") << false << 0;
    QTest::newRow("two blanks leave an empty last word") << QByteArray("rev 1300}  ") << false << 0;
    QTest::newRow("cut at a zero byte") << QByteArray("rev 12}\0 999}", 13) << true << 12;
    QTest::newRow("empty") << QByteArray() << false << 0;
}

void tst_VornUpdateHttpFinder::offeredRev()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, names);
    int rev = 0;
    QCOMPARE(VornUpdateHttpFinder::offeredRev(body, &rev), names);
    if (names)
        QTEST(rev, "rev");
}

QTEST_GUILESS_MAIN(tst_VornUpdateHttpFinder)
#include "tst_vornupdatehttpfinder.moc"
