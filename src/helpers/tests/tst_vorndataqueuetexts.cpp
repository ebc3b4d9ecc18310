/*
 * Drives VornDataQueueTexts over small queues with known contents and compares the map, literal
 * and script forms it returns with figures worked out by hand. A test starts from a fresh
 * VornDataSeries whose clock stands 30 s past kBase, changes settings, appends samples and then
 * asks texts() for the forms. In those calls the first argument picks the points, the second sets
 * the decimals, and true as the third leaves out the descriptive figures. Settings that shape the
 * queue, such as the interval or the limit window, have to be in place before the samples arrive.
 */
#include <QtTest>

#include <QScriptEngine>

#include <cmath>

#include "vorndataqueuetexts.h"
#include "vorndataseries.h"

// The revision forms chart pages read, for queues laid out by hand.
class tst_VornDataQueueTexts : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void selection_data();
    void selection();
    void clearedQueue();
    void decimals_data();
    void decimals();
    void pointValues_data();
    void pointValues();
    void millisecondTimes();
    void exactNumbersInTheLiteral();
    void nanPointIsLeftOut();
    void averageAfterTheValue();
    void limitWindowIsSentAgain();
    void textsStayLiterals_data();
    void textsStayLiterals();
    void massOnlyLeavesFiguresOut();
    void regressionFigures();

private:
    // Ids 10..19 at base + 10..19 s, values equal to their ids.
    void tenEntries();
    // Builds a new object at each call, so a test can change the series, the description or the
    // unit between two calls and the next form is made from the current state.
    VornDataQueueTexts texts() { return VornDataQueueTexts(*m_series, m_description, m_unit); }
    int pointCount(const QString& text) const { return text.count(QLatin1Char('[')) - 1; }

    static constexpr double kBase = 1700000000;
    std::unique_ptr<VornDataSeries> m_series;
    QString m_description = QStringLiteral("Temperature");
    QString m_unit = QStringLiteral("C");
};

void tst_VornDataQueueTexts::init()
{
    // The clock counts milliseconds while append takes seconds: 1700000000 * 1000 + 30000 reads as
    // 1700000030 s. It does not advance, so the current time in a form can be compared as a fixed
    // number.
    m_series.reset(new VornDataSeries(nullptr, [] { return qint64(kBase * 1000) + 30000; }));
    m_series->clear();
    // QtTest runs init before each data row as well, so texts replaced by one row of
    // textsStayLiterals do not reach the next row or test.
    m_description = QStringLiteral("Temperature");
    m_unit = QStringLiteral("C");
}

void tst_VornDataQueueTexts::tenEntries()
{
    // The newest sample stands at 19 s, so an interval of 9 s keeps times from 10 s on. An entry
    // exactly 9 s old stays, which makes ten entries and not nine.
    m_series->settings.intervalSec = 9;
    for (int id = 0; id < 20; ++id)
        m_series->append(id, kBase + id);
    // Ids go on counting when old entries leave: the first ten ids are gone and the oldest one
    // left is 10. The rows of selection rest on this.
    QCOMPARE(m_series->firstId(), 10);
    QCOMPARE(m_series->size(), 10);
}

void tst_VornDataQueueTexts::selection_data()
{
    // Zero or more names the first id wanted, that id included; a negative number asks for that
    // many of the newest entries.
    QTest::addColumn<int>("idLast");
    QTest::addColumn<int>("objPoints");
    QTest::addColumn<bool>("objErase");
    QTest::addColumn<int>("textPoints");
    QTest::addColumn<bool>("textErase");
    // Ids 15 to 19 are five points, added to what the page holds, so nothing is erased.
    QTest::newRow("from id 15") << 15 << 5 << false << 5 << false;
    // Id 20 is the one after the newest. The map can say "nothing new" with empty lists, while the
    // script forms send the whole queue and start over.
    QTest::newRow("the page has the newest") << 20 << 0 << false << 10 << true;
    // Id 9 has left the queue, so the points cannot join on to those of the page: all ten go out
    // with the order to erase. An id beyond the next one, such as 21, is handled the same way.
    QTest::newRow("the page's point has left") << 9 << 10 << true << 10 << true;
    QTest::newRow("beyond the queue") << 21 << 10 << true << 10 << true;
    QTest::newRow("newest three") << -3 << 3 << false << 3 << false;
    // Eleven are asked for and ten exist, so the whole queue goes out and replaces the page's
    // points.
    QTest::newRow("more than the queue holds") << -11 << 10 << true << 10 << true;
}

void tst_VornDataQueueTexts::selection()
{
    QFETCH(int, idLast);
    QFETCH(int, objPoints);
    QFETCH(bool, objErase);
    QFETCH(int, textPoints);
    QFETCH(bool, textErase);
    tenEntries();
    const QVariantMap map = texts().revisionObj(idLast, 2, false);
    QCOMPARE(map.value(QStringLiteral("x")).toList().size(), objPoints);
    QCOMPARE(map.value(QStringLiteral("y")).toList().size(), objPoints);
    QCOMPARE(map.contains(QStringLiteral("erase")), objErase);
    // Whatever the starting point, the list ends with the newest entry, whose value equals its id,
    // 19.
    if (objPoints > 0)
        QCOMPARE(map.value(QStringLiteral("y")).toList().last().toDouble(), 19.0);
    const QString revision = texts().revision(idLast, 2, false);
    // Neighbouring points are joined by "],[", so ten points show nine separators.
    QCOMPARE(revision.count(QStringLiteral("],[")) + 1, textPoints);
    QCOMPARE(revision.contains(QStringLiteral("q.data=[];")), textErase);
    const QString update = texts().updateFunction(idLast, 2, false);
    QCOMPARE(update.count(QStringLiteral("],[")) + 1, textPoints);
    // Without an erase the function goes on with the array it is given and makes a new one just
    // when the argument is no array; with an erase it starts from an empty one.
    QCOMPARE(update.contains(QStringLiteral("if(!(a instanceof Array))a=[];")), !textErase);
}

void tst_VornDataQueueTexts::clearedQueue()
{
    // In an empty queue id 0 is the next id, so the map answers as for a page that is up to date:
    // no points and no erase, with -1 as the last id.
    const QVariantMap map = texts().revisionObj(0, 2, false);
    QVERIFY(map.value(QStringLiteral("x")).toList().isEmpty());
    QVERIFY(!map.contains(QStringLiteral("erase")));
    QCOMPARE(map.value(QStringLiteral("lastId")).toInt(), -1);
    QVERIFY(texts().revision(0, 2, false).contains(QStringLiteral("q.data=[];")));
    QVERIFY(texts().updateFunction(0, 2, false).contains(QStringLiteral("a=[];while(a[0]&&a[0][0]<")));
    // With no entry to send, the update function still pushes one point, [0,0], after emptying the
    // array.
    QVERIFY(texts().updateFunction(0, 2, false).contains(QStringLiteral("a.push([0,0]);")));
}

void tst_VornDataQueueTexts::decimals_data()
{
    QTest::addColumn<int>("precision");
    QTest::addColumn<double>("time");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("expo");
    QTest::addColumn<QVariant>("x");
    QTest::addColumn<QVariant>("y");
    // Precision 12 gives nine decimals for the value and three for the time: 1.0123456789 becomes
    // 1.012345679 and 0.123456 s becomes 0.123 s.
    QTest::newRow("w 9, tp 3") << 12 << 0.123456 << 1.0123456789 << false << QVariant(kBase + 0.123)
                               << QVariant(1.012345679);
    // In the map a half is rounded away from zero: 2.25 becomes 2.3, and in the next row 2.5
    // becomes 3. The script text rounds differently, see pointValues_data.
    QTest::newRow("tp 1") << 1 << 0.56 << 2.25 << false << QVariant(kBase + 0.6) << QVariant(2.3);
    QTest::newRow("w 0") << 0 << 0.5 << 2.5 << false << QVariant(kBase + 1) << QVariant(3.0);
    QTest::newRow("expo with precision") << 3 << 0.0 << 1234.4 << true << QVariant(kBase) << QVariant("1.234e+03");
    // In exponent form precision 0 yields two digits after the point, not none: 1234.4 gives
    // 1.23e+03, against 1.234e+03 at precision 3.
    QTest::newRow("expo at precision 0") << 0 << 0.0 << 1234.4 << true << QVariant(kBase) << QVariant("1.23e+03");
}

void tst_VornDataQueueTexts::decimals()
{
    QFETCH(int, precision);
    QFETCH(double, time);
    QFETCH(double, value);
    QFETCH(bool, expo);
    QFETCH(QVariant, x);
    QFETCH(QVariant, y);
    m_series->settings.expo = expo;
    m_series->append(value, kBase + time);
    const QVariantMap map = texts().revisionObj(0, precision, false);
    QCOMPARE(map.value(QStringLiteral("x")).toList().value(0).toDouble(), x.toDouble());
    // Exponent values travel as text, so they are compared as strings; a comparison as numbers
    // would not notice a different notation.
    if (expo)
        QCOMPARE(map.value(QStringLiteral("y")).toList().value(0).toString(), y.toString());
    else
        QCOMPARE(map.value(QStringLiteral("y")).toList().value(0).toDouble(), y.toDouble());
}

void tst_VornDataQueueTexts::pointValues_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("precision");
    QTest::addColumn<QString>("point");
    // A whole value is written without decimals whatever the precision, while the time beside it
    // keeps two.
    QTest::newRow("whole") << 5.0 << 2 << "[1700000000.00,5]";
    // 5.25 is exact in binary, so printf sees a true tie and goes to the even digit, 5.2. In the
    // same way -0.125 at two decimals ends as -0.12.
    QTest::newRow("printf rounding of the value") << 5.25 << 1 << "[1700000000.00,5.2]";
    QTest::newRow("seven digits in full") << 1234567.0 << 2 << "[1700000000.00,1234567]";
    // 1e10 does not fit 32 bits, and here the whole number gets its decimals after all, in fixed
    // notation and not as an exponent.
    QTest::newRow("beyond 32 bits in fixed") << 1e10 << 1 << "[1700000000.00,10000000000.0]";
    QTest::newRow("negative fraction") << -0.125 << 2 << "[1700000000.00,-0.12]";
}

void tst_VornDataQueueTexts::pointValues()
{
    QFETCH(double, value);
    QFETCH(int, precision);
    QFETCH(QString, point);
    m_series->append(value, kBase);
    // The argument -1 asks for the newest entry alone, so the push holds exactly one point and the
    // closing bracket can be part of the match.
    QVERIFY2(texts().revision(-1, precision, true).contains(QStringLiteral("a.push(%1);").arg(point)),
             qPrintable(texts().revision(-1, precision, true)));
    QVERIFY(texts().updateFunction(-1, precision, true).contains(QStringLiteral("a.push(%1);").arg(point)));
}

void tst_VornDataQueueTexts::millisecondTimes()
{
    m_series->settings.ms = true;
    // append takes seconds in millisecond mode too; the factor of 1000 appears in the forms, where
    // 1700000000.25 becomes 1700000000250.
    m_series->append(1, kBase + 0.25);
    const QString revision = texts().revision(0, 2, true);
    QVERIFY2(revision.contains(QStringLiteral("a.push([1700000000250,1]);")), qPrintable(revision));
    // The bound for trimming old points must be in the unit of the points themselves, or the page
    // would drop too many or none.
    QVERIFY(revision.contains(QStringLiteral("a[0][0]<1700000000250)")));
    // The current time stays in seconds even now, with three decimals: 1700000030.000.
    QVERIFY(revision.contains(QStringLiteral("q.currentTimeSec=1700000030.000;")));
    const QVariantMap map = texts().revisionObj(0, 3, true);
    QCOMPARE(map.value(QStringLiteral("x")).toList().value(0).toDouble(), 1700000000250.0);
    QCOMPARE(map.value(QStringLiteral("currentTimeSec")).toDouble(), 1700000030.0);
}

void tst_VornDataQueueTexts::exactNumbersInTheLiteral()
{
    m_series->append(1234567, kBase + 0.25);
    const QString text = texts().revisionStr(0, 2, false);
    // A default conversion with six digits would turn 1234567 into 1.23457e+06 and the times into
    // equal figures, so the text is matched digit by digit.
    QVERIFY2(text.startsWith(QStringLiteral("{firstTime:1700000000.25,lastId:0,currentTimeSec:1700000030,"
                                            "x:[1700000000.25],y:[1234567],length:1,")),
             qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("description:Temperature,physicalUnit:C,currentTimeTxt:")));
    // The test sets no interval, so 3600 is the one a new series carries.
    QVERIFY(text.endsWith(QStringLiteral("intervalSec:3600}")));
}

void tst_VornDataQueueTexts::nanPointIsLeftOut()
{
    m_series->append(1, kBase);
    m_series->append(std::nan(""), kBase + 1);
    // Asking from id 0 takes in both samples, yet the push holds just the first. The map must drop
    // the time together with the value, or x and y would no longer pair up.
    QVERIFY(texts().revision(0, 2, true).contains(QStringLiteral("a.push([1700000000.00,1]);")));
    QCOMPARE(texts().revisionObj(0, 2, true).value(QStringLiteral("x")).toList().size(), 1);
}

void tst_VornDataQueueTexts::averageAfterTheValue()
{
    m_series->settings.autoCalcExtremum = true;
    m_series->append(0, kBase);
    m_series->append(1, kBase + 1);
    const QString revision = texts().revision(0, 2, false);
    // The average follows the unit directly and is written with the two decimals asked for: (0 +
    // 1) / 2 gives 0.50.
    QVERIFY2(revision.contains(QStringLiteral("q.physicalUnit='C';q.valAvg=0.50;")), qPrintable(revision));
    QVERIFY(revision.contains(QStringLiteral("q.valMin=0.00;q.valMax=1.00;")));
    m_series->clear();
    // After clear the extremes are a bare 0, without decimals, so a page never gets a figure that
    // is no number from an empty queue.
    QVERIFY(texts().revision(0, 2, false).contains(QStringLiteral("q.valMin=0;q.valMax=0;")));
}

void tst_VornDataQueueTexts::limitWindowIsSentAgain()
{
    m_series->settings.limAlg = VornDataSeries::Limit::Max;
    m_series->settings.limSec = 1;
    for (int t = 0; t < 6; ++t)
        m_series->append(t, kBase + t);
    const int n = m_series->size();
    // The index n - 3 below needs at least three entries.
    QVERIFY(n > 2);
    // The last two entries are the window's figure and its newest sample, and both can still
    // change. A page that holds the newest id therefore gets these two again, not just one.
    const QVariantMap map = texts().revisionObj(m_series->lastAppendedId(), 2, true);
    QCOMPARE(map.value(QStringLiteral("x")).toList().size(), 2);
    // The time of the last settled entry, the one before the two that are sent again.
    QCOMPARE(map.value(QStringLiteral("lastTimeDrop")).toDouble(), m_series->entries().at(n - 3).time);
    // The page first removes its points later than that time; otherwise the old state of the
    // window would stay beside the new one.
    QVERIFY(texts().revision(m_series->lastAppendedId(), 2, true)
                .contains(QStringLiteral("while(a[0]&&a[a.length-1][0]>%1)a.pop();")
                              .arg(m_series->entries().at(n - 3).time, 0, 'f', 2)));
}

void tst_VornDataQueueTexts::textsStayLiterals_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("quotes") << "a'b\"c";
    // Escaping the quote alone would leave \\' here, an escaped backslash and a quote that ends
    // the literal. U+2028 is valid inside JSON but counts as a line end in older script engines.
    QTest::newRow("backslash and line breaks") << "x\\';alert(1);//\r\n\u2028y";
    QTest::newRow("script end") << "'}\"});throw 1;//";
}

// A page parses the JSON, evaluates the function and calls it: whatever the
// texts hold, they arrive as the same texts.
void tst_VornDataQueueTexts::textsStayLiterals()
{
    QFETCH(QString, text);
    m_description = text;
    m_unit = text;
    m_series->append(1, kBase);
    QScriptEngine page;
    const QScriptValue json = page.globalObject().property(QStringLiteral("JSON"));
    const QScriptValue parsed = json.property(QStringLiteral("parse"))
                                    .call(QScriptValue(), QScriptValueList{texts().revision(0, 2, false)});
    QVERIFY2(!page.hasUncaughtException(), qPrintable(page.uncaughtException().toString()));
    // The parentheses make the engine read the text as an expression and return the function;
    // without them it would be a declaration.
    QScriptValue revision = page.evaluate(QLatin1Char('(') + parsed.property(QStringLiteral("revision")).toString()
                                                + QLatin1Char(')'));
    QVERIFY2(!page.hasUncaughtException(), qPrintable(page.uncaughtException().toString()));
    // Id 0 is still in the queue, so no erase is sent and the chart has to bring its own data
    // array.
    QScriptValue chart = page.evaluate(QStringLiteral("({data: []})"));
    revision.call(QScriptValue(), QScriptValueList{chart});
    QCOMPARE(chart.property(QStringLiteral("description")).toString(), text);
    QCOMPARE(chart.property(QStringLiteral("physicalUnit")).toString(), text);
    // This text is already in parentheses and evaluates to the function as it stands.
    QScriptValue update = page.evaluate(texts().updateFunction(0, 2, false));
    QVERIFY2(!page.hasUncaughtException(), qPrintable(page.uncaughtException().toString()));
    const QScriptValue array = update.call(QScriptValue(), QScriptValueList{page.newArray()});
    QCOMPARE(array.property(QStringLiteral("description")).toString(), text);
    QCOMPARE(array.property(QStringLiteral("length")).toInt32(), 1);
}

void tst_VornDataQueueTexts::massOnlyLeavesFiguresOut()
{
    m_series->append(1, kBase);
    const QVariantMap map = texts().revisionObj(0, 2, true);
    // QVariantMap returns its keys in sorted order, so the list has to be written alphabetically.
    QCOMPARE(map.keys(), (QStringList{"currentTimeSec", "firstTime", "lastId", "x", "y"}));
    QVERIFY(!texts().revision(0, 2, true).contains(QStringLiteral("q.firstId")));
    // The closing quote and brace belong to the JSON around the function. The last value has fixed
    // decimals here, 1.00, although the same value is pushed as a plain 1.
    QVERIFY(texts().revision(0, 2, true).endsWith(QStringLiteral("q.lastValue=1.00;}\"}")));
    QVERIFY(texts().updateFunction(0, 2, true).endsWith(QStringLiteral("a.lastValue=1.00;return a;})")));
}

void tst_VornDataQueueTexts::regressionFigures()
{
    m_series->settings.doCalcRegress = true;
    m_series->settings.minPointsForRegress = 2;
    // A start 100 s back lies before the first sample, so none of the ten is left out.
    m_series->resetCalcRegress(-100);
    for (int t = 20; t <= 29; ++t)
        m_series->append(t, kBase + t);
    const QString revision = texts().revision(0, 1, false);
    // With x = t - 30 + 0.5 the samples, whose value is t, lie on 29.5 + 1 * x. Both figures have
    // six decimals although the precision is 1.
    QVERIFY2(revision.contains(QStringLiteral("q.intervalRegressSec=60;q.minPointsForRegress=2;q.regressA=29.500000;"
                                              "q.regressK=1.000000;")),
             qPrintable(revision));
    const QVariantMap map = texts().revisionObj(0, 1, false);
    QCOMPARE(map.value(QStringLiteral("regressK")).toDouble(), 1.0);
    QCOMPARE(map.value(QStringLiteral("minPointsForRegress")).toInt(), 2);
}

// No GUI application is needed. The moc file is included below because the Q_OBJECT class is
// defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_VornDataQueueTexts)
#include "tst_vorndataqueuetexts.moc"
