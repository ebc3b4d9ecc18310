#ifndef VORNHTTPANSWERCOMPLETION_H
#define VORNHTTPANSWERCOMPLETION_H

#include <QtGlobal>

class VornHttpAnswerWriter;
struct VornHttpExchange;

// Ends each answer of one connection: the answer leaves, its request is
// forgotten, and the connection goes on as its state says, which is
// returned for the connection to act on.
class VornHttpAnswerCompletion
{
public:
    // What comes after an answer.
    enum class After {
        Nothing,      // the socket is gone
        Closing,      // the connection closes once the answer is out
        ClientEnded,  // the client had ended its side: the connection ends now
        ReadOn,       // the next request waits in the input already, or may wait unread
        Waiting,      // on the idle list, for the next request
        Draining,     // until the socket has written what it holds
    };

    VornHttpAnswerCompletion(VornHttpExchange& exchange, VornHttpAnswerWriter& writer);

    // Writes the answer the response holds; false, with nothing written,
    // where none is due.
    bool write(bool dynamics);
    // The answer handed to the writer leaves and the request is forgotten.
    void finish();
    // Once the answer and its post are let go.
    After proceed();
    // The socket wrote bytes: a draining connection may read on.
    After outputWritten();
    // The socket holds bytes of the answers that it has not written yet.
    bool holdsOutput() const;
    // Those and the bytes the system has not sent yet; -1 where the socket
    // holds none.
    qint64 unsentOutput() const;

    // The empty answer of a dropped connection is set, unless a file is on
    // its way: then false, with nothing set.
    bool setDrop();
    // 503 is set for a request nobody will answer any more; false where no
    // answer is due or a file is on its way. With `close` the connection
    // ends after it.
    bool setUnavailable(bool close);

private:
    // What the socket, and over TLS its encrypted side, still hold.
    qint64 socketHolds() const;

    VornHttpExchange& m_exchange;
    VornHttpAnswerWriter& m_writer;
};

#endif
