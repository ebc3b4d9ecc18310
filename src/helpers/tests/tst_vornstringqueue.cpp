/*
 * Drives a StringQueue from script code and checks what it keeps and what it hands to a page.
 * Every test starts with a new post and a new queue in the global s, which later run() and text()
 * calls share. getFuncUpdateJsArray() returns the source of a JavaScript function, so the tests
 * either evaluate it on an array of [time, text] pairs, as a page would, or compare its lines.
 */
#include <QtTest>

#include "posthost.h"
#include "vornlog.h"

// StringQueue as the scripts of a post use it, and its page update.
class tst_VornStringQueue : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void keepsTheNewest_data();
    void keepsTheNewest();
    void propertiesClamp_data();
    void propertiesClamp();
    void oldTextsLeaveOnlyWhenAsked();
    void updateFunctionLayout();
    void pageGetsTheTextsUnchanged();
    void nothingNewer();

private:
    QString text(const QString& code) { return m_ext.attempt(code); }

    PostHost m_ext;
};

void tst_VornStringQueue::init()
{
    setLogThreshold(2);
    QVERIFY(m_ext.startScriptPost(QStringLiteral("main")));
    m_ext.run(QStringLiteral("var s = new StringQueue('events');"));
}

void tst_VornStringQueue::cleanup()
{
    m_ext.stop();
}

void tst_VornStringQueue::keepsTheNewest_data()
{
    QTest::addColumn<int>("maxSize");
    QTest::addColumn<QString>("kept");
    QTest::newRow("none") << 0 << "";
    QTest::newRow("three of five") << 3 << "c,d,e";
    QTest::newRow("all") << 10 << "a,b,c,d,e";
}

void tst_VornStringQueue::keepsTheNewest()
{
    QFETCH(int, maxSize);
    QFETCH(QString, kept);
    // The limit is set before the first append, so the queue has to drop texts while it is being
    // filled.
    m_ext.run(QStringLiteral("s.maxSize = %1; ['a', 'b', 'c', 'd', 'e'].forEach(function (t) { s.append(t); });").arg(maxSize));
    // The empty argument asks for all texts held, and the empty array stands for a page that has
    // none yet.
    QCOMPARE(text(QStringLiteral("eval(s.getFuncUpdateJsArray(''))([]).map(function (p) { return p[1]; }).join()")), kept);
    // Checks length and size in one sum, each being the number of texts. For "c,d,e" there are 2
    // commas, so 2 * 2 + 2 = 6, which is 3 + 3; an empty list gives 0.
    QCOMPARE(text(QStringLiteral("s.length + s.size")), QString::number(2 * kept.count(QLatin1Char(',')) + (kept.isEmpty() ? 0 : 2)));
}

void tst_VornStringQueue::propertiesClamp_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("read");
    QTest::newRow("maxSize above the limit") << "maxSize" << "100000" << "35536";
    QTest::newRow("maxSize negative") << "maxSize" << "-5" << "0";
    QTest::newRow("timer at least 10 ms") << "timeRevisionMs" << "5" << "10";
    QTest::newRow("timer at most 1000 ms") << "timeRevisionMs" << "5000" << "1000";
    QTest::newRow("negative interval is 0") << "intervalSec" << "-1" << "0";
}

void tst_VornStringQueue::propertiesClamp()
{
    QFETCH(QString, property);
    QFETCH(QString, written);
    QFETCH(QString, read);
    // Writes and reads back in one script, whose last expression is the result; an out-of-range
    // value is clamped, not rejected.
    QCOMPARE(text(QStringLiteral("s.%1 = %2; s.%1").arg(property, written)), read);
}

void tst_VornStringQueue::oldTextsLeaveOnlyWhenAsked()
{
    // With an interval of 0 the text is soon out of date, yet it must stay while
    // enableTimeRevision has not been set.
    m_ext.run(QStringLiteral("s.intervalSec = 0; s.timeRevisionMs = 10; s.append('old');"));
    QCOMPARE(text(QStringLiteral("s.length")), QStringLiteral("1"));
    QCOMPARE(text(QStringLiteral("s.timeRevisionMs")), QStringLiteral("10"));
    // The running timer drops it once the clock has moved on.
    m_ext.run(QStringLiteral("s.enableTimeRevision = true;"));
    // QTRY_COMPARE keeps the event loop running between its tries, which the timer needs to fire.
    QTRY_COMPARE(text(QStringLiteral("s.length")), QStringLiteral("0"));
}

void tst_VornStringQueue::updateFunctionLayout()
{
    m_ext.run(QStringLiteral("s.intervalSec = 600; s.append('one');"));
    // The split also checks the ending: "})" is the 14th and last piece, so no line break follows
    // it.
    const QStringList lines = text(QStringLiteral("s.getFuncUpdateJsArray('0')")).split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 14);
    QCOMPARE(lines.at(0), QStringLiteral("(function update(array) {"));
    QCOMPARE(lines.at(1), QStringLiteral("\tif(typeof array !== 'object') { array = []; }"));
    // The page drops its own pairs older than this time, written with six decimals like the times
    // of the texts.
    QVERIFY(QRegularExpression(QStringLiteral("^\t\tif\\(array\\[i\\]\\[0\\] < \\d+\\.\\d{6}\\) \\{$")).match(lines.at(3)).hasMatch());
    QVERIFY2(QRegularExpression(QStringLiteral("^\tarray = array\\.concat\\(\\[ \\[\\d+\\.\\d{6}, 'one'\\] \\]\\);$"))
                 .match(lines.at(8)).hasMatch(), qPrintable(lines.at(8)));
    QCOMPARE(lines.at(11), QStringLiteral("\tarray.intervalSec = 600;"));
    QCOMPARE(lines.at(13), QStringLiteral("})"));
}

void tst_VornStringQueue::pageGetsTheTextsUnchanged()
{
    // Each text would break a carelessly quoted literal: a quote, a backslash, a line break, and
    // U+2028, which older JavaScript also treats as a line end within strings.
    m_ext.run(QStringLiteral("var texts = [\"it's\", 'a\\\\b', 'line\\r\\nbreak', '\\u2028']; texts.forEach(function (t) { s.append(t); });"));
    QCOMPARE(text(QStringLiteral("var a = eval(s.getFuncUpdateJsArray(''))([]); "
                                 "a.map(function (p) { return p[1]; }).join('|') === texts.join('|')")),
             QStringLiteral("true"));
    // Nothing here sets intervalSec, so 600 is the value a new queue starts with.
    QCOMPARE(text(QStringLiteral("a.intervalSec")), QStringLiteral("600"));
}

void tst_VornStringQueue::nothingNewer()
{
    m_ext.run(QStringLiteral("s.append('x');"));
    // One second ahead of the queue's clock, so 'x' is not newer and the list to add comes out
    // empty.
    const QString update = text(QStringLiteral("s.getFuncUpdateJsArray(String(s.currentTimeSec + 1))"));
    QVERIFY(update.contains(QStringLiteral("array = array.concat([  ]);")));
    // Old pairs leave the page even when nothing is added: time 0 is before the cut-off and goes,
    // 1e12 is far after it and stays, leaving 1.
    QCOMPARE(text(QStringLiteral("var kept = [[0, 'gone'], [1e12, 'stays']]; eval(s.getFuncUpdateJsArray(String(1e12)))(kept).length")),
             QStringLiteral("1"));
}

VORN_POST_TEST_MAIN(tst_VornStringQueue)
#include "tst_vornstringqueue.moc"
