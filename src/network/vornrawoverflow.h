#ifndef VORNRAWOVERFLOW_H
#define VORNRAWOVERFLOW_H

#include <QByteArray>

// The rest of a raw message that outgrew its bound before its stop
// character or stop word came: a reader drops it up to the message's end,
// so the script never gets that tail as a message of its own and the next
// message starts where the peer's does.
class VornRawOverflow
{
public:
    enum class State
    {
        Off,
        // Up to and with the mark.
        ToMark,
        // Up to and with the line feed after the mark (a stop word ends
        // the line that holds it).
        ToLineEnd,
    };

    void start(const QByteArray& mark, bool thenLineEnd);
    void stop() { m_state = State::Off; }
    bool active() const { return m_state != State::Off; }
    State state() const { return m_state; }
    // Drops from the front of buffer what still belongs to the message;
    // true while its end has not come. What could begin the mark stays.
    bool skip(QByteArray* buffer);

private:
    State m_state = State::Off;
    QByteArray m_mark;
    bool m_thenLineEnd = false;
};

#endif
