#ifndef VORNHTTPCONNECTIONSTATE_H
#define VORNHTTPCONNECTIONSTATE_H

// Where a connection is in its life: waiting for a request, answering one,
// and once the last answer is out, closing. Each transition is named for
// the event that makes it; one that its state does not allow is a fault
// and asserted.
class VornHttpConnectionState
{
public:
    enum class State {
        Waiting,        // for a request; no answer is due
        Draining,       // the answer is out, but the socket still holds some of it: no request is read
        Answering,      // a request began; its answer is due
        AnsweringLast,  // the same, and the connection ends after the answer
        LastAnswered,   // the last answer is out; the close is to begin
        Closing,        // what the client still sends is read and dropped
        HalfClosed,     // the write side is shut too
    };

    State state() const { return m_state; }
    // No answer is due: none was asked for, or it is out.
    bool isFinished() const { return m_state != State::Answering && m_state != State::AnsweringLast; }
    // The connection ends after the answer being given, or ends already.
    bool endsAfterAnswer() const
    {
        return m_state != State::Waiting && m_state != State::Draining && m_state != State::Answering;
    }
    bool isDraining() const { return m_state == State::Draining; }
    bool isClosing() const { return m_state == State::Closing || m_state == State::HalfClosed; }

    // The first line of a request was read.
    void requestStarted()
    {
        if (m_state == State::Waiting)
            m_state = State::Answering;
        else
            startedOutOfTurn();
    }
    // The request or the host asks the connection to end after its answer.
    void closeAsked();
    // A request that cannot be read on, refused or too slow: it is answered
    // and the connection ends, also when no request line was read.
    void requestFailed();
    // The answer is out; an answer a script gives after it changes nothing.
    void answerFinished()
    {
        if (m_state == State::Answering)
            m_state = State::Waiting;
        else if (m_state == State::AnsweringLast)
            m_state = State::LastAnswered;
    }
    // A kept-alive connection's answer is out and some of it is still in
    // the socket.
    void outputHeld();
    // What the socket held is written: true when the connection reads
    // requests again now.
    bool outputWritten();
    // After the last answer: true when the close begins now, false when it
    // had begun.
    bool closingBegins();
    // The write side is shut now: true, false when it was shut already.
    bool halfClosing();

private:
    void startedOutOfTurn();

    State m_state = State::Waiting;
};

#endif
