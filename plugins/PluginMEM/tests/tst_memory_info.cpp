/*
 * Feeds MemoryInfo::parseLine one raw line per data row and compares the verdict, then key and
 * value. The rows cover white space, empty values, extra colons, lines without a colon, NUL bytes
 * and Latin-1 text.
 */
#include <QtTest>

#include "memory_info.h"

// Lines of the kernel's status file as keys and texts.
class tst_MemoryInfo : public QObject
{
    Q_OBJECT
private slots:
    void parseLine_data();
    void parseLine();
};

void tst_MemoryInfo::parseLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("size with unit") << QByteArray("VmRSS:\t    5120 kB\n") << true << "VmRSS" << "5120 kB";
    QTest::newRow("inner runs") << QByteArray("Groups:\t0  1   2 \n") << true << "Groups" << "0 1 2";
    QTest::newRow("empty value") << QByteArray("Groups:\n") << true << "Groups" << "";
    QTest::newRow("third part dropped") << QByteArray("a : b : c\n") << true << "a" << "b";
    QTest::newRow("no colon") << QByteArray("nothing here\n") << false << "" << "";
    // The length 17 is given because a QByteArray made from a plain C string would stop at the NUL
    // and never test the cut.
    QTest::newRow("cut at NUL") << QByteArray("Name:\tvorn\0:rest\n", 17) << true << "Name" << "vorn";
    QTest::newRow("NUL before the colon") << QByteArray("Name\0:x\n", 8) << false << "" << "";
    QTest::newRow("Latin-1 bytes") << QByteArray("K:\xe9t\xe9\n") << true << "K" << QString::fromLatin1("\xe9t\xe9");
}

void tst_MemoryInfo::parseLine()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, taken);
    QFETCH(QString, key);
    QFETCH(QString, value);
    MemoryInfo::Entry entry;
    QCOMPARE(MemoryInfo::parseLine(line, entry), taken);
    // A refused line leaves entry unfilled, so there is nothing to compare.
    if (!taken)
        return;
    QCOMPARE(entry.key, key);
    QCOMPARE(entry.value, value);
}

QTEST_GUILESS_MAIN(tst_MemoryInfo)
#include "tst_memory_info.moc"
