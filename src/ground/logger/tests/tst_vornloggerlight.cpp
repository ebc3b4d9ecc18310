/*
 * Runs the logger against real files and reads the written lines back. A single logger object
 * serves the tests one after another, while the settings and the list of series are shared by the
 * whole process, so init() gives each test a fresh folder, known settings and no series. Tests of
 * expiry use a short window and measured waits; the others use a window long enough that nothing
 * expires while they run.
 */
#include <QtTest>

#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <thread>

#include "fdcapture.h"
#include "logtestfiles.h"
#include "vornlog.h"
#include "vornloggerlight.h"

// Series and their expiry, with the logger object and its timer running.
class tst_VornLoggerLight : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void createLoggerKeepsOneObject();
    void expireInterval_data();
    void expireInterval();
    void expireIntervalFromAnotherThread();
    void repeatsInWindowWrittenOnce();
    void repeatAfterWindowWritesSeries();
    void singleMessageLeavesNoSeries();
    void timerMarksSeriesPending();
    void seriesLevel_data();
    void seriesLevel();
    void flushWritesEverySeries();
    void clearWritesNothing();
    void paddedTextNeverCollapses();
    void seriesMatch_data();
    void seriesMatch();
    void seriesTextKeepsPlaceholders();
    void overflowQuietAfterLoggerStart();

private:
    void send(const QString& text, int level = 1);
    QStringList lines() const;
    QTimer* expiryTimer() const;

    QTemporaryDir m_tmp;
    int m_dirCount = 0;
    // Turns null by itself when the logger is deleted, which createLoggerKeepsOneObject() relies
    // on.
    QPointer<VornLoggerLight> m_logger;
};

namespace {

// The smallest interval that setExpireInterval() accepts; a lower one would be ignored and leave
// the long window in force.
constexpr int shortWindowMs = 100;
constexpr int longWindowMs = 60000;
constexpr int waitLimitMs = 5000;

// The line after its time stamp: text "x" with count 3 gives "+1 F:7 run() src: x (серия из 3)".
// The plus sign is fixed, so this fits levels from 0 up only.
QString seriesTail(const QString& text, int count, int level = 1)
{
    return QStringLiteral("+%1 F:7 run() src: %2 (серия из %3)")
        .arg(QString::number(level), text, QString::number(count));
}

QString messageTail(const QString& text, int level = 1)
{
    return QStringLiteral("+%1 F:7 run() src: %2").arg(QString::number(level), text);
}

} // namespace

// Source, file and line stay the same, so two calls fall into one series when text and level
// agree. The log line shows "/a/F" as "F" and "Job::run" as "run".
void tst_VornLoggerLight::send(const QString& text, int level)
{
    logMsgAs(QStringLiteral("src"), "/a/F", 7, "Job::run", text, level);
}

QStringList tst_VornLoggerLight::lines() const
{
    return LogTest::readLines(logFilePath());
}

// Gives null unless the logger has exactly one timer, so a second timer left behind by a restart
// would show up too.
QTimer* tst_VornLoggerLight::expiryTimer() const
{
    const QList<QTimer*> timers = m_logger->findChildren<QTimer*>();
    return timers.size() == 1 ? timers.first() : nullptr;
}

void tst_VornLoggerLight::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    m_logger = createLogger(nullptr);
    QVERIFY(m_logger);
}

// Runs before each data row as well, so line counts start from an empty folder. Clearing the
// series matters as much: a record left by the previous row would swallow the first message of the
// next.
void tst_VornLoggerLight::init()
{
    setLogDir(m_tmp.filePath(QStringLiteral("d%1").arg(++m_dirCount)));
    // One above the default level of send(), since a series at the threshold itself is not
    // written.
    setLogThreshold(2);
    setLogSizeLimit(4194304.0);
    setExpireInterval(longWindowMs);
    logClearSeries();
}

void tst_VornLoggerLight::cleanupTestCase()
{
    delete m_logger;
}

void tst_VornLoggerLight::createLoggerKeepsOneObject()
{
    QCOMPARE(createLogger(nullptr), m_logger.data());
    QCOMPARE(m_logger->objectName(), QStringLiteral("logger"));
    QVERIFY(expiryTimer());
    QVERIFY(expiryTimer()->isActive());

    QObject parent;
    delete m_logger;
    QVERIFY(!m_logger);
    m_logger = createLogger(&parent);
    QVERIFY(m_logger);
    QCOMPARE(m_logger->parent(), &parent);
    // A new logger puts the default folder back; the next init() leaves it again.
    QCOMPARE(logDir(), QCoreApplication::applicationDirPath() + QStringLiteral("/../logs/"));
    QCOMPARE(expiryTimer()->interval(), logExpireInterval());

    // The parent dies at the end of this function and would take the logger along, leaving the
    // later tests without one.
    m_logger->setParent(nullptr);
}

void tst_VornLoggerLight::expireInterval_data()
{
    QTest::addColumn<int>("set");
    QTest::addColumn<int>("expected");

    QTest::newRow("99 ignored") << 99 << longWindowMs;
    QTest::newRow("0 ignored") << 0 << longWindowMs;
    QTest::newRow("100 taken") << 100 << 100;
    QTest::newRow("250 taken") << 250 << 250;
}

void tst_VornLoggerLight::expireInterval()
{
    QFETCH(int, set);
    QFETCH(int, expected);

    setExpireInterval(set);
    QCOMPARE(logExpireInterval(), expected);
    QCOMPARE(expiryTimer()->interval(), expected);
    QVERIFY(expiryTimer()->isActive());
}

void tst_VornLoggerLight::expireIntervalFromAnotherThread()
{
    std::thread worker([] { setExpireInterval(300); });
    worker.join();
    QCOMPARE(logExpireInterval(), 300);
    // The stored interval is there once the thread has ended, but the timer belongs to this
    // thread, so its change is awaited with events being processed.
    QTRY_COMPARE_WITH_TIMEOUT(expiryTimer()->interval(), 300, waitLimitMs);
    QVERIFY(expiryTimer()->isActive());
}

// The first message opens a record and is written; the other two only raise its count to 3.
void tst_VornLoggerLight::repeatsInWindowWrittenOnce()
{
    for (int i = 0; i < 3; ++i)
        send(QStringLiteral("x"));
    const QStringList written = lines();
    QCOMPARE(written.size(), 1);
    QVERIFY(LogTest::hasTail(written.first(), messageTail(QStringLiteral("x"))));
    QVERIFY(logHasSeries());
}

void tst_VornLoggerLight::repeatAfterWindowWritesSeries()
{
    setExpireInterval(shortWindowMs);
    // The two clocks enclose the start of the series. The later one ensures that a full window has
    // passed; the earlier one overstates the age, so a reading below two windows proves that the
    // series was younger than that.
    QElapsedTimer beforeSeries;
    beforeSeries.start();
    send(QStringLiteral("x"));
    QElapsedTimer sinceSeries;
    sinceSeries.start();
    send(QStringLiteral("x"));
    send(QStringLiteral("x"));
    LogTest::spendAtLeast(sinceSeries, shortWindowMs);
    // This call finds the series past its window and marks it pending, then writes it with count
    // 3. The repeat gets no line of its own but counts as the first of the next series.
    send(QStringLiteral("x"));
    // Past twice the window the expiry pass writes the series itself and the
    // repeat opens a fresh record, written like any first message.
    const bool inSecondWindow = beforeSeries.elapsed() < 2 * shortWindowMs;

    QStringList written = lines();
    if (inSecondWindow)
        QCOMPARE(written.size(), 2);
    else
        QVERIFY(written.size() == 2 || written.size() == 3);
    QVERIFY(LogTest::hasTail(written.at(0), messageTail(QStringLiteral("x"))));
    QVERIFY2(LogTest::hasTail(written.at(1), seriesTail(QStringLiteral("x"), 3)),
             qPrintable(written.at(1)));
    QVERIFY(!logHasSeries());

    // Second of the new series, after the repeat that closed the old one, hence the 2 below.
    send(QStringLiteral("x"));
    logFlushSeries();
    written = lines();
    QVERIFY2(LogTest::hasTail(written.last(), seriesTail(QStringLiteral("x"), 2)),
             qPrintable(written.last()));
}

void tst_VornLoggerLight::singleMessageLeavesNoSeries()
{
    setExpireInterval(shortWindowMs);
    QElapsedTimer clock;
    clock.start();
    send(QStringLiteral("once"));
    LogTest::spendAtLeast(clock, 2 * shortWindowMs + 20);
    QCOMPARE(lines().size(), 1);
    // A record with count 1 is no series here, so this alone does not show that it is gone; the
    // second write does.
    QVERIFY(!logHasSeries());

    // Its record is gone, so the same text is written again.
    send(QStringLiteral("once"));
    QCOMPARE(lines().size(), 2);
}

void tst_VornLoggerLight::timerMarksSeriesPending()
{
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 3; ++i)
        send(QStringLiteral("z"));
    // Timer ticks then fall at ages of about 1.5 and 2.5 windows.
    LogTest::spendAtLeast(clock, shortWindowMs / 2);
    // Restarts the timer about 50 ms after the messages, so its ticks come at ages near 150 and
    // 250 ms. The first lies between one and two windows, where a series becomes pending.
    setExpireInterval(shortWindowMs);
    LogTest::spendAtLeast(clock, 2 * shortWindowMs + shortWindowMs / 2);

    // Pending, the series waits for its repeat, which writes it; a log call's
    // own pass would instead have found it past two windows and dropped it.
    send(QStringLiteral("z"));
    const QStringList all = lines();
    // Had no tick marked the series, the last call would write it as expired and then its own text
    // as new, making three lines.
    QCOMPARE(all.size(), 2);
    QVERIFY2(LogTest::hasTail(all.at(1), seriesTail(QStringLiteral("z"), 3)), qPrintable(all.at(1)));
}

void tst_VornLoggerLight::seriesLevel_data()
{
    QTest::addColumn<int>("threshold");
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("written");

    QTest::newRow("at threshold 2") << 2 << 2 << false;
    QTest::newRow("below threshold 2") << 2 << 1 << true;
    QTest::newRow("level 0 under 2") << 2 << 0 << true;
    QTest::newRow("at threshold 0") << 0 << 0 << false;
    // Levels below 0 are exempt from the threshold rule, so the series is written even under
    // threshold 0.
    QTest::newRow("negative") << 0 << -1 << true;
}

void tst_VornLoggerLight::seriesLevel()
{
    QFETCH(int, threshold);
    QFETCH(int, level);
    QFETCH(bool, written);

    setLogThreshold(threshold);
    for (int i = 0; i < 3; ++i)
        send(QStringLiteral("lvl"), level);
    QVERIFY(logHasSeries());
    logFlushSeries();
    const QStringList all = lines();
    // The first message is written in every row; only the closing series line depends on the
    // level.
    QCOMPARE(all.size(), written ? 2 : 1);
    // Built here because a negative level appears as "-1", without the plus sign of seriesTail().
    if (written)
        QVERIFY(LogTest::hasTail(all.last(),
                                 QStringLiteral("%1 F:7 run() src: lvl (серия из 3)")
                                     .arg(level >= 0 ? QStringLiteral("+%1").arg(level)
                                                     : QString::number(level))));
}

void tst_VornLoggerLight::flushWritesEverySeries()
{
    for (int i = 0; i < 3; ++i)
        send(QStringLiteral("a"));
    send(QStringLiteral("b"));
    send(QStringLiteral("b"));
    send(QStringLiteral("c"));
    QVERIFY(logHasSeries());
    logFlushSeries();
    QVERIFY(!logHasSeries());

    const QStringList all = lines();
    // Three first messages and two series, in the order they were opened; "c" came once and adds
    // no line.
    QCOMPARE(all.size(), 5);
    QVERIFY(LogTest::hasTail(all.at(3), seriesTail(QStringLiteral("a"), 3)));
    QVERIFY(LogTest::hasTail(all.at(4), seriesTail(QStringLiteral("b"), 2)));

    // The flush forgets single records too, so "c" counts as new.
    send(QStringLiteral("c"));
    QCOMPARE(lines().size(), 6);
}

void tst_VornLoggerLight::clearWritesNothing()
{
    for (int i = 0; i < 3; ++i)
        send(QStringLiteral("a"));
    logClearSeries();
    QVERIFY(!logHasSeries());
    logFlushSeries();
    QCOMPARE(lines().size(), 1);

    send(QStringLiteral("a"));
    QCOMPARE(lines().size(), 2);
}

// Texts with outer white space skip the search for a series, so each one opens its own record with
// count 1. The lines themselves are written trimmed.
void tst_VornLoggerLight::paddedTextNeverCollapses()
{
    for (int i = 0; i < 3; ++i)
        send(QStringLiteral(" p "));
    const QStringList all = lines();
    QCOMPARE(all.size(), 3);
    for (const QString& line : all)
        QVERIFY(LogTest::hasTail(line, messageTail(QStringLiteral("p"))));
    QVERIFY(!logHasSeries());
}

// Line, level, source and text decide a match; file and function do not, so differing there still
// collapses.
void tst_VornLoggerLight::seriesMatch_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("line");
    QTest::addColumn<QByteArray>("function");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("collapsed");

    QTest::newRow("other function") << "src" << QByteArray("/a/F") << 7 << QByteArray("g") << "m" << 1 << true;
    QTest::newRow("other file") << "src" << QByteArray("/b/G") << 7 << QByteArray("Job::run") << "m" << 1 << true;
    QTest::newRow("other line") << "src" << QByteArray("/a/F") << 8 << QByteArray("Job::run") << "m" << 1 << false;
    QTest::newRow("other level") << "src" << QByteArray("/a/F") << 7 << QByteArray("Job::run") << "m" << 0 << false;
    QTest::newRow("other source") << "dst" << QByteArray("/a/F") << 7 << QByteArray("Job::run") << "m" << 1 << false;
    QTest::newRow("other text") << "src" << QByteArray("/a/F") << 7 << QByteArray("Job::run") << "n" << 1 << false;
}

void tst_VornLoggerLight::seriesMatch()
{
    QFETCH(QString, source);
    QFETCH(QByteArray, file);
    QFETCH(int, line);
    QFETCH(QByteArray, function);
    QFETCH(QString, text);
    QFETCH(int, level);
    QFETCH(bool, collapsed);

    send(QStringLiteral("m"));
    logMsgAs(source, file.constData(), line, function.constData(), text, level);
    QCOMPARE(lines().size(), collapsed ? 1 : 2);
    QCOMPARE(logHasSeries(), collapsed);
}

// Text and count must go in with one arg() call: chained calls would put the count into the "%1"
// of the text.
void tst_VornLoggerLight::seriesTextKeepsPlaceholders()
{
    send(QStringLiteral("50%2 of %1"));
    send(QStringLiteral("50%2 of %1"));
    logFlushSeries();
    const QStringList all = lines();
    QCOMPARE(all.size(), 2);
    QVERIFY2(LogTest::hasTail(all.last(), seriesTail(QStringLiteral("50%2 of %1"), 2)),
             qPrintable(all.last()));
}

void tst_VornLoggerLight::overflowQuietAfterLoggerStart()
{
    {
        QFile file(logFilePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("0123456789");
    }
    setLogSizeLimit(10);
    FdCapture err(stderr);
    // Level 0 goes to stderr, the captured stream, and without collapsing the text is printed
    // bare, with no stamp or source.
    logMsgAs(QString(), "F", 0, "f", QStringLiteral("dropped"), 0, false);
    const QByteArray console = err.take();
    // A notice about the full file would follow here; it is held back while its clock has run for
    // no more than 89999 ms.
    QCOMPARE(console, QByteArray("dropped\n"));
    QCOMPARE(QFileInfo(logFilePath()).size(), qint64(10));
}

// Creates a QCoreApplication, which the timer and applicationDirPath() need.
QTEST_GUILESS_MAIN(tst_VornLoggerLight)
#include "tst_vornloggerlight.moc"
