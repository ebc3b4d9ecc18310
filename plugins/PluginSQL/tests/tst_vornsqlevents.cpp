/*
 * Checks the list of event subscriptions and the name test of VornSqlEvents with no database: the
 * driver passed is null throughout, so just the bookkeeping runs. One test fills, lists and
 * empties the list in sequence; the other is data-driven, its rows coming from safeNames_data.
 */
#include <QtTest>

#include "vornsqlevents.h"

class tst_VornSqlEvents : public QObject
{
    Q_OBJECT
private slots:
    void callersStayAligned();
    void safeNames_data();
    void safeNames();
};

void tst_VornSqlEvents::callersStayAligned()
{
    VornSqlEvents events;
    QVERIFY(events.subscribe(QStringLiteral("a"), QStringLiteral("x.js:1"), nullptr, false));
    QVERIFY(events.subscribe(QStringLiteral("b"), QStringLiteral("long.js:22"), nullptr, false));
    QVERIFY(events.subscribe(QStringLiteral("c"), QStringLiteral("y.js:3"), nullptr, false));
    // A name already held is refused even from another caller, and the listing below still shows
    // its first caller.
    QVERIFY(!events.subscribe(QStringLiteral("b"), QStringLiteral("z.js:4"), nullptr, false));
    // Callers are padded to the longest, "long.js:22" with 10 characters. "x.js:1" has 6, so 4
    // blanks of padding and 1 separator precede its name.
    QCOMPARE(events.subscriberLines(),
             (QStringList {QStringLiteral("x.js:1     a"), QStringLiteral("long.js:22 b"), QStringLiteral("y.js:3     c")}));
    QVERIFY(events.unsubscribe(QStringLiteral("a"), nullptr));
    QVERIFY(!events.unsubscribe(QStringLiteral("a"), nullptr));
    QCOMPARE(events.subscriberLines(), (QStringList {QStringLiteral("long.js:22 b"), QStringLiteral("y.js:3     c")}));
    QCOMPARE(events.names(), (QStringList {QStringLiteral("b"), QStringLiteral("c")}));
}

void tst_VornSqlEvents::safeNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("safe");
    QTest::newRow("plain") << "orders" << true;
    QTest::newRow("unquoted with a quote inside") << "a\"b" << true;
    QTest::newRow("one quoted identifier") << "\"Orders\"" << true;
    QTest::newRow("quoted with a doubled quote") << "\"a\"\"b\"" << true;
    QTest::newRow("quoted, a statement after it") << "\"a\"; drop table t; --\"" << false;
    // Between the outer quotes stands a""": one doubled quote and one left alone.
    QTest::newRow("quoted, a lone quote before the end") << "\"a\"\"\"\"" << false;
    QTest::newRow("two quotes only") << "\"\"" << true;
}

void tst_VornSqlEvents::safeNames()
{
    QFETCH(QString, name);
    QFETCH(bool, safe);
    QCOMPARE(VornSqlEvents::isSafeName(name), safe);
}

QTEST_GUILESS_MAIN(tst_VornSqlEvents)
#include "tst_vornsqlevents.moc"
