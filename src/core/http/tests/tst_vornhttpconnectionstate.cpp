/*
 * Checks the state logic of a connection by itself, with no socket and no event loop. Each data
 * row spells a life as a string of event words, and the test turns every word into one call on a
 * new VornHttpConnectionState, in the order written. Calls that report something have their
 * results gathered as text. At the end the state, the gathered results and four yes-or-no queries
 * are compared with what the row's final state demands.
 */
#include <QtTest>

#include "vornhttpconnectionstate.h"

// The life of a connection through the events of its requests: a kept-alive
// one waits again after each answer, once the socket has written it, the
// last answer begins one close, and a request that cannot be read on ends
// the connection whenever it fails.
class tst_VornHttpConnectionState : public QObject
{
    Q_OBJECT
private slots:
    void eventsLeadTo_data();
    void eventsLeadTo();
};

using State = VornHttpConnectionState::State;
// Lets the enum travel in a QVariant, which the data columns and QFETCH need.
Q_DECLARE_METATYPE(State)

void tst_VornHttpConnectionState::eventsLeadTo_data()
{
    QTest::addColumn<QString>("events");
    QTest::addColumn<State>("state");
    // What closingBegins, halfClosing and outputWritten returned, in turn.
    QTest::addColumn<QString>("answers");

    QTest::newRow("kept alive") << "start answer start answer" << State::Waiting << "";
    QTest::newRow("answered again") << "start answer answer" << State::Waiting << "";
    QTest::newRow("due") << "start" << State::Answering << "";
    QTest::newRow("last asked") << "start close close" << State::AnsweringLast << "";
    QTest::newRow("last answered") << "start close answer" << State::LastAnswered << "";
    // The close asked before the answer makes that answer the last. The first begin then returns 1
    // and moves to Closing, the second returns 0 and changes nothing, hence "1 0".
    QTest::newRow("closing once") << "start close answer begin begin" << State::Closing << "1 0";
    QTest::newRow("half closed once") << "start close answer begin half half" << State::HalfClosed << "1 1 0";
    QTest::newRow("refused before its line") << "failed" << State::AnsweringLast << "";
    QTest::newRow("timed out mid head") << "start failed answer begin" << State::Closing << "1";
    QTest::newRow("close asked after the last answer") << "start close answer close" << State::LastAnswered << "";
    QTest::newRow("answer held in the socket") << "start answer held" << State::Draining << "";
    // Only the first written ends the draining and returns 1; the repeated one finds the
    // connection Waiting and returns 0.
    QTest::newRow("drained once") << "start answer held written written" << State::Waiting << "1 0";
    QTest::newRow("drained and kept alive") << "start answer held written start" << State::Answering << "1";
    // A failure while the earlier answer still drains does not wait for the socket: an answer is
    // due again at once, and it is the last.
    QTest::newRow("timed out mid head while draining") << "start answer held failed" << State::AnsweringLast << "";
}

void tst_VornHttpConnectionState::eventsLeadTo()
{
    QFETCH(QString, events);
    QFETCH(State, state);
    QFETCH(QString, answers);

    VornHttpConnectionState life;
    QStringList returned;
    // A new event word needs its own branch below, as a word that matches none makes no call.
    for (const QString& event : events.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (event == QLatin1String("start"))
            life.requestStarted();
        else if (event == QLatin1String("close"))
            life.closeAsked();
        else if (event == QLatin1String("failed"))
            life.requestFailed();
        else if (event == QLatin1String("answer"))
            life.answerFinished();
        else if (event == QLatin1String("begin"))
            returned << QString::number(life.closingBegins());
        else if (event == QLatin1String("half"))
            returned << QString::number(life.halfClosing());
        else if (event == QLatin1String("held"))
            life.outputHeld();
        else if (event == QLatin1String("written"))
            returned << QString::number(life.outputWritten());
    }
    QCOMPARE(life.state(), state);
    QCOMPARE(returned.join(QLatin1Char(' ')), answers);
    // The expected queries follow from the final state alone, so a row needs no columns for them.
    // Draining counts as finished, since the answer itself is complete and only its output waits.
    const bool due = state == State::Answering || state == State::AnsweringLast;
    QCOMPARE(life.isFinished(), !due);
    // This leaves AnsweringLast, LastAnswered, Closing and HalfClosed as the states that end the
    // connection.
    QCOMPARE(life.endsAfterAnswer(), state != State::Waiting && state != State::Draining && state != State::Answering);
    QCOMPARE(life.isDraining(), state == State::Draining);
    QCOMPARE(life.isClosing(), state == State::Closing || state == State::HalfClosed);
}

QTEST_APPLESS_MAIN(tst_VornHttpConnectionState)
#include "tst_vornhttpconnectionstate.moc"
