#ifndef VORNHTTPREQUESTREADER_H
#define VORNHTTPREQUESTREADER_H

#include <QtGlobal>

#include <functional>

#include "vornhttprequestparser.h"
#include "vornlazytimer.h"

struct VornHttpExchange;

// Reads the requests of one connection: the socket's bytes go through the
// parser, a body into its file, and come out as a request to answer or as
// a refusal. It times the arrival of each head and body.
class VornHttpRequestReader
{
public:
    // What the bytes read so far come to.
    enum class Step {
        NeedMore,      // nothing to do until more bytes come
        BehindAnswer,  // the bytes wait behind the request being answered
        HeadRead,      // a request without a body, to dispatch
        BodyRead,      // a request and its whole body, to answer
        Refused,       // to be answered as refusal() says
        TlsHandshake,  // a TLS client on a plain port
    };

    // `timedOut` runs when a head or body is not read within its time.
    VornHttpRequestReader(VornHttpExchange& exchange, std::function<void()> timedOut);

    // Heads read to the end so far, in the whole process; a request's own
    // number is the count once its head was read (0: none read yet).
    static quint64 headsRead();
    quint64 headNumber() const { return m_headNumber; }

    // Takes what the socket holds into the input; a closing connection
    // reads and drops it.
    void pull();
    // The client ended its side in the pull, or in a read since.
    bool inputEnded() const { return m_inputEnded; }
    // Reads the input on. `fresh`: bytes came with this call, not only left
    // from an earlier one.
    Step take(bool fresh);
    const VornHttpRequestParser::Refusal& refusal() const { return m_refusal; }

private:
    using Outcome = VornHttpRequestParser::Outcome;

    void pullMore();
    Step read();
    Outcome feedParser();
    Step startBody();
    Step finishBody();
    Step refuseBody(int code, const QString& text);

    VornHttpExchange& m_exchange;
    VornLazyTimer m_arrivalTimer;
    quint64 m_headNumber = 0;
    bool m_inputEnded = false;
    VornHttpRequestParser::Refusal m_refusal;
};

#endif
