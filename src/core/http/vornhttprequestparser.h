#ifndef VORNHTTPREQUESTPARSER_H
#define VORNHTTPREQUESTPARSER_H

#include <QByteArray>
#include <QString>

#include <string_view>

#include "vornhttphost.h"
#include "vornhttprequest.h"
#include "vornhttprequestrules.h"

// Reads the requests of one connection from its bytes, one after the other:
// request line, head and the bytes of a POST body. It takes bytes from the
// front of a buffer, fills a request record and says what happened, so the
// connection decides what to send and how to read its socket.
class VornHttpRequestParser
{
public:
    enum class State {
        AwaitingRequest,    // between requests: an unread body is skipped, then a whole request line awaited
        RequestLine,        // a whole request line is there and the request has begun
        Head,               // header lines up to the blank line
        Body,               // the announced bytes of a POST body
        AnswerPending,      // the request is complete and its answer not out yet
        BytesBehindAnswer,  // as AnswerPending, and the client has sent more since
    };

    enum class Outcome {
        NeedMore,        // all that could be read is read; nothing to do until more bytes come
        RequestStarted,  // a request line is there: a new request begins
        HeadComplete,    // a request without a body to read is complete
        BodyStarts,      // a POST head is accepted; its body follows
        BodyBytes,       // takeBodyBytes() holds the next bytes of the body
        BodyComplete,    // every announced byte of the body has been handed out
        Refused,         // refusal() says how to answer; the connection ends after it
        TlsHandshake,    // a TLS client talks to a plain port
    };

    struct Refusal
    {
        int code = 0;
        QString logText;  // empty where the answer says all
    };

    // Limits that keep one client from exhausting memory with its head. The
    // request line counts towards the head's bytes; the blank line that ends
    // the head counts as one of its lines.
    static constexpr int s_maxRequestLine = 16384;
    static constexpr int s_maxHead = 65536;
    static constexpr int s_maxHeaderLines = 200;

    // Takes what it reads from the front of `bytes`; what it leaves there is
    // not read yet. The settings give the body limit and complete a URL that
    // names no host.
    Outcome feed(QByteArray& bytes, const VornHttpSettings& settings);

    // Forgets the request: what the next one starts from.
    void reset();
    State state() const { return m_state; }
    bool awaitsRequest() const { return m_state == State::AwaitingRequest; }
    // More bytes came while the answer is pending; they wait where they are.
    void holdBehindAnswer();

    VornHttpRequest& request() { return m_request; }
    const VornHttpRequest& request() const { return m_request; }
    const Refusal& refusal() const { return m_refusal; }
    QByteArray takeBodyBytes();
    // The connection ends after the answer: the client asks so, or the
    // bytes behind this request cannot be told from its body.
    bool endsConnection() const { return m_endsConnection; }

private:
    // Each reads from `bytes` at `used` and moves `used` past what it takes.
    Outcome awaitRequest(const QByteArray& bytes, int& used);
    Outcome readRequestLine(const QByteArray& bytes, int& used, const VornHttpSettings& settings);
    Outcome readHead(const QByteArray& bytes, int& used, const VornHttpSettings& settings);
    Outcome readBody(const QByteArray& bytes, int& used);
    Outcome refuse(int code, const QString& logText = QString());
    void parseRequestLine(const QString& line);
    void parseTarget(const QString& target);
    void finishHead(const VornHttpSettings& settings);
    void parseCookies(const QString& value);
    Outcome checkHead(const VornHttpSettings& settings);
    bool pathIsSafe() const;
    void noteUnreadBody(const VornHttpSettings& settings);
    Outcome checkPostHead(const VornHttpSettings& settings);
    Outcome checkMultipartType(const QStringList& params);

    State m_state = State::AwaitingRequest;
    VornHttpRequest m_request;
    VornHttpRequestRules m_rules;
    Refusal m_refusal;
    int m_headBytes = 0;
    int m_headLines = 0;
    qint64 m_bodyMissing = 0;
    QByteArray m_bodyBytes;
    bool m_endsConnection = false;
    // Nothing read since the last reset.
    bool m_clean = true;
    // Outlives its request: a body that no one reads is skipped before the
    // next request line.
    qint64 m_unreadBody = 0;
};

#endif
