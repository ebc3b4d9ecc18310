/*
 * Runs each row's script on a new LPFilter named f and compares the resulting text, which is
 * either joined values or the exception's message. All rows share one script post, so creating f
 * again is what clears the factor and the history.
 */
#include <QtTest>

#include "posthost.h"

// LPFilter as scripts use it: smoothing values and counter rates, and the
// range of its factor.
class tst_VornLPFilter : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void filter_data();
    void filter();

private:
    PostHost m_post;
};

void tst_VornLPFilter::initTestCase()
{
    setLogThreshold(0);
    QVERIFY(m_post.startScriptPost(QStringLiteral("serial"), PostHost::kScriptHelpers));
}

void tst_VornLPFilter::cleanupTestCase()
{
    m_post.stop();
}

void tst_VornLPFilter::filter_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("result");
    const QString range = QStringLiteral("RangeError: lpf: только положительное число в диапазоне 0.01 - 1.00");
    // The default factor is 0.5: the first value passes as it is, then 10 + 0.5 * (20 - 10) gives
    // 15.
    QTest::newRow("first value unfiltered") << "[f.calc(10), f.calc(20)].join()" << "10,15";
    QTest::newRow("factor 1 passes values") << "f.lpf = 1; [f.calc(3), f.calc(8)].join()" << "3,8";
    // Without the reset the second value would be 5.5, halfway from 4 to 7.
    QTest::newRow("reset") << "f.calc(4); [f.reset(), f.calc(7)].join()" << "0,7";
    QTest::newRow("0.01 taken") << "f.lpf = 0.01; Math.round(f.lpf * 100)" << "1";
    QTest::newRow("0.009") << "f.lpf = 0.009" << range;
    QTest::newRow("1.01") << "f.lpf = 1.01" << range;
    QTest::newRow("0") << "f.lpf = 0" << range;
    QTest::newRow("-0.5") << "f.lpf = -0.5" << range;
    QTest::newRow("-Infinity") << "f.lpf = -Infinity" << "RangeError: lpf: -Inf";
    QTest::newRow("Infinity") << "f.lpf = Infinity" << "RangeError: lpf: +Inf";
    QTest::newRow("NaN") << "f.lpf = NaN" << "RangeError: lpf: NaN";
    QTest::newRow("refused keeps the factor") << "try { f.lpf = 2; } catch (e) {} f.lpf" << "0.5";
    // Each result is mixed from the one before, so a single NaN spoils the later ones too.
    QTest::newRow("NaN sample sticks") << "f.calc(1); f.calc(NaN); String(f.calc(5))" << "NaN";
    // The fourth rate depends on the time elapsed between calls, so only its sign is checked.
    QTest::newRow("three calls warm up") << "[f.perSecond(1000), f.perSecond(2000), f.perSecond(3000), f.perSecond(4000) > 0].join()"
                                         << "0,0,0,true";
    // Factor 1 keeps nothing of earlier rates, so the zeros come from the new warm-up after the
    // repeated 4 and not from smoothing.
    QTest::newRow("a stopped counter warms up again")
        << "f.lpf = 1; f.perSecond(1); f.perSecond(2); f.perSecond(3); f.perSecond(4); f.perSecond(4);"
           "[f.perSecond(4), f.perSecond(5), f.perSecond(6)].join()"
        << "0,0,0";
}

void tst_VornLPFilter::filter()
{
    m_post.run(QStringLiteral("var f = new LPFilter();"));
    QFETCH(QString, code);
    QTEST(m_post.attempt(code), "result");
}

VORN_POST_TEST_MAIN(tst_VornLPFilter)
#include "tst_vornlpfilter.moc"
