/*
 * Checks the limits on snapshots: files and bytes per time window, and one whole buffer at a time.
 * Each test builds a budget whose clock reads m_now, then moves that number by hand, so that the
 * edges of the window are met to the millisecond without waiting. A snapshot goes through ask,
 * started and finished; ask alone spends nothing.
 */
#include <QtTest>

#include "vornkepsnapshotbudget.h"

class tst_VornKepSnapshotBudget : public QObject
{
    Q_OBJECT
private slots:
    void spendsFilesAsTheyStart();
    void spendsBytesAsTheyAreWritten();
    void writesOneWholeBufferAtATime();
    void answersWithTheCommandAndWhy_data();
    void answersWithTheCommandAndWhy();

private:
    VornKepSnapshotBudget budget(int files, int mebibytes);

    qint64 m_now = 1000000;
};

// The clock captures the test object, not the local budget, so it stays valid in the returned one.
// m_now is shared by the tests and is not set back; they depend on differences in time alone.
VornKepSnapshotBudget tst_VornKepSnapshotBudget::budget(int files, int mebibytes)
{
    VornKepSnapshotBudget made([this] { return m_now; });
    made.setLimits(files, mebibytes);
    return made;
}

// A file counts for the minute after it was started, not after it was asked.
void tst_VornKepSnapshotBudget::spendsFilesAsTheyStart()
{
    VornKepSnapshotBudget files = budget(2, 256);
    QCOMPARE(files.ask(false), VornKepSnapshotBudget::Granted);
    QCOMPARE(files.ask(false), VornKepSnapshotBudget::Granted);
    files.started(false);
    m_now += 30000;
    files.started(false);
    QCOMPARE(files.ask(false), VornKepSnapshotBudget::FilesSpent);
    files.finished(false, 100);
    files.finished(false, 100);
    // This puts the clock at windowMs - 1 after the first start, which still counts. One
    // millisecond later it is exactly windowMs old and drops out, leaving one of two files spent.
    // Finishing the files gave nothing back.
    m_now += VornKepSnapshotBudget::windowMs - 30000 - 1;
    QCOMPARE(files.ask(true), VornKepSnapshotBudget::FilesSpent);
    m_now += 1;
    QCOMPARE(files.ask(true), VornKepSnapshotBudget::Granted);
}

// What was written in the last minute counts, whatever its size; what is
// still being written does not yet.
void tst_VornKepSnapshotBudget::spendsBytesAsTheyAreWritten()
{
    VornKepSnapshotBudget bytes = budget(30, 1);
    bytes.started(false);
    bytes.started(false);
    bytes.finished(false, VornKepSnapshotBudget::mebibyte - 1);
    QCOMPARE(bytes.ask(false), VornKepSnapshotBudget::Granted);
    m_now += 10;
    // The sum is now exactly one mebibyte, and reaching the limit already counts as spent.
    bytes.finished(false, 1);
    QCOMPARE(bytes.ask(false), VornKepSnapshotBudget::BytesSpent);
    // The large entry is now windowMs old and gone; the single byte written 10 ms after it still
    // counts.
    m_now += VornKepSnapshotBudget::windowMs - 10;
    QCOMPARE(bytes.ask(false), VornKepSnapshotBudget::Granted);
}

void tst_VornKepSnapshotBudget::writesOneWholeBufferAtATime()
{
    VornKepSnapshotBudget writing = budget(30, 256);
    writing.started(true);
    QCOMPARE(writing.ask(true), VornKepSnapshotBudget::BufferBusy);
    QCOMPARE(writing.ask(false), VornKepSnapshotBudget::Granted);
    // The end of the write frees the buffer even when 0 bytes were written. Meanwhile a snapshot
    // of the other sort was not held up.
    writing.finished(true, 0);
    QCOMPARE(writing.ask(true), VornKepSnapshotBudget::Granted);
}

void tst_VornKepSnapshotBudget::answersWithTheCommandAndWhy_data()
{
    QTest::addColumn<int>("verdict");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("answer");
    QTest::newRow("files") << int(VornKepSnapshotBudget::FilesSpent) << "csv"
                           << "csv: отказ, исчерпан предел снимков в минуту (файлов: 12)";
    QTest::newRow("bytes") << int(VornKepSnapshotBudget::BytesSpent) << "buf"
                           << "buf: отказ, исчерпан предел снимков в минуту (МиБ: 64)";
    QTest::newRow("busy") << int(VornKepSnapshotBudget::BufferBusy) << "buf"
                          << "buf: отказ, ещё пишется предыдущий снимок";
}

void tst_VornKepSnapshotBudget::answersWithTheCommandAndWhy()
{
    QFETCH(int, verdict);
    QFETCH(QString, command);
    QFETCH(QString, answer);
    // The number in the answer is the limit that was reached, 12 files or 64 MiB, not the amount
    // used. The verdict travels as an int, so the enum needs no registration as a meta-type.
    QCOMPARE(budget(12, 64).refusal(VornKepSnapshotBudget::Verdict(verdict), command), answer);
}

QTEST_GUILESS_MAIN(tst_VornKepSnapshotBudget)
#include "tst_vornkepsnapshotbudget.moc"
