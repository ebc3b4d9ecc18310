/*
 * Holds the command parser to a table of texts, each with the kind, interval and word it must
 * give. Qt Test runs reads() once for every row that reads_data() adds, so a new case needs only a
 * new row.
 */
#include <QtTest>

#include "vornkepcommand.h"

class tst_VornKepCommand : public QObject
{
    Q_OBJECT
private slots:
    void reads_data();
    void reads();
};

void tst_VornKepCommand::reads_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("intervalMs");
    QTest::addColumn<QString>("word");
    const int unknown = VornKepCommand::Unknown;
    const int interval = VornKepCommand::Interval;
    const int snapshot = VornKepCommand::Snapshot;
    QTest::newRow("buf") << "buf" << snapshot << 0 << "buf";
    QTest::newRow("csv") << "csv" << snapshot << 0 << "csv";
    QTest::newRow("CSV in capitals") << "CSV" << unknown << 0 << "";
    QTest::newRow("buf with a blank") << "buf " << unknown << 0 << "";
    QTest::newRow("ims 2") << "ims 2" << interval << 2 << "";
    QTest::newRow("ims 60000") << "ims 60000" << interval << 60000 << "";
    // The range includes both ends, so 1 and 60001 are the nearest numbers that must fail.
    QTest::newRow("ims 1") << "ims 1" << unknown << 0 << "";
    QTest::newRow("ims 60001") << "ims 60001" << unknown << 0 << "";
    // 65538 is 65536 + 2; cut to 16 bits first, it would pass as a valid 2, so the range has to be
    // checked on the full number.
    QTest::newRow("ims 65538 (low bits 2)") << "ims 65538" << unknown << 0 << "";
    QTest::newRow("ims -5") << "ims -5" << unknown << 0 << "";
    // QString::toInt would read this as 5, so conversion alone is not a sufficient check.
    QTest::newRow("ims +5") << "ims +5" << unknown << 0 << "";
    QTest::newRow("ims 0x10") << "ims 0x10" << unknown << 0 << "";
    QTest::newRow("ims without a number") << "ims " << unknown << 0 << "";
    QTest::newRow("IMS 100") << "IMS 100" << unknown << 0 << "";
    QTest::newRow("ims 100000000000") << "ims 100000000000" << unknown << 0 << "";
    // QChar::isDigit accepts these digits, so a digit test must be limited to 0 to 9.
    QTest::newRow("Arabic-Indic digits") << QString::fromUtf8("ims \u0661\u0660\u0660") << unknown << 0 << "";
}

void tst_VornKepCommand::reads()
{
    QFETCH(QString, text);
    QFETCH(int, kind);
    QFETCH(int, intervalMs);
    QFETCH(QString, word);
    const VornKepCommand command = VornKepCommand::parse(text);
    QCOMPARE(int(command.kind), kind);
    QCOMPARE(int(command.intervalMs), intervalMs);
    QCOMPARE(command.word, word);
}

QTEST_GUILESS_MAIN(tst_VornKepCommand)
#include "tst_vornkepcommand.moc"
