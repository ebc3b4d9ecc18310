/*
 * Passes position() a backtrace with a fallback name and line, and checks which of the two the
 * returned place comes from.
 */
#include <QtTest>

#include "vornposterrorreport.h"

// Where the report says an exception happened.
class tst_VornPostErrorReport : public QObject
{
    Q_OBJECT
private slots:
    void position_data();
    void position();
};

void tst_VornPostErrorReport::position_data()
{
    QTest::addColumn<QStringList>("backtrace");
    QTest::addColumn<QString>("expected");
    QTest::newRow("frame with at") << QStringList{"f() at ./bad.js:3", "<global>() at ./bad.js:5"} << "./bad.js:3";
    QTest::newRow("frame with @") << QStringList{"f()@./s/inner.js:7"} << "./s/inner.js:7";
    // The text after '@' is taken although ' at ' comes earlier in the frame.
    QTest::newRow("@ wins over at") << QStringList{"g() at x@./y.js:2"} << "./y.js:2";
    // '-1' names no file and line, so the fallback arguments given.js and 4 are joined into
    // 'given.js:4'.
    QTest::newRow("native frame without a line") << QStringList{"<native>() at -1"} << "given.js:4";
    QTest::newRow("frame without a place") << QStringList{"f()"} << "given.js:4";
    QTest::newRow("no backtrace") << QStringList{} << "given.js:4";
}

void tst_VornPostErrorReport::position()
{
    QFETCH(QStringList, backtrace);
    QFETCH(QString, expected);
    QCOMPARE(VornPostErrorReport::position(backtrace, QStringLiteral("given.js"), 4), expected);
}

QTEST_GUILESS_MAIN(tst_VornPostErrorReport)
#include "tst_vornposterrorreport.moc"
