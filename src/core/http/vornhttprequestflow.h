#ifndef VORNHTTPREQUESTFLOW_H
#define VORNHTTPREQUESTFLOW_H

#include <QAbstractSocket>
#include <QByteArray>

class VornHttpRequestReader;
class VornHttpUserAgent;
struct VornHttpExchange;

// What the events of one connection come to: bytes read, a request's or
// the idle time over, an error of the socket. Each is logged here and
// returned as the step the connection takes, which answers and signals.
class VornHttpRequestFlow
{
public:
    enum class Action {
        None,       // nothing until more bytes come or time passes
        Done,       // the event is dealt with: bytes wait behind an answer, a socket was aborted
        Answer,     // a request for the post: its answer is scheduled
        Whole,      // `bytes` are the whole answer
        Workspace,  // `bytes` are the JSON body of the answer
        Refuse,     // `status` answers
        Drop,       // the connection ends with the drop
        Closed,     // the client went
    };

    struct Next
    {
        Action action = Action::None;
        int status = 0;
        QByteArray bytes;
    };

    VornHttpRequestFlow(VornHttpExchange& exchange, VornHttpRequestReader& reader, VornHttpUserAgent& agent);

    // Reads the input on. `fresh`: bytes came with this call.
    Next take(bool fresh);
    // A request still arriving when its time is up.
    Next requestExpired();
    // The client was silent for the idle time; `outputStalled`: it took
    // nothing of what waits for it in that time either.
    Next idleExpired(bool outputStalled);
    Next socketFailed(QAbstractSocket::SocketError error);

private:
    Next dispatch();
    Next refuse();
    Next refuseTlsOnPlainPort();
    Next devToolsProbe();
    Next cutStalledReader();

    VornHttpExchange& m_exchange;
    VornHttpRequestReader& m_reader;
    VornHttpUserAgent& m_agent;
};

#endif
