/*
 * Checks how a received line is turned into a command and whether a service with given flags
 * accepts it. Each row carries the line, the flags, and the expected kind, code and verdict;
 * parsing does not depend on the flags, so a refused command still has its proper kind. The last
 * test fixes the two answer words.
 */
#include <QtTest>

#include "qtservicebase.h"
#include "qtservicecontrolcommand.h"

// What each line asks of a service, and which services do it.
class tst_QtServiceControlCommand : public QObject
{
    Q_OBJECT
private slots:
    void acceptance_data();
    void acceptance();
    void answers();
};

namespace {

constexpr int kPlain = 0;
constexpr int kSuspendable = QtServiceBase::CanBeSuspended;
constexpr int kUnstoppable = QtServiceBase::CannotBeStopped;

} // namespace

void tst_QtServiceControlCommand::acceptance_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("terminate") << QByteArray("terminate") << kPlain << int(QtServiceControlCommand::Terminate) << 0 << true;
    // Both flags are set: being suspendable does not help a service that cannot be stopped.
    QTest::newRow("terminate, unstoppable")
        << QByteArray("terminate") << (kUnstoppable | kSuspendable) << int(QtServiceControlCommand::Terminate) << 0 << false;
    QTest::newRow("pause") << QByteArray("pause") << kSuspendable << int(QtServiceControlCommand::Pause) << 0 << true;
    // The flag set here concerns stopping only; pausing needs the suspendable flag.
    QTest::newRow("pause, not suspendable") << QByteArray("pause") << kUnstoppable << int(QtServiceControlCommand::Pause) << 0 << false;
    QTest::newRow("resume") << QByteArray("resume") << kSuspendable << int(QtServiceControlCommand::Resume) << 0 << true;
    QTest::newRow("resume, not suspendable") << QByteArray("resume") << kPlain << int(QtServiceControlCommand::Resume) << 0 << false;
    QTest::newRow("alive") << QByteArray("alive") << kPlain << int(QtServiceControlCommand::Alive) << 0 << true;
    QTest::newRow("number") << QByteArray("num:42") << kPlain << int(QtServiceControlCommand::Number) << 42 << true;
    QTest::newRow("negative number") << QByteArray("num:-3") << kPlain << int(QtServiceControlCommand::Number) << -3 << true;
    // Still a number command and accepted, with the code falling back to 0.
    QTest::newRow("not a number") << QByteArray("num:x") << kPlain << int(QtServiceControlCommand::Number) << 0 << true;
    // The rest of the line has to be a number as a whole: "7x" gives 0 and not 7.
    QTest::newRow("number and more") << QByteArray("num:7x") << kPlain << int(QtServiceControlCommand::Number) << 0 << true;
    // With nothing after the colon the line is no number command at all, so it is refused, while
    // "num:x" is accepted.
    QTest::newRow("num: alone") << QByteArray("num:") << kPlain << int(QtServiceControlCommand::Unknown) << 0 << false;
    // Words are matched exactly: another letter case or a blank at the end makes the line unknown.
    QTest::newRow("capitals") << QByteArray("Alive") << kSuspendable << int(QtServiceControlCommand::Unknown) << 0 << false;
    QTest::newRow("trailing blank") << QByteArray("alive ") << kPlain << int(QtServiceControlCommand::Unknown) << 0 << false;
    // Unknown lines are refused whatever the flags are.
    QTest::newRow("unknown") << QByteArray("restart") << kSuspendable << int(QtServiceControlCommand::Unknown) << 0 << false;
}

void tst_QtServiceControlCommand::acceptance()
{
    QFETCH(QByteArray, line);
    QFETCH(int, flags);
    QFETCH(int, kind);
    QFETCH(int, code);
    QFETCH(bool, accepted);

    const QtServiceControlCommand command = QtServiceControlCommand::fromLine(line);
    QCOMPARE(int(command.kind()), kind);
    QCOMPARE(command.code(), code);
    QCOMPARE(command.isAcceptedWith(flags), accepted);
}

void tst_QtServiceControlCommand::answers()
{
    // These exact bytes are the answer, so a change to them changes what the other side reads.
    QCOMPARE(QtServiceControlCommand::answer(true), QByteArray("true"));
    QCOMPARE(QtServiceControlCommand::answer(false), QByteArray("false"));
}

QTEST_APPLESS_MAIN(tst_QtServiceControlCommand)
#include "tst_qtservicecontrolcommand.moc"
