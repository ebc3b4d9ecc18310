/*
 * Moves a connection through the rarer steps of its life, with one state member deciding what each
 * event may do. A kept-alive connection goes from Answering back to Waiting, by way of Draining
 * when output is held; a close asked for or a failed request leads through AnsweringLast,
 * LastAnswered and Closing to HalfClosed. The bool results tell the caller whether this very call
 * made the step, so that work tied to it is done once.
 */
#include "vornhttpconnectionstate.h"

#include <QtGlobal>

void VornHttpConnectionState::startedOutOfTurn()
{
    Q_ASSERT_X(!isClosing(), "requestStarted", "a closing connection reads no request");
    Q_ASSERT_X(m_state != State::Draining, "requestStarted", "a draining connection reads no request");
    // Right after the last answer the close begins, and drops what comes.
    if (m_state == State::LastAnswered)
        m_state = State::AnsweringLast;
}

void VornHttpConnectionState::closeAsked()
{
    Q_ASSERT_X(m_state != State::Waiting, "closeAsked", "no answer is due");
    if (m_state == State::Answering)
        m_state = State::AnsweringLast;
}

void VornHttpConnectionState::requestFailed()
{
    Q_ASSERT_X(!isClosing(), "requestFailed", "a closing connection reads no request");
    // Q_ASSERT_X is compiled out of release builds; there this test keeps a closing connection
    // from going back to answering.
    if (!isClosing())
        m_state = State::AnsweringLast;
}

void VornHttpConnectionState::outputHeld()
{
    Q_ASSERT_X(m_state == State::Waiting, "outputHeld", "only a kept-alive connection's answer drains");
    if (m_state == State::Waiting)
        m_state = State::Draining;
}

bool VornHttpConnectionState::outputWritten()
{
    if (m_state != State::Draining)
        return false;
    m_state = State::Waiting;
    return true;
}

bool VornHttpConnectionState::closingBegins()
{
    if (isClosing())
        return false;
    Q_ASSERT_X(m_state == State::LastAnswered, "closingBegins", "the close begins after the last answer");
    m_state = State::Closing;
    return true;
}

bool VornHttpConnectionState::halfClosing()
{
    if (m_state == State::HalfClosed)
        return false;
    Q_ASSERT_X(m_state == State::Closing, "halfClosing", "the write side is shut once the close began");
    m_state = State::HalfClosed;
    return true;
}
