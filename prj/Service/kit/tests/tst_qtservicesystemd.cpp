/*
 * Checks two text functions of QtServiceSystemd with fixed input. statusWord() packs systemctl
 * arguments into a field of constant width, and unitState() turns three answers about a unit into
 * a number and a readable pair of words. The answers are given as strings, so the rows need no
 * real unit.
 */
#include <QtTest>

#include "qtservicesystemd.h"

// The texts the kit makes of systemctl's arguments and answers.
class tst_QtServiceSystemd : public QObject
{
    Q_OBJECT
private slots:
    void statusWord_data();
    void statusWord();
    void unitState_data();
    void unitState();
};

void tst_QtServiceSystemd::statusWord_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("word");

    // "stop abcd" has nine bytes and is filled up to ten, then six blocks of a dot and nine blanks
    // follow: 10 + 6 * 10 = 70.
    QTest::newRow("stop and a four-letter name")
        << QStringList{"stop", "abcd"}
        << QByteArray("stop abcd ") + QByteArray(".         ").repeated(6);
    // With ten bytes already there, no blank is added before the first dot.
    QTest::newRow("exactly ten bytes") << QStringList{"start", "abcd"}
                                       << QByteArray("start abcd") + QByteArray(".         ").repeated(6);
    // The text is cut, not widened: "start " takes 6 bytes, which leaves 64 of the 80 letters.
    QTest::newRow("longer than the width") << QStringList{"start", QString(80, QLatin1Char('x'))}
                                           << QByteArray("start ") + QByteArray(64, 'x');
}

void tst_QtServiceSystemd::statusWord()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, word);

    const QByteArray got = QtServiceSystemd::statusWord(arguments);
    // The size is checked apart from the content because it must be the same for short and long
    // arguments.
    QCOMPARE(got.size(), 70);
    QCOMPARE(got, word);
}

void tst_QtServiceSystemd::unitState_data()
{
    QTest::addColumn<QString>("enabled");
    QTest::addColumn<QString>("active");
    QTest::addColumn<QString>("failed");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("text");

    // The words are padded to eight characters, so the bar stands in the same column: "enabled"
    // gets one blank, "active" two.
    QTest::newRow("running") << "enabled" << "active" << "active" << 4 << "enabled |active  ";
    QTest::newRow("stopped") << "disabled" << "inactive" << "inactive" << 0 << "disabled|inactive";
    // Padding does not cut: "activating" keeps its ten letters. A unit that is only starting gives
    // 0, like a stopped one.
    QTest::newRow("masked") << "masked" << "activating" << "inactive" << 0 << "masked  |activating";
    QTest::newRow("failed") << "enabled" << "failed" << "failed" << 1 << "enabled |failed  ";
    // An empty second answer is read as "failed" and decides the state, even though the third one
    // says "active".
    QTest::newRow("no answer counts as failed") << "enabled" << "" << "active" << 1 << "enabled |failed  ";
    QTest::newRow("starting") << "enabled" << "activating" << "activating" << 0 << "enabled |activating";
    QTest::newRow("nothing answers") << "" << "" << "" << 1 << "failed  |failed  ";
}

void tst_QtServiceSystemd::unitState()
{
    QFETCH(QString, enabled);
    QFETCH(QString, active);
    QFETCH(QString, failed);
    QFETCH(int, state);
    QFETCH(QString, text);

    const QtServiceSystemd::UnitState unit = QtServiceSystemd::unitState(enabled, active, failed);
    QCOMPARE(unit.state, state);
    QCOMPARE(unit.text, text);
}

QTEST_APPLESS_MAIN(tst_QtServiceSystemd)
#include "tst_qtservicesystemd.moc"
