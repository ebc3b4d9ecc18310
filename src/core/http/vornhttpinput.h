#ifndef VORNHTTPINPUT_H
#define VORNHTTPINPUT_H

#include <QByteArray>

class QIODevice;

// What a connection has read of its socket and not parsed yet, at most
// `bound` bytes: behind a request whose answer is pending, the rest stays
// in the system and a streaming client waits instead of filling memory.
// A plain socket is opened unbuffered and read straight into it: a buffered
// one asks the system how much is waiting before every read, one more call
// per request.
class VornHttpInput
{
public:
    enum class Pull {
        Read,   // all the device had, or as much as there was room for
        Ended,  // the peer is gone; an unbuffered socket then says so to no one
    };

    explicit VornHttpInput(int bound) : m_bound(bound) {}

    // Read straight into the input; a buffered device holds its bytes itself.
    static bool isUnbuffered(const QIODevice* device);

    Pull pull(QIODevice* device);
    // Reads and forgets everything the device holds: the connection is closing.
    Pull drain(QIODevice* device);

    // The parser takes what it reads from the front.
    QByteArray& bytes() { return m_bytes; }
    int size() const { return m_bytes.size(); }
    bool isEmpty() const { return m_bytes.isEmpty(); }
    // A read was left for want of room: an unbuffered socket tells of its
    // bytes once and waits until it is read again.
    bool isDeferred() const { return m_deferred; }
    void clear() { m_bytes.clear(); }

private:
    Pull pullUnbuffered(QIODevice* device);

    const int m_bound;
    QByteArray m_bytes;
    bool m_deferred = false;
};

#endif
