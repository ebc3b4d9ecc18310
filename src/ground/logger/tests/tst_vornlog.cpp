/*
 * Drives the logger through its calls and compares the day's file, the captured console and the
 * recent lines with what is expected. The logger's settings belong to the whole process, so init()
 * puts them back and moves to a new directory before each test function and each data row. Line
 * ids run on through the process, which is why the tests compare them with an id read beforehand.
 * The _data functions hold the rows, and the function of the same name without that ending runs
 * once for each row.
 */
#include <QtTest>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QTimer>

#include <climits>
#include <cstdio>
#include <memory>
#include <thread>

#include "fdcapture.h"
#include "logtestfiles.h"
#include "vornlog.h"
#include "vornlogclock.h"
#include "vornlogcut.h"

// Runs without an application object, so the log call sees a program that
// has none yet; single test functions build one where they need it.
class tst_VornLog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void lineFormat_data();
    void lineFormat();
    void plainTextWrittenAsGiven();
    void seriesWrittenPastTwoWindows();
    void sourceName_data();
    void sourceName();
    void thresholds_data();
    void thresholds();
    void threadThresholdQuietsOneThread();
    void consoleStream_data();
    void consoleStream();
    void consoleCodec();
    void consoleLinesWithoutByteOrderMark_data();
    void consoleLinesWithoutByteOrderMark();
    void consoleKeepsPlaceAmongOtherPrints();
    void unknownCodec();
    void recentLinesEscaping_data();
    void recentLinesEscaping();
    void recentLinesCapacity_data();
    void recentLinesCapacity();
    void queueCapacityClamped_data();
    void queueCapacityClamped();
    void recentLinesSince();
    void logDirCleaning_data();
    void logDirCleaning();
    void logDirDefault();
    void logNamePrefix_data();
    void logNamePrefix();
    void logSuffix_data();
    void logSuffix();
    // Must stay the first test that overflows a file in this process.
    void overflowNoticeAtMostOnce();
    void sizeLimit_data();
    void sizeLimit();
    void openFailureNotice();
    void clockTellsLocalTime();
    void fileMovedOrDeletedBetweenLines_data();
    void fileMovedOrDeletedBetweenLines();
    void longTextCutOnEveryPath_data();
    void longTextCutOnEveryPath();
    void cutTextsFoldIntoSeries();
    void longSourceNameCut();
    void seriesHoldBoundedText();
    void fileOverItsLimitByOneBoundedLine();
    void hugeTextNotCopied();

private:
    QString todaysName() const;
    int lastLineId() const;
    void writeFileOfSize(int bytes);

    // Holds the log directories of the whole run and removes them when the test object goes.
    QTemporaryDir m_tmp;
    QString m_dir;
    // Numbers the directories, so that no row finds lines of an earlier one in its file.
    int m_dirCount = 0;
    int m_unique = 0;
};

namespace {

// 4 * 1024 * 1024 bytes, put back by init() after tests that set another limit.
constexpr double defaultSizeLimit = 4194304.0;

// Spelled out here and not taken from the logger's own texts, so a changed wording there fails the
// tests. The number is of bytes in UTF-8, not of characters.
QString cutMark(qint64 bytes)
{
    return QStringLiteral("… (обрезано байт: %1)").arg(bytes);
}

// The peak of the process's resident memory in KiB, from the count restarted
// by restartPeakMemory().
qint64 peakMemoryKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    // -1 stands for a count that cannot be read, as where there is no /proc; hugeTextNotCopied()
    // then skips itself.
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // The name with its colon takes 6 characters. What follows is padded and ends in a unit,
        // so "  1234 kB" is trimmed and split down to 1234.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Writing 5 to this file makes the Linux kernel set the peak back to the memory resident now.
// Without it an earlier, larger test would hide any growth.
bool restartPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// A short-lived application object for the cases that need one.
std::unique_ptr<QCoreApplication> makeApp(const QString& name)
{
    // Static because QCoreApplication keeps references to argc and argv, which must stay valid as
    // long as the object lives.
    static int argc = 1;
    static char arg0[] = "tst_vornlog";
    static char* argv[] = {arg0, nullptr};
    auto app = std::make_unique<QCoreApplication>(argc, argv);
    // The logger shows the object name as the source of a line, so it is this name that is set and
    // not the application name.
    app->setObjectName(name);
    return app;
}

} // namespace

QString tst_VornLog::todaysName() const
{
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

// No id lies above INT_MAX, so the call hands back no lines and just fills in the id of the last
// one written.
int tst_VornLog::lastLineId() const
{
    int id = 0;
    logLinesSince(INT_MAX, &id);
    return id;
}

// Replaces the day's file with one line of x's without a line end. The file is closed on return,
// so its whole size is on disk before the next log call. A failed check leaves this helper only,
// not the test that called it.
void tst_VornLog::writeFileOfSize(int bytes)
{
    QFile file(logFilePath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(QByteArray(bytes, 'x')), qint64(bytes));
}

void tst_VornLog::initTestCase()
{
    // A failure here keeps Qt Test from running the test functions, which could write nowhere.
    QVERIFY(m_tmp.isValid());
}

void tst_VornLog::init()
{
    // One new level under an existing folder, since setLogDir() does not create missing parents.
    m_dir = m_tmp.filePath(QStringLiteral("d%1").arg(++m_dirCount));
    setLogDir(m_dir);
    // An empty name and suffix leave the bare date, so the file is named like 2001-02-03.txt.
    setLogName(QString());
    setLogSuffix(QString());
    setLogThreshold(2);
    setLogSizeLimit(defaultSizeLimit);
    setLogQueueCapacity(16);
    setLogCodec(QStringLiteral("UTF-8"));
    // In milliseconds, so 6 minutes: long enough that no series expires in the middle of a test
    // that does not set its own interval.
    setExpireInterval(360000);
    // Repeats left open by the test before must not count into this one.
    logClearSeries();
}

// The rows fix the shape "sign and level, file:line, function(), source: text". The file loses its
// folders, the function its qualifiers and the text its outer blanks.
void tst_VornLog::lineFormat_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("line");
    QTest::addColumn<QByteArray>("function");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("tail");

    QTest::newRow("qualified function") << "server" << QByteArray("/src/core/F") << 12
                                        << QByteArray("VornServer::init") << "  hello  " << 2
                                        << "+2 F:12 init() server: hello";
    // Zero stands for an unknown line, and the colon goes with the number.
    QTest::newRow("line zero") << "server" << QByteArray("/src/core/F") << 0
                               << QByteArray("VornServer::init") << "hello" << 2
                               << "+2 F init() server: hello";
    // With no source its colon is left out too, so the text follows the function directly.
    QTest::newRow("empty source") << "" << QByteArray("/src/core/F") << 12
                                  << QByteArray("VornServer::init") << " hello" << 2
                                  << "+2 F:12 init() hello";
    QTest::newRow("negative level") << "server" << QByteArray("a/b.cpp") << 3
                                    << QByteArray("run") << "bad" << -1
                                    << "-1 b.cpp:3 run() server: bad";
    // Zero takes a plus sign; a minus stands before negative levels only.
    QTest::newRow("level zero") << "server" << QByteArray("b.cpp") << 3
                                << QByteArray("run") << "err" << 0
                                << "+0 b.cpp:3 run() server: err";
    // Cut after the last "::", not the first, so a::b::c gives c and not b::c.
    QTest::newRow("nested qualifier") << "s" << QByteArray("b.cpp") << 1
                                      << QByteArray("a::b::c") << "t" << 1
                                      << "+1 b.cpp:1 c() s: t";
    // A single colon is no qualifier and must not be cut at.
    QTest::newRow("colon at start kept") << "s" << QByteArray("b.cpp") << 1
                                         << QByteArray(":main") << "u" << 1
                                         << "+1 b.cpp:1 :main() s: u";
    // Values put in one after another with QString::arg() would replace a %1 that came in with an
    // earlier value. The placeholder rows check that file, source and text come through unchanged,
    // with a source and without one.
    QTest::newRow("placeholders in text") << "s" << QByteArray("b.cpp") << 1
                                          << QByteArray("f") << "%1 %2 %6 100%" << 1
                                          << "+1 b.cpp:1 f() s: %1 %2 %6 100%";
    QTest::newRow("placeholders in text, no source") << "" << QByteArray("b.cpp") << 1
                                                     << QByteArray("f") << "%5 %1" << 1
                                                     << "+1 b.cpp:1 f() %5 %1";
    QTest::newRow("placeholder in a file name") << "s" << QByteArray("dir/job%1.js") << 4
                                                << QByteArray("f") << "t" << 1
                                                << "+1 job%1.js:4 f() s: t";
    QTest::newRow("placeholder in a file name, no source") << "" << QByteArray("job%5.js") << 4
                                                           << QByteArray("f") << "t" << 1
                                                           << "+1 job%5.js:4 f() t";
    QTest::newRow("placeholder in a source name") << "post%5" << QByteArray("b.cpp") << 1
                                                  << QByteArray("f") << "t %6" << 1
                                                  << "+1 b.cpp:1 f() post%5: t %6";
    QTest::newRow("cyrillic text") << "пост" << QByteArray("b.cpp") << 1
                                   << QByteArray("f") << "Привет" << 1
                                   << "+1 b.cpp:1 f() пост: Привет";
}

void tst_VornLog::lineFormat()
{
    QFETCH(QString, source);
    QFETCH(QByteArray, file);
    QFETCH(int, line);
    QFETCH(QByteArray, function);
    QFETCH(QString, text);
    QFETCH(int, level);
    QFETCH(QString, tail);

    // The two readings enclose the call, so the stamp in the line can be checked against a real
    // span of time.
    const QDateTime before = QDateTime::currentDateTime();
    logMsgAs(source, file.constData(), line, function.constData(), text, level);
    const QDateTime after = QDateTime::currentDateTime();

    const QString path = logFilePath();
    QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(m_dir).absoluteFilePath());
    QCOMPARE(QFileInfo(path).fileName(), todaysName() + QStringLiteral(".txt"));
    const QStringList lines = LogTest::readLines(path);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(LogTest::hasTail(lines.first(), tail), qPrintable(lines.first()));
    // The stamp is 23 characters long, 10 for the date, 1 dash, 8 for the time and 4 for the point
    // and milliseconds. hasTail() looks at 24 because it includes the blank that follows.
    const QDateTime stamp = QDateTime::fromString(lines.first().left(23),
                                                  QStringLiteral("yyyy-MM-dd-hh:mm:ss.zzz"));
    // The lower bound leaves one millisecond of slack.
    QVERIFY(stamp >= before.addMSecs(-1) && stamp <= after);
}

// With false as the last argument the text goes out with no stamp, no trimming and no folding, so
// two equal calls give two equal lines.
void tst_VornLog::plainTextWrittenAsGiven()
{
    const QString text = QStringLiteral("  <dom>%1</dom>  ");
    logMsgAs(QStringLiteral("server"), "F", 12, "f", text, 1, false);
    logMsgAs(QStringLiteral("server"), "F", 12, "f", text, 1, false);
    QCOMPARE(LogTest::readLines(logFilePath()), QStringList({text, text}));
}

// No logger object, so only log calls run the expiry pass.
void tst_VornLog::seriesWrittenPastTwoWindows()
{
    // A window of 100 ms. The first z is written at once and the next two are counted only.
    setExpireInterval(100);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 3; ++i)
        logMsgAs(QStringLiteral("s"), "F", 1, "f", QStringLiteral("z"), 1);
    // Counted from before the first z, so two whole windows are over whatever time the calls took.
    LogTest::spendAtLeast(clock, 200);
    // This call finds the z series expired and writes its closing line, with the count of 3, ahead
    // of its own text.
    logMsgAs(QStringLiteral("s"), "F", 1, "f", QStringLiteral("other"), 1);
    // The series is closed by now, so z is a first occurrence again and is written without a
    // count.
    logMsgAs(QStringLiteral("s"), "F", 1, "f", QStringLiteral("z"), 1);

    const QStringList lines = LogTest::readLines(logFilePath());
    QCOMPARE(lines.size(), 4);
    QVERIFY(LogTest::hasTail(lines.at(0), QStringLiteral("+1 F:1 f() s: z")));
    QVERIFY(LogTest::hasTail(lines.at(1), QStringLiteral("+1 F:1 f() s: z (серия из 3)")));
    QVERIFY(LogTest::hasTail(lines.at(2), QStringLiteral("+1 F:1 f() s: other")));
    QVERIFY(LogTest::hasTail(lines.at(3), QStringLiteral("+1 F:1 f() s: z")));
    // A text seen once is no series: "other" and the last z have no repeats to report.
    QVERIFY(!logHasSeries());
}

// The order of choice for the source: the sender's object name, its class name if that is empty,
// without a sender the application's object name, and without an application a fixed word.
void tst_VornLog::sourceName_data()
{
    QTest::addColumn<QString>("senderName");
    QTest::addColumn<bool>("withSender");
    QTest::addColumn<bool>("withApp");
    QTest::addColumn<QString>("appName");
    QTest::addColumn<QString>("tail");

    QTest::newRow("named sender") << "server" << true << true << "app" << "+2 F:1 f() server: t";
    QTest::newRow("unnamed sender") << "" << true << true << "app" << "+2 F:1 f() QTimer: t";
    QTest::newRow("application name") << "" << false << true << "app" << "+2 F:1 f() app: t";
    // An application without a name gives no source at all; the fixed word is for a missing
    // application only.
    QTest::newRow("unnamed application") << "" << false << true << "" << "+2 F:1 f() t";
    QTest::newRow("no application") << "" << false << false << "" << "+2 F:1 f() Vorn: t";
}

void tst_VornLog::sourceName()
{
    QFETCH(QString, senderName);
    QFETCH(bool, withSender);
    QFETCH(bool, withApp);
    QFETCH(QString, appName);
    QFETCH(QString, tail);

    // Made before the call that looks for it, and declared before the timer so that it is
    // destroyed after it.
    std::unique_ptr<QCoreApplication> app = withApp ? makeApp(appName) : nullptr;
    QTimer sender;
    sender.setObjectName(senderName);
    logMsg(withSender ? &sender : nullptr, "F", 1, "f", QStringLiteral("t"), 2);

    const QStringList lines = LogTest::readLines(logFilePath());
    QCOMPARE(lines.size(), 1);
    QVERIFY2(LogTest::hasTail(lines.first(), tail), qPrintable(lines.first()));
}

// A line is written if its text is not empty and its level is negative or no higher than the
// threshold.
void tst_VornLog::thresholds_data()
{
    QTest::addColumn<int>("threshold");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("written");

    QTest::newRow("2: level 2") << 2 << 2 << "t" << true;
    QTest::newRow("2: level 3") << 2 << 3 << "t" << false;
    QTest::newRow("2: level 0") << 2 << 0 << "t" << true;
    QTest::newRow("2: level -1") << 2 << -1 << "t" << true;
    QTest::newRow("2: empty text") << 2 << 1 << "" << false;
    QTest::newRow("2: empty text, level -1") << 2 << -1 << "" << false;
    QTest::newRow("0: level 0") << 0 << 0 << "t" << true;
    QTest::newRow("0: level 1") << 0 << 1 << "t" << false;
    // A threshold below zero silences level 0 as well, yet negative levels pass under it, even -3
    // under -2.
    QTest::newRow("-2: level 0") << -2 << 0 << "t" << false;
    QTest::newRow("-2: level -3") << -2 << -3 << "t" << true;
}

void tst_VornLog::thresholds()
{
    QFETCH(int, threshold);
    QFETCH(int, level);
    QFETCH(QString, text);
    QFETCH(bool, written);

    setLogThreshold(threshold);
    // logPasses() judges the level alone, so it says yes for the rows with an empty text, which
    // the log call itself then drops.
    QCOMPARE(logPasses(level), level < 0 || level <= threshold);
    // Unique texts keep the formatted calls out of earlier rows' series.
    const QString formatted = text.isEmpty() ? text : text + QString::number(++m_unique);
    const int before = lastLineId();
    logMsgAs(QStringLiteral("s"), "F", 1, "f", text, level, false);
    logMsg(nullptr, "F", 1, "f", formatted, level, true);
    // One plain and one formatted call, so the row gives two lines or none. A refused line takes
    // no id either.
    QCOMPARE(lastLineId() - before, written ? 2 : 0);
    // A file that was not created reads as no lines, so the refused rows need no case of their
    // own.
    QCOMPARE(LogTest::readLines(logFilePath()).size(), written ? 2 : 0);
}

// A thread that lowers its own threshold writes only negative levels; the
// others keep writing at the process-wide one, which it still reads as set.
void tst_VornLog::threadThresholdQuietsOneThread()
{
    setLogThreshold(3);
    const int before = lastLineId();
    // INT_MAX is the value of a thread that has set no threshold, and the call returns the value
    // it replaces.
    QCOMPARE(setThreadLogThreshold(-2), INT_MAX);
    // logThreshold() gives what holds for the calling thread, -2 here, while the process-wide 3
    // stays as it was.
    QCOMPARE(logThreshold(), -2);
    QCOMPARE(processLogThreshold(), 3);
    logMsgAs(QStringLiteral("s"), "F", 1, "f", QStringLiteral("quiet info"), 2, false);
    logMsgAs(QStringLiteral("s"), "F", 1, "f", QStringLiteral("loud error"), -1, false);
    std::thread other([] {
        // A new thread starts without a threshold of its own and does not inherit the -2 of the
        // one that started it.
        QCOMPARE(logThreshold(), 3);
        logMsgAs(QStringLiteral("s"), "F", 1, "f", QStringLiteral("other info"), 2, false);
    });
    other.join();
    // Has to be undone here: init() resets the process-wide threshold only, and later tests run in
    // this same thread.
    QCOMPARE(setThreadLogThreshold(INT_MAX), -2);
    QCOMPARE(logThreshold(), 3);
    QCOMPARE(lastLineId() - before, 2);
    const QStringList lines = LogTest::readLines(logFilePath());
    QVERIFY(lines.contains(QStringLiteral("loud error")));
    QVERIFY(lines.contains(QStringLiteral("other info")));
    QVERIFY(!lines.contains(QStringLiteral("quiet info")));
}

// Levels up to 0 go to standard error, those above to standard output.
void tst_VornLog::consoleStream_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("toStderr");

    QTest::newRow("-1") << -1 << true;
    QTest::newRow("0") << 0 << true;
    QTest::newRow("1") << 1 << false;
    QTest::newRow("2") << 2 << false;
}

void tst_VornLog::consoleStream()
{
    QFETCH(int, level);
    QFETCH(bool, toStderr);

    const QString text = QStringLiteral("console %1").arg(level);
    // Both streams are captured, so a line sent to the wrong one, or to both, is seen.
    FdCapture out(stdout);
    FdCapture err(stderr);
    logMsgAs(QString(), "F", 0, "f", text, level, false);
    // Both are taken before the first comparison, because Qt Test reports on standard output and a
    // failure told during the capture would end up in the scratch file.
    const QByteArray errText = err.take();
    const QByteArray outText = out.take();

    const QByteArray expected = text.toUtf8() + '\n';
    QCOMPARE(errText, toStderr ? expected : QByteArray());
    QCOMPARE(outText, toStderr ? QByteArray() : expected);
    // The file gets the line whichever stream the console copy went to.
    QCOMPARE(LogTest::readLines(logFilePath()), QStringList(text));
}

// The codec applies to the console alone and the file stays in UTF-8. The same six letters take 6
// bytes in KOI8-R on the console and 12 in the file, each time with a line end after them.
void tst_VornLog::consoleCodec()
{
    setLogCodec(QStringLiteral("KOI8-R"));
    QVERIFY(logCodec());
    QCOMPARE(logCodec()->name(), QByteArray("KOI8-R"));
    const QString text = QStringLiteral("Привет");
    FdCapture out(stdout);
    logMsgAs(QString(), "F", 0, "f", text, 1, false);
    const QByteArray console = out.take();

    QCOMPARE(console, logCodec()->fromUnicode(text) + '\n');
    QFile file(logFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), text.toUtf8() + '\n');
}

void tst_VornLog::consoleLinesWithoutByteOrderMark_data()
{
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QByteArray>("console");

    QTest::newRow("UTF-8") << QStringLiteral("UTF-8") << QByteArray("ab\ncd\n");
    // The size is given because the bytes contain zeros, at which a plain C string would end: 6
    // characters of 2 bytes make 12.
    QTest::newRow("UTF-16LE") << QStringLiteral("UTF-16LE") << QByteArray("a\0b\0\n\0c\0d\0\n\0", 12);
    QTest::newRow("UTF-16BE") << QStringLiteral("UTF-16BE") << QByteArray("\0a\0b\0\n\0c\0d\0\n", 12);
    // The codec named without a byte order uses that of the host, so this row expects a host that
    // stores the low byte first.
    QTest::newRow("UTF-16, no mark before any line") << QStringLiteral("UTF-16")
                                                      << QByteArray("a\0b\0\n\0c\0d\0\n\0", 12);
}

// A codec that leads with a byte order mark gives none, neither before the
// first line nor before any later one.
void tst_VornLog::consoleLinesWithoutByteOrderMark()
{
    QFETCH(QString, codec);
    QFETCH(QByteArray, console);

    setLogCodec(codec);
    QVERIFY(logCodec());
    FdCapture out(stdout);
    logMsgAs(QString(), "F", 0, "f", QStringLiteral("ab"), 1, false);
    // The second line is needed to catch a mark written anew for each line.
    logMsgAs(QString(), "F", 0, "f", QStringLiteral("cd"), 1, false);
    QCOMPARE(out.take(), console);
    QCOMPARE(LogTest::readLines(logFilePath()), QStringList({QStringLiteral("ab"), QStringLiteral("cd")}));
}

// What the process prints through the C stream around a log line, flushed
// or not, stays around it.
void tst_VornLog::consoleKeepsPlaceAmongOtherPrints()
{
    FdCapture out(stdout);
    // Still in the buffer of the C stream when the log call comes. A line written past that buffer
    // would overtake it.
    std::fputs("before, unflushed\n", stdout);
    logMsgAs(QString(), "F", 0, "f", QStringLiteral("the line"), 1, false);
    std::fputs("after\n", stdout);
    // take() flushes the stream before it reads, so the text after the line is in the capture too.
    QCOMPARE(out.take(), QByteArray("before, unflushed\nthe line\nafter\n"));
}

void tst_VornLog::unknownCodec()
{
    setLogCodec(QStringLiteral("no-such-codec"));
    // An unknown name leaves no codec, not the one set before, and the log call must cope with the
    // null pointer.
    QVERIFY(!logCodec());
    logMsgAs(QString(), "F", 0, "f", QStringLiteral("still written"), 1, false);
    QCOMPARE(LogTest::readLines(logFilePath()), QStringList(QStringLiteral("still written")));
}

// The recent lines are stored with a backslash before each backslash and each apostrophe, while
// the file gets the text unchanged.
void tst_VornLog::recentLinesEscaping_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stored");

    QTest::newRow("backslash") << "a\\b" << "a\\\\b";
    QTest::newRow("apostrophe") << "it's" << "it\\'s";
    QTest::newRow("both") << "c:\\x 'y'" << "c:\\\\x \\'y\\'";
    // The two characters \' become the four \\\'. Escaping the apostrophe first and the backslash
    // after it would double the added backslash as well.
    QTest::newRow("escaped apostrophe") << "\\'" << "\\\\\\'";
    QTest::newRow("plain") << "plain" << "plain";
}

void tst_VornLog::recentLinesEscaping()
{
    QFETCH(QString, text);
    QFETCH(QString, stored);

    const int before = lastLineId();
    logMsgAs(QString(), "F", 0, "f", text, 1, false);
    // Asks for what came after the id read before the call, so lines of earlier tests stay out.
    QCOMPARE(logLinesSince(before, nullptr), QStringList(stored));
    QCOMPARE(LogTest::readLines(logFilePath()), QStringList(text));
}

void tst_VornLog::recentLinesCapacity_data()
{
    QTest::addColumn<int>("capacity");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("kept");

    QTest::newRow("zero") << 0 << 3 << 0;
    QTest::newRow("lowered to 2") << 2 << 3 << 2;
    // One line written after the capacity fell from 16 to 1 must remove all the surplus, not just
    // one old line.
    QTest::newRow("lowered to 1 at once") << 1 << 1 << 1;
    QTest::newRow("full 16") << 16 << 20 << 16;
}

void tst_VornLog::recentLinesCapacity()
{
    QFETCH(int, capacity);
    QFETCH(int, lines);
    QFETCH(int, kept);

    // Fill the list first so that a lowered capacity has to take effect.
    for (int i = 0; i < 16; ++i)
        logMsgAs(QString(), "F", 0, "f", QStringLiteral("fill %1").arg(i), 1, false);
    setLogQueueCapacity(capacity);
    // Read after the filling, so that the ids are counted from the lines that follow.
    const int before = lastLineId();
    for (int i = 0; i < lines; ++i) {
        logMsgAs(QString(), "F", 0, "f", QStringLiteral("line %1").arg(i), 1, false);
        // INT_MIN lies below any id, so this asks for all that is kept. The bound has to hold
        // after each line, not only at the end.
        QVERIFY(logLinesSince(INT_MIN, nullptr).size() <= capacity);
    }
    int last = 0;
    const QStringList recent = logLinesSince(INT_MIN, &last);
    // Lines that are dropped take ids too: with capacity 0 nothing is kept, yet the last id goes
    // up by 3.
    QCOMPARE(last, before + lines);
    QCOMPARE(recent.size(), kept);
    // The oldest lines go first, so the newest is at the end of what is kept.
    if (kept > 0)
        QCOMPARE(recent.last(), QStringLiteral("line %1").arg(lines - 1));
}

// Capacities are brought into the range 0 to 512, and both ends can be set.
void tst_VornLog::queueCapacityClamped_data()
{
    QTest::addColumn<int>("set");
    QTest::addColumn<int>("expected");

    QTest::newRow("negative") << -5 << 0;
    QTest::newRow("zero") << 0 << 0;
    QTest::newRow("inside") << 100 << 100;
    QTest::newRow("upper bound") << 512 << 512;
    QTest::newRow("above") << 600 << 512;
}

void tst_VornLog::queueCapacityClamped()
{
    QFETCH(int, set);
    QFETCH(int, expected);
    setLogQueueCapacity(set);
    QCOMPARE(logQueueCapacity(), expected);
}

// The given id is itself left out. A caller that passes back the last id it received gets each
// line once, and an empty list when nothing is new.
void tst_VornLog::recentLinesSince()
{
    const int before = lastLineId();
    for (const char* text : {"a", "b", "c"})
        logMsgAs(QString(), "F", 0, "f", QString::fromLatin1(text), 1, false);

    int last = 0;
    QCOMPARE(logLinesSince(before, &last), QStringList({"a", "b", "c"}));
    QCOMPARE(last, before + 3);
    // The three lines have the ids before + 1 to before + 3, so only "c" lies above before + 2.
    QCOMPARE(logLinesSince(before + 2, nullptr), QStringList({"c"}));
    QCOMPARE(logLinesSince(last, nullptr), QStringList());
}

// Backslashes become slashes, and the end carries exactly one slash however many were given.
void tst_VornLog::logDirCleaning_data()
{
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("created");

    QTest::newRow("backslashes and trailing slashes") << "x\\y//" << "x/y/" << true;
    QTest::newRow("no slash") << "z" << "z/" << true;
    QTest::newRow("existing") << "x" << "x/" << true;
    // The parent p does not exist, so q is not created; the path is still taken over as set.
    QTest::newRow("one level only") << "p/q" << "p/q/" << false;
}

void tst_VornLog::logDirCleaning()
{
    QFETCH(QString, dir);
    QFETCH(QString, expected);
    QFETCH(bool, created);

    QTemporaryDir work;
    // The parent for the row "x\y//" and the folder that the row "existing" finds in place.
    QVERIFY(QDir(work.path()).mkdir(QStringLiteral("x")));
    const QString previous = QDir::currentPath();
    // The rows are relative paths, so they are tried in a folder of their own.
    QVERIFY(QDir::setCurrent(work.path()));
    setLogDir(dir);
    const QString result = logDir();
    // Has to be asked before the current directory changes back, as the expected path is relative
    // too.
    const bool exists = QDir(expected).exists();
    // Put back before the comparisons: a failed one returns at once and would leave the process in
    // a folder about to be removed.
    QVERIFY(QDir::setCurrent(previous));

    QCOMPARE(result, expected);
    QCOMPARE(exists, created);
}

void tst_VornLog::logDirDefault()
{
    setLogDir(QString());
    // With no application object the program's folder is unknown, so the default is relative to
    // the current directory.
    QCOMPARE(logDir(), QStringLiteral("../logs/"));
    {
        const std::unique_ptr<QCoreApplication> app = makeApp(QString());
        setLogDir(QString());
        // With an application the default starts from the program's folder, and the ".." stays in
        // the path as it is.
        QCOMPARE(logDir(), QCoreApplication::applicationDirPath() + QStringLiteral("/../logs/"));
    }
    // The application is gone again here; an absolute path needs none.
    setLogDir(m_tmp.filePath(QStringLiteral("abs//")));
    QCOMPARE(logDir(), m_tmp.filePath(QStringLiteral("abs/")));
    QVERIFY(QDir(m_tmp.filePath(QStringLiteral("abs"))).exists());
}

// Colons and both kinds of slash are dropped, a blank becomes a dash, dashes at the ends are
// stripped, and one dash then parts the name from the date. So "a:b/c d" turns into "abc-d-".
void tst_VornLog::logNamePrefix_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("prefix");

    QTest::newRow("separators and blank") << "a:b/c d" << "abc-d-";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("relay") << "kep" << "kep-";
    QTest::newRow("proxy") << "https" << "https-";
    QTest::newRow("backslash") << "a\\b" << "ab-";
    QTest::newRow("outer dashes and dots") << "--a..b--" << "a-b-";
    // Slashes go and the dots turn into dashes, which are stripped at the start, so just "etc" is
    // left and the file stays in the log folder.
    QTest::newRow("no way out of the folder") << "../../etc" << "etc-";
    QTest::newRow("cyrillic") << "Пост 1" << "Пост-1-";
}

void tst_VornLog::logNamePrefix()
{
    QFETCH(QString, name);
    QFETCH(QString, prefix);

    // Set first so that the row with the empty name proves that an earlier name is removed.
    setLogName(QStringLiteral("old"));
    setLogName(name);
    QCOMPARE(QFileInfo(logFilePath()).fileName(), prefix + todaysName() + QStringLiteral(".txt"));
}

// Cleaned like the name, but the dash stands in front, between date and suffix.
void tst_VornLog::logSuffix_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("suffix");

    QTest::newRow("empty") << "" << ".txt";
    QTest::newRow("separators and blank") << "a:b/c d" << "-abc-d.txt";
    // Unlike in the name, dashes at the end are not stripped but come down to one.
    QTest::newRow("trailing dash kept") << "x--" << "-x-.txt";
    QTest::newRow("leading dash stripped") << "-y" << "-y.txt";
}

void tst_VornLog::logSuffix()
{
    QFETCH(QString, name);
    QFETCH(QString, suffix);

    // An earlier suffix, which the empty row has to remove.
    setLogSuffix(QStringLiteral("old"));
    setLogSuffix(name);
    QCOMPARE(QFileInfo(logFilePath()).fileName(), todaysName() + suffix);
}

void tst_VornLog::overflowNoticeAtMostOnce()
{
    writeFileOfSize(10);
    // The file has 10 bytes already and so is full from the start: neither line is appended.
    setLogSizeLimit(10);
    FdCapture err(stderr);
    // Level 0 sends the lines to standard error, where the notice appears among them.
    logMsgAs(QString(), "F", 0, "f", QStringLiteral("one"), 0, false);
    logMsgAs(QString(), "F", 0, "f", QStringLiteral("two"), 0, false);
    const QByteArray console = err.take();

    const QByteArray notice = QStringLiteral("переполнение файла :").toUtf8() + logFilePath().toUtf8();
    // The line itself comes first and the notice after it; the second line meets the same full
    // file and brings no further notice.
    QCOMPARE(console, "one\n" + notice + "\ntwo\n");
    QCOMPARE(QFileInfo(logFilePath()).size(), qint64(10));
}

// A line is appended while the size is below the limit, without regard to its own length. At 10
// bytes a limit of 10.0 refuses it.
void tst_VornLog::sizeLimit_data()
{
    QTest::addColumn<int>("existing");
    QTest::addColumn<double>("limit");
    QTest::addColumn<bool>("appended");

    QTest::newRow("below") << 9 << 10.0 << true;
    QTest::newRow("exactly the limit") << 10 << 10.0 << false;
    QTest::newRow("above") << 11 << 10.0 << false;
    QTest::newRow("empty file") << 0 << 1.0 << true;
    // The limit is not rounded down: 10 bytes are below 10.5.
    QTest::newRow("fractional limit") << 10 << 10.5 << true;
}

void tst_VornLog::sizeLimit()
{
    QFETCH(int, existing);
    QFETCH(double, limit);
    QFETCH(bool, appended);

    writeFileOfSize(existing);
    setLogSizeLimit(limit);
    logMsgAs(QString(), "F", 0, "f", QStringLiteral("line"), 1, false);
    const qint64 grown = QFileInfo(logFilePath()).size() - existing;
    // "line" and its line end make 5 bytes.
    QCOMPARE(grown, appended ? qint64(5) : qint64(0));
    // The line still reaches the recent lines.
    QCOMPARE(logLinesSince(lastLineId() - 1, nullptr), QStringList(QStringLiteral("line")));
}

void tst_VornLog::openFailureNotice()
{
    // A plain file where a folder is needed makes opening fail for any user, even one whom access
    // rights do not stop.
    QFile blocker(m_tmp.filePath(QStringLiteral("blocker")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    setLogDir(blocker.fileName() + QStringLiteral("/sub"));

    const int before = lastLineId();
    FdCapture out(stdout);
    logMsgAs(QString(), "F", 0, "f", QStringLiteral("one"), 1, false);
    logMsgAs(QString(), "F", 0, "f", QStringLiteral("two"), 1, false);
    const QByteArray console = out.take();

    const QByteArray notice = QStringLiteral("ошибка открытия файла :").toUtf8() + logFilePath().toUtf8();
    // The notice follows each line that fails to reach the file, unlike the overflow notice.
    QCOMPARE(console, "one\n" + notice + "\ntwo\n" + notice + "\n");
    // The texts are kept as recent lines although the file failed, and the notices are not among
    // them.
    QCOMPARE(logLinesSince(before, nullptr), QStringList({"one", "two"}));
}

// The texts formed once per second still tell the local time to the
// millisecond, each time they are asked for.
void tst_VornLog::clockTellsLocalTime()
{
    VornLogClock clock;
    // The later rounds mostly fall into the same second as the first, where the stamp must still
    // show the current milliseconds.
    for (int i = 0; i < 3; ++i) {
        const QDateTime before = QDateTime::currentDateTime();
        const QString stamp = clock.stamp();
        const QString day = clock.day();
        const QDateTime after = QDateTime::currentDateTime();
        const QDateTime told = QDateTime::fromString(stamp, QStringLiteral("yyyy-MM-dd-hh:mm:ss.zzz"));
        QVERIFY2(told.isValid(), qPrintable(stamp));
        QVERIFY2(before <= told && told <= after, qPrintable(stamp));
        // Midnight may pass between the two readings, so the day of either is right.
        QVERIFY(day == before.date().toString(Qt::ISODate) || day == after.date().toString(Qt::ISODate));
    }
}

// The file is held open between lines, yet a file taken away while the
// host runs is created anew by the next line, and one put back is used.
void tst_VornLog::fileMovedOrDeletedBetweenLines_data()
{
    QTest::addColumn<bool>("moved");
    QTest::newRow("deleted") << false;
    QTest::newRow("moved") << true;
}

void tst_VornLog::fileMovedOrDeletedBetweenLines()
{
    QFETCH(bool, moved);
    const QString path = logFilePath();
    const QString aside = path + QStringLiteral(".aside");
    logMsgAs(QString(), "F", 0, "f", QStringLiteral("one"), 1, false);
    // On Unix an open file stays writable after it is renamed or deleted. The logger has to notice
    // that the path no longer leads to the file it holds, or "two" would go to the old one.
    QVERIFY(moved ? QFile::rename(path, aside) : QFile::remove(path));
    logMsgAs(QString(), "F", 0, "f", QStringLiteral("two"), 1, false);

    QCOMPARE(LogTest::readLines(path), QStringList(QStringLiteral("two")));
    // The moved file must not have received "two". In the deleted case there is no such file,
    // which reads as no lines.
    QCOMPARE(LogTest::readLines(aside), moved ? QStringList(QStringLiteral("one")) : QStringList());
    if (!moved)
        return;
    // QFile::rename() does not overwrite, so the new file has to go first.
    QVERIFY(QFile::remove(path));
    QVERIFY(QFile::rename(aside, path));
    logMsgAs(QString(), "F", 0, "f", QStringLiteral("three"), 1, false);
    // The file put back is continued after its old line and not emptied.
    QCOMPARE(LogTest::readLines(path), QStringList({"one", "three"}));
}

void tst_VornLog::longTextCutOnEveryPath_data()
{
    QTest::addColumn<bool>("collapse");
    QTest::addColumn<int>("level");
    QTest::newRow("formatted, to standard output") << true << 1;
    QTest::newRow("formatted, to standard error") << true << -1;
    QTest::newRow("text alone") << false << 1;
}

// The file, the console and the recent lines all get the same cut line.
void tst_VornLog::longTextCutOnEveryPath()
{
    QFETCH(bool, collapse);
    QFETCH(int, level);
    // Thirteen bytes of UTF-8 before the x's.
    const QString start = QStringLiteral("начало ");
    // Has to be larger than the bound, or nothing would be cut.
    const int xs = 200000;
    const QString text = start + QString(xs, QLatin1Char('x'));
    // The bound counts bytes: six Cyrillic letters of 2 bytes and a blank make 13, and each x
    // takes one more.
    const int keptXs = VornLogCut::kMaxBytes - 13;
    // The mark comes on top of the bound, and the bytes it tells are those of the x's left out.
    const QString shown = start + QString(keptXs, QLatin1Char('x')) + cutMark(xs - keptXs);
    const int before = lastLineId();
    // Follows the level, as lines above 0 go to standard output and the others to standard error.
    FdCapture out(level > 0 ? stdout : stderr);
    logMsgAs(QStringLiteral("s"), "F", 1, "f", text, level, collapse);
    const QString console = QString::fromUtf8(out.take());

    const QStringList lines = LogTest::readLines(logFilePath());
    QCOMPARE(lines.size(), 1);
    if (collapse)
        QVERIFY(LogTest::hasTail(lines.first(), QStringLiteral("%1 F:1 f() s: ").arg(level < 0 ? "-1" : "+1") + shown));
    else
        QVERIFY(lines.first() == shown);
    QVERIFY(console == lines.first() + QLatin1Char('\n'));
    // The text has no backslash or apostrophe, so the stored line equals the one in the file.
    QVERIFY(logLinesSince(before, nullptr) == lines);
}

// A long text repeated folds like a short one; one as long for the bound
// but of another length past it is another text.
void tst_VornLog::cutTextsFoldIntoSeries()
{
    const QString text = QString(VornLogCut::kMaxBytes + 10, QLatin1Char('z'));
    // Equal to the first text in all that is kept; only the count of bytes left out differs, 11
    // against 10.
    const QString longer = text + QLatin1Char('z');
    FdCapture out(stdout);
    for (int i = 0; i < 3; ++i)
        logMsgAs(QStringLiteral("s"), "F", 1, "f", text, 1);
    logMsgAs(QStringLiteral("s"), "F", 1, "f", longer, 1);
    // Writes the series that is still open. The longer text was seen once and adds no line here.
    logFlushSeries();
    out.take();

    const QString head = text.left(VornLogCut::kMaxBytes);
    const QStringList lines = LogTest::readLines(logFilePath());
    // The first text, the longer one, and the series line with the count of 3.
    QCOMPARE(lines.size(), 3);
    QVERIFY(LogTest::hasTail(lines.at(0), QStringLiteral("+1 F:1 f() s: ") + head + cutMark(10)));
    QVERIFY(LogTest::hasTail(lines.at(1), QStringLiteral("+1 F:1 f() s: ") + head + cutMark(11)));
    // The count stands after the cut mark, so cutting cannot take it away.
    QVERIFY(LogTest::hasTail(lines.at(2), QStringLiteral("+1 F:1 f() s: ") + head + cutMark(10)
                                              + QStringLiteral(" (серия из 3)")));
}

// Scripts name their objects, and the name leads the line.
void tst_VornLog::longSourceNameCut()
{
    QTimer sender;
    // 5 bytes over the bound. The name is cut by itself, so the text after it is still shown
    // whole.
    sender.setObjectName(QString(VornLogCut::kMaxBytes + 5, QLatin1Char('n')));
    FdCapture out(stdout);
    logMsg(&sender, "F", 1, "f", QStringLiteral("t"), 1);
    out.take();
    const QStringList lines = LogTest::readLines(logFilePath());
    QCOMPARE(lines.size(), 1);
    QVERIFY(LogTest::hasTail(lines.first(), QStringLiteral("+1 F:1 f() ")
                                                + QString(VornLogCut::kMaxBytes, QLatin1Char('n')) + cutMark(5)
                                                + QStringLiteral(": t")));
}

// The open series hold 8 MiB of text at most, 64 texts at the bound: a
// 65th is written and not followed, so its repeat is written again, while
// the repeat of a followed one is counted.
void tst_VornLog::seriesHoldBoundedText()
{
    // The lines of this test together pass the default limit of 4 MiB, and the last ones would not
    // reach the file.
    setLogSizeLimit(64.0 * 1024 * 1024);
    const auto text = [](int n) {
        const QString number = QString::number(n);
        // Padded to exactly the bound, so no text is cut and they differ in their first
        // characters.
        return number + QString(VornLogCut::kMaxBytes - number.size(), QLatin1Char('t'));
    };
    FdCapture out(stdout);
    for (int n = 1; n <= 65; ++n)
        logMsgAs(QStringLiteral("s"), "F", 1, "f", text(n), 1);
    logMsgAs(QStringLiteral("s"), "F", 1, "f", text(65), 1);
    logMsgAs(QStringLiteral("s"), "F", 1, "f", text(1), 1);
    out.take();
    const QStringList lines = LogTest::readLines(logFilePath());
    // 65 first occurrences and the repeat of text 65. The repeat of text 1 is counted and not
    // written.
    QCOMPARE(lines.size(), 66);
    // The last first occurrence and its repeat, both written in full and without a count.
    for (int i : {64, 65})
        QVERIFY(LogTest::hasTail(lines.at(i), QStringLiteral("+1 F:1 f() s: ") + text(65)));
    // Text 1 with its repeat is still open here, and init() clears it before the next test.
    QVERIFY(logHasSeries());
}

// The limit is checked before a line, so the day's file passes it by at
// most one line, and that line is bounded.
void tst_VornLog::fileOverItsLimitByOneBoundedLine()
{
    const int limit = 1000;
    // One byte below the limit, so the first line is still let in at its full bounded length.
    writeFileOfSize(limit - 1);
    setLogSizeLimit(limit);
    FdCapture out(stdout);
    // The texts differ in length by one, so the second is no repeat: it is the size limit that
    // keeps it out of the file.
    for (int i = 0; i < 2; ++i)
        logMsgAs(QStringLiteral("s"), "F", 1, "f", QString(1000000 + i, QLatin1Char('w')), 1);
    out.take();
    const qint64 grown = QFileInfo(logFilePath()).size() - (limit - 1);
    // The 200 bytes leave room for the stamp, the prefix and the cut mark. A second line would add
    // more than the bound once again.
    QVERIFY2(grown > VornLogCut::kMaxBytes && grown < VornLogCut::kMaxBytes + 200, QByteArray::number(grown));
}

// A text of 64 MiB costs the logger no copy of its own size: the peak of
// the process's memory grows by little more than the cut line.
void tst_VornLog::hugeTextNotCopied()
{
    // 32 Mi characters of 2 bytes each. Made before the count restarts, so the text itself is part
    // of the starting value and not of the growth.
    const QString text(32 * 1024 * 1024, QLatin1Char('h'));
    if (!restartPeakMemory() || peakMemoryKb() < 0)
        QSKIP("no peak memory count to restart here");
    const qint64 before = peakMemoryKb();
    FdCapture out(stdout);
    // The formatted and the plain path each get the text, as either could make a copy of its own.
    for (bool collapse : {true, false})
        logMsgAs(QStringLiteral("s"), "F", 1, "f", text, 1, collapse);
    out.take();
    const qint64 grownKb = peakMemoryKb() - before;
    // A copy in UTF-8 would already take 32 MiB, four times what is allowed.
    QVERIFY2(grownKb < 8 * 1024, QByteArray::number(grownKb) + " KiB more");
    // Shows that both lines were really written, since a dropped text would cost no memory either.
    QCOMPARE(LogTest::readLines(logFilePath()).size(), 2);
}

// Starts without a QCoreApplication. Since a process can have only one at a time, this leaves room
// for those that makeApp() builds.
QTEST_APPLESS_MAIN(tst_VornLog)
#include "tst_vornlog.moc"
