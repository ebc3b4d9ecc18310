/*
 * Drives a DataQueue from script code inside a running post and compares the text of the results.
 * init() gives every test row a new post with an empty queue q, so rows do not affect each other,
 * while statements within one test build on the earlier ones. Where the script side is not enough,
 * the wrapper is cast back to the C++ VornDataQueue to look at its parent, name or timer.
 */
#include <QtTest>

#include "posthost.h"
#include "vorndataqueue.h"
#include "vornlog.h"

// DataQueue as the scripts of a post use it: construction, properties,
// errors and the revision functions of its wrapper.
class tst_VornDataQueue : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void constructorNamesAndRegisters_data();
    void constructorNamesAndRegisters();
    void propertiesClamp_data();
    void propertiesClamp();
    void errorsAreRangeErrors_data();
    void errorsAreRangeErrors();
    void limAlgDefaultsTheWindow();
    void appendInOrder();
    void firstAndLast();
    void entriesById();
    void revisionFunctions_data();
    void revisionFunctions();
    void revisionFunctionNeedsAnId();
    void pageEvaluatesTheUpdate();
    void revisionTimer();

private:
    // A script error comes back as text too, such as "RangeError: ...", so tests can compare
    // messages directly.
    QString text(const QString& code) { return m_ext.attempt(code); }

    PostHost m_ext;
};

void tst_VornDataQueue::init()
{
    setLogThreshold(2);
    QVERIFY(m_ext.startScriptPost(QStringLiteral("main")));
    m_ext.run(QStringLiteral("var q = new DataQueue('chart one');"));
}

void tst_VornDataQueue::cleanup()
{
    m_ext.stop();
}

void tst_VornDataQueue::constructorNamesAndRegisters_data()
{
    // The name column holds a regular expression, since a queue made without a name gets six hex
    // digits that differ. In the first row the number and the earlier string are passed over, and
    // "--" becomes a single "_".
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::newRow("last string, non-word runs as _") << "new DataQueue(1, 'a b', 'c--d')" << "^c_d$";
    QTest::newRow("free name") << "DataQueue()" << "^DataQueue_[0-9A-F]{6}$";
}

void tst_VornDataQueue::constructorNamesAndRegisters()
{
    QFETCH(QString, code);
    QFETCH(QString, name);
    const QScriptValue wrapper = m_ext.run(code);
    auto* queue = qobject_cast<VornDataQueue*>(wrapper.toQObject());
    QVERIFY(queue);
    QVERIFY2(QRegularExpression(name).match(queue->objectName()).hasMatch(), qPrintable(queue->objectName()));
    QCOMPARE(queue->parent(), m_ext.scriptPost());
    QVERIFY(m_ext.scriptPost()->isExistObject(queue->objectName()));
    // The space in the name init() gave has been replaced in the same way.
    QCOMPARE(text(QStringLiteral("q.objectName")), QStringLiteral("chart_one"));
}

void tst_VornDataQueue::propertiesClamp_data()
{
    // The written column is script source, hence the inner quotes around words; the read column is
    // the text of the property afterwards.
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("read");
    QTest::newRow("precision above 10") << "precision" << "12" << "10";
    QTest::newRow("precision below 0") << "precision" << "-3" << "0";
    QTest::newRow("precision_out") << "precision_out" << "11" << "10";
    // The order ends up odd and at least 3, or 0 for off: 4 goes up to 5, 1 to 3, and -1 becomes
    // 0.
    QTest::newRow("median order even") << "medianFiltrOrder" << "4" << "5";
    QTest::newRow("median order one") << "medianFiltrOrder" << "1" << "3";
    QTest::newRow("median order off") << "medianFiltrOrder" << "-1" << "0";
    QTest::newRow("fewest regression points") << "minPointsForRegress" << "1" << "2";
    // This row sets no queue interval, so the 3600 rests on the one a new queue starts with.
    QTest::newRow("regression interval within the queue's") << "intervalRegressSec" << "7200" << "3600";
    QTest::newRow("interval read to 3 decimals") << "intervalSec" << "1.23456" << "1.235";
    // These limits hold for a running timer; 0 is accepted as well and switches it off, as
    // revisionTimer() shows.
    QTest::newRow("revision timer at least 100") << "timeRevisionMs" << "5" << "100";
    QTest::newRow("revision timer at most 60000") << "timeRevisionMs" << "70000" << "60000";
    QTest::newRow("limAlg in any case") << "limAlg" << "'Max'" << "MAX";
    QTest::newRow("limAlg avg") << "limAlg" << "'avg'" << "AVG";
    QTest::newRow("limSec NaN ignored") << "limSec" << "NaN" << "0";
    QTest::newRow("range bound read rounded") << "minRangeFiltr" << "0.1234" << "0.12";
}

void tst_VornDataQueue::propertiesClamp()
{
    QFETCH(QString, property);
    QFETCH(QString, written);
    QFETCH(QString, read);
    QCOMPARE(text(QStringLiteral("q.%1 = %2; q.%1").arg(property, written)), read);
}

void tst_VornDataQueue::errorsAreRangeErrors_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("unchanged");
    // A good value is set before the bad one, so that the last column shows it survived: "max" is
    // still in force after "x" is refused.
    QTest::newRow("limAlg word") << "q.limAlg = 'max'; q.limAlg = 'x'" << "limAlg может принимать значения 'none' 'min' 'max' 'avg'"
                                 << "q.limAlg" << "MAX";
    QTest::newRow("limSec negative") << "q.limSec = 5; q.limSec = -1" << "limSec может принимать только положительные значения"
                                     << "q.limSec" << "5";
    QTest::newRow("moving_val mode") << "q.moving_val(5, 'x')"
                                     << "moving_val(intrvl_sec, mode): mode может принимать значения 'min' 'max' 'avg'"
                                     << "q.length" << "0";
}

void tst_VornDataQueue::errorsAreRangeErrors()
{
    QFETCH(QString, code);
    QFETCH(QString, message);
    QFETCH(QString, after);
    QFETCH(QString, unchanged);
    // The failing code has to run first, as the second check reads the state it leaves behind.
    QCOMPARE(text(code), QStringLiteral("RangeError: ") + message);
    QCOMPARE(text(after), unchanged);
}

void tst_VornDataQueue::limAlgDefaultsTheWindow()
{
    // Choosing an algorithm while limSec is 0 fills the window in, here 0.6 for an interval of
    // 600. Setting the window back to 0 in turn resets the algorithm to NONE.
    QCOMPARE(text(QStringLiteral("q.intervalSec = 600; q.limAlg = 'min'; q.limSec")), QStringLiteral("0.6"));
    QCOMPARE(text(QStringLiteral("q.limSec = 0; q.limAlg")), QStringLiteral("NONE"));
}

void tst_VornDataQueue::appendInOrder()
{
    // Equal times are accepted; only an earlier one is refused.
    QCOMPARE(text(QStringLiteral("q.append(1, new Date(2000)); q.append(2, new Date(2000)); q.length")), QStringLiteral("2"));
    QCOMPARE(text(QStringLiteral("q.append(3, new Date(1999))")),
             QStringLiteral("RangeError: время не может быть меньше предыдущего добавленного значения"));
    // The refused entry left nothing behind: still two entries, and a sum of 1 + 2 = 3. The last
    // time reads 2 because times are in seconds until ms is set, after which the same entry reads
    // 2000.
    QCOMPARE(text(QStringLiteral("[q.length, q.lastValue, q.lastTime, q.valSum].join()")), QStringLiteral("2,2,2,3"));
    QCOMPARE(text(QStringLiteral("q.ms = true; q.lastTime")), QStringLiteral("2000"));
    // An entry without a time is accepted after the one at 2000 ms.
    QCOMPARE(text(QStringLiteral("q.append(5); q.lastValue")), QStringLiteral("5"));
    QVERIFY(text(QStringLiteral("q.currentTimeTxt")).contains(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d-"))));
    // The property of the same name stands before the method.
    QCOMPARE(text(QStringLiteral("typeof q.currentTimeSec")), QStringLiteral("number"));
}

void tst_VornDataQueue::firstAndLast()
{
    // An empty queue gives false instead of an entry object, so scripts can test the result.
    QCOMPARE(text(QStringLiteral("q.first() + ',' + q.last() + ',' + q.diff(1)")), QStringLiteral("false,false,false"));
    m_ext.run(QStringLiteral("q.append(4, new Date(1000)); q.append(6, new Date(3000));"));
    QCOMPARE(text(QStringLiteral("[q.first().id, q.first().time, q.first().value].join()")), QStringLiteral("0,1,4"));
    QCOMPARE(text(QStringLiteral("[q.last().id, q.last().time, q.last().value].join()")), QStringLiteral("1,3,6"));
    // Last minus first: 3 - 1 = 2 seconds and 6 - 4 = 2 in value.
    QCOMPARE(text(QStringLiteral("[q.diff(-1).dt, q.diff(-1).dv].join()")), QStringLiteral("2,2"));
}

void tst_VornDataQueue::entriesById()
{
    m_ext.run(QStringLiteral("q.append(4, new Date(1000)); q.append(6, new Date(3000)); q.removeFirst();"));
    // Ids are not renumbered on removal: entry 1 keeps its id after entry 0 is gone. An unknown id
    // reads as 0 for value and time, so only exist() tells it from a stored 0.
    QCOMPARE(text(QStringLiteral("[q.exist(0), q.exist(1), q.exist(2), q.value(1), q.value(0), q.time(1), q.time(7)].join()")),
             QStringLiteral("false,true,false,6,0,3,0"));
    QCOMPARE(text(QStringLiteral("[q.firstId, q.lastId, q.firstValue].join()")), QStringLiteral("1,1,6"));
    // An empty queue reports -1 for both ids, as 0 is a valid id.
    QCOMPARE(text(QStringLiteral("q.clear(); [q.firstId, q.lastId, q.lastValue, q.lastTime].join()")),
             QStringLiteral("-1,-1,0,0"));
}

void tst_VornDataQueue::revisionFunctions_data()
{
    // Both columns are script calls whose texts must agree, the second with its arguments spelled
    // out.
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("same");
    // A boolean in second place is taken as mass_only, and the precision left out then works as 2.
    QTest::newRow("mass_only from a boolean") << "q.jsonRevision(5, true)" << "q.jsonRevision.call(q, 5, 2, true)";
    QTest::newRow("precision then mass_only") << "q.jsonRevisionStr(0, 3, 1)" << "q.jsonRevisionStr(0, 3, true)";
    QTest::newRow("id as text for the update") << "q.getFuncUpdateJsArray('0', 1)" << "q.getFuncUpdateJsArray(0, 1, false)";
    // The test appends 1.5 and 2.25; id -1 with precision 0 leaves a single y value, 2.
    QTest::newRow("object form") << "JSON.stringify(q.jsonRevisionObj(-1, 0, true).y)" << "'[2]'";
}

void tst_VornDataQueue::revisionFunctions()
{
    QFETCH(QString, call);
    QFETCH(QString, same);
    m_ext.run(QStringLiteral("q.append(1.5, new Date(1000)); q.append(2.25, new Date(2000));"));
    const QString expected = text(same);
    // Without this, two calls failing with the same error would pass as equal.
    QVERIFY(!expected.contains(QStringLiteral("Error")));
    // The two calls run at different moments, so the current-time fields are cut from both texts
    // before comparing.
    QCOMPARE(text(call).remove(QRegularExpression(QStringLiteral("currentTime(Sec|Txt)[=:][^;,]*"))),
             QString(expected).remove(QRegularExpression(QStringLiteral("currentTime(Sec|Txt)[=:][^;,]*"))));
}

void tst_VornDataQueue::revisionFunctionNeedsAnId()
{
    // An object is no id, a missing id is refused as well, and the last call fails for a "this"
    // that is no queue. Each message names the function that was called.
    QCOMPARE(text(QStringLiteral("q.jsonRevision({})")),
             QStringLiteral("TypeError: использовать как jsonRevision(idLast, int precision, bool mass_only)"));
    QCOMPARE(text(QStringLiteral("q.jsonRevisionObj()")),
             QStringLiteral("TypeError: использовать как jsonRevisionObj(idLast, int precision, bool mass_only)"));
    QCOMPARE(text(QStringLiteral("q.jsonRevisionStr.call({}, 1)")),
             QStringLiteral("TypeError: использовать как jsonRevisionStr(idLast, int precision, bool mass_only)"));
    QCOMPARE(text(QStringLiteral("q.jsonRevision.length")), QStringLiteral("3"));
}

void tst_VornDataQueue::pageEvaluatesTheUpdate()
{
    // Quotes, a line break and a backslash would break the generated script if they were not
    // escaped, so the evaluated update must give them back unchanged.
    m_ext.run(QStringLiteral("q.description = \"it's \\\"hot\\\"\\n\"; q.physicalUnit = '\\\\'; "
                             "q.append(7, new Date(1000)); q.append(8, new Date(2000));"));
    // The evaluated text is a function that fills the array it is given; index 1 of an entry is
    // its value, and '-2' brings both entries.
    QCOMPARE(text(QStringLiteral("var a = eval(q.getFuncUpdateJsArray('-2'))([]); "
                                 "[a.length, a[0][1], a[1][1], a.description === q.description, a.physicalUnit].join('|')")),
             QStringLiteral("2|7|8|true|\\"));
    // Here the function's source sits in the revision member of a JSON text, and the parentheses
    // make eval read it as an expression. The chart holds one entry and asks from id 0; afterwards
    // it has two, and its lastId is 1.
    QCOMPARE(text(QStringLiteral("var c = {data: [[0.5, 1]]}; eval('(' + JSON.parse(q.jsonRevision(0)).revision + ')')(c); "
                                 "[c.data.length, c.lastId, c.description === q.description].join('|')")),
             QStringLiteral("2|1|true"));
}

void tst_VornDataQueue::revisionTimer()
{
    auto* queue = qobject_cast<VornDataQueue*>(m_ext.run(QStringLiteral("q")).toQObject());
    QVERIFY(queue);
    QCOMPARE(queue->timeRevisionMs(), 0);
    QTimer* timer = queue->findChild<QTimer*>();
    // The timer exists from the start but stays idle while the period is 0.
    QVERIFY(timer && !timer->isActive());
    m_ext.run(QStringLiteral("q.timeRevisionMs = 250"));
    QVERIFY(timer->isActive());
    // 250 lies within the limits, so it reaches the timer unchanged.
    QCOMPARE(timer->interval(), 250);
    m_ext.run(QStringLiteral("q.timeRevisionMs = 0"));
    QVERIFY(!timer->isActive());
}

VORN_POST_TEST_MAIN(tst_VornDataQueue)
#include "tst_vorndataqueue.moc"
