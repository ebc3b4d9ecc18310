/*
 * Evaluates short script texts in one QScriptEngine and checks how VornScreenChoice sorts the
 * results. initTestCase puts the globals `win` and `point` into that engine before the first row
 * runs, and rows name them as script text. Each row compares the kind and also number, object and
 * point, so a value set for the wrong kind fails.
 */
#include <QtTest>
#include <QScriptEngine>

#include "vornscreenchoice.h"

// The enum is a column type, and QtTest needs it as a metatype for addColumn and QFETCH.
Q_DECLARE_METATYPE(VornScreenChoice::Kind)

// What each kind of script value names as a screen.
class tst_VornScreenChoice : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void kinds_data();
    void kinds();

private:
    QScriptEngine m_engine;
    QObject m_window;
};

void tst_VornScreenChoice::initTestCase()
{
    // Wrapped with the default Qt ownership, so the engine does not delete this member.
    m_engine.globalObject().setProperty(QStringLiteral("win"), m_engine.newQObject(&m_window));
    // A point as the host's QPoint type makes it: a plain object holding it.
    QScriptValue point = m_engine.newObject();
    point.setData(m_engine.newVariant(QPoint(30, 40)));
    m_engine.globalObject().setProperty(QStringLiteral("point"), point);
}

void tst_VornScreenChoice::kinds_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<VornScreenChoice::Kind>("kind");
    QTest::addColumn<int>("number");
    QTest::newRow("nothing") << "undefined" << VornScreenChoice::Kind::Primary << -1;
    QTest::newRow("null") << "null" << VornScreenChoice::Kind::Primary << -1;
    QTest::newRow("a number") << "2" << VornScreenChoice::Kind::Number << 2;
    // toInt32 cuts towards zero, so 1.7 gives 1, not 2.
    QTest::newRow("a fraction is cut") << "1.7" << VornScreenChoice::Kind::Number << 1;
    QTest::newRow("a number in a text is no number") << "'1'" << VornScreenChoice::Kind::Primary << -1;
    QTest::newRow("a host object") << "win" << VornScreenChoice::Kind::Object << -1;
    QTest::newRow("a point") << "point" << VornScreenChoice::Kind::Point << -1;
    // The parentheses make the braces an object literal instead of a block. The object holds no
    // QPoint as data, so its x and y count for nothing.
    QTest::newRow("a plain object") << "({x: 1, y: 2})" << VornScreenChoice::Kind::Primary << -1;
}

void tst_VornScreenChoice::kinds()
{
    QFETCH(QString, value);
    QFETCH(VornScreenChoice::Kind, kind);
    QFETCH(int, number);
    const VornScreenChoice choice(m_engine.evaluate(value));
    QCOMPARE(choice.kind(), kind);
    QCOMPARE(choice.number(), number);
    QCOMPARE(choice.object(), kind == VornScreenChoice::Kind::Object ? &m_window : nullptr);
    QCOMPARE(choice.point(), kind == VornScreenChoice::Kind::Point ? QPoint(30, 40) : QPoint());
}

QTEST_GUILESS_MAIN(tst_VornScreenChoice)
#include "tst_vornscreenchoice.moc"
