/*
 * Eight threads write numbered lines of their own and repeat one common text, and the test then
 * counts what reached the file and the console. hammer() makes the load, tally() sorts the lines
 * read back by kind, and verifyTally() checks the counts that hold for both outputs. Directory and
 * threshold are set before the threads start, and the results are read after the threads have
 * joined and the series has been flushed.
 */
#include <QtTest>

#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <climits>
#include <thread>
#include <vector>

#include "fdcapture.h"
#include "logtestfiles.h"
#include "vornlog.h"

// Many threads log at once: every line must arrive whole and exactly once,
// and a series shared by all threads must count every repeat.
class tst_LogHammer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void manyThreads();

private:
    QTemporaryDir m_tmp;
};

namespace {

// At most 10, since the pattern in tally() takes a thread number of one digit.
constexpr int threadCount = 8;
constexpr int linesPerThread = 2000;
constexpr int sharedEvery = 4;
// Exact while linesPerThread is a multiple of sharedEvery: i = 0, 4, ... 1996 gives 500 repeats.
constexpr int sharedPerThread = linesPerThread / sharedEvery;

void hammer(int thread)
{
    const QString source = QStringLiteral("t%1").arg(thread);
    for (int i = 0; i < linesPerThread; ++i) {
        // The thread number goes into source, code line and text, so that a line mixed from two
        // threads shows up in tally() as malformed.
        logMsgAs(source, "/src/hammer.cpp", 100 + thread, "Hammer::run",
                 QStringLiteral("line %1-%2").arg(thread).arg(i), 2);
        if (i % sharedEvery == 0)
            logMsgAs(QStringLiteral("common"), "/src/hammer.cpp", 1, "Hammer::run",
                     QStringLiteral("shared"), 1);
    }
}

struct Tally
{
    QHash<QString, int> seen;
    int malformed = 0;
    int sharedFirst = 0;
    int sharedSeries = 0;
};

Tally tally(const QStringList& lines)
{
    static const QRegularExpression own(
        QLatin1Char('^') + LogTest::dateTimePattern()
        + QStringLiteral(" \\+2 hammer\\.cpp:(\\d+) run\\(\\) t(\\d): line (\\d)-(\\d+)$"));
    // The count includes the first, already written line: 8 * 500 = 4000.
    const QString seriesTail = QStringLiteral("+1 hammer.cpp:1 run() common: shared (серия из %1)")
                                   .arg(threadCount * sharedPerThread);
    Tally result;
    for (const QString& line : lines) {
        const QRegularExpressionMatch m = own.match(line);
        if (m.hasMatch() && m.captured(2) == m.captured(3)
            && m.captured(1).toInt() == 100 + m.captured(2).toInt())
            ++result.seen[m.captured(3) + QLatin1Char('-') + m.captured(4)];
        else if (LogTest::hasTail(line, QStringLiteral("+1 hammer.cpp:1 run() common: shared")))
            ++result.sharedFirst;
        else if (LogTest::hasTail(line, seriesTail))
            ++result.sharedSeries;
        else
            ++result.malformed;
    }
    return result;
}

void verifyTally(const Tally& result)
{
    QCOMPARE(result.malformed, 0);
    QCOMPARE(result.sharedFirst, 1);
    QCOMPARE(result.seen.size(), threadCount * linesPerThread);
    for (auto it = result.seen.cbegin(); it != result.seen.cend(); ++it)
        QVERIFY2(it.value() == 1, qPrintable(it.key()));
}

} // namespace

void tst_LogHammer::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    setLogDir(m_tmp.path());
    setLogThreshold(2);
}

void tst_LogHammer::manyThreads()
{
    int firstId = 0;
    logLinesSince(INT_MAX, &firstId);

    FdCapture out(stdout);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back(hammer, t);
    for (std::thread& thread : threads)
        thread.join();
    // Comes before take(), or the series line would miss the captured console.
    logFlushSeries();
    const QByteArray console = out.take();

    // 8 * 2000 own lines, the first shared line and its series line: 16002.
    const int expectedLines = threadCount * linesPerThread + 2;
    int lastId = 0;
    logLinesSince(INT_MAX, &lastId);
    QCOMPARE(lastId - firstId, expectedLines);

    const QStringList fileLines = LogTest::readLines(logFilePath());
    QCOMPARE(fileLines.size(), expectedLines);
    const Tally inFile = tally(fileLines);
    verifyTally(inFile);
    QCOMPARE(inFile.sharedSeries, 1);

    QStringList consoleLines = QString::fromUtf8(console).split(QLatin1Char('\n'));
    consoleLines.removeAll(QString());
    QCOMPARE(consoleLines.size(), expectedLines);
    verifyTally(tally(consoleLines));
}

QTEST_GUILESS_MAIN(tst_LogHammer)
#include "tst_loghammer.moc"
