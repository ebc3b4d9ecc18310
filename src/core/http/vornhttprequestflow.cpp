/*
 * Turns each event of a connection into the next step for its owner. Input goes through the
 * reader, and a finished request is sorted by method; expired timers and socket errors are judged
 * by the state of the exchange. Answers are not written here, but a socket that can no longer be
 * served is aborted on the spot and reported as Done.
 */
#include "vornhttprequestflow.h"

#include <sys/socket.h>

#include "vornhttpdeadline.h"
#include "vornhttpexchange.h"
#include "vornhttplog.h"
#include "vornhttprequestreader.h"
#include "vornhttpsocketerrors.h"
#include "vornhttpspecialanswers.h"

using Action = VornHttpRequestFlow::Action;
using Next = VornHttpRequestFlow::Next;
using State = VornHttpRequestParser::State;
using Step = VornHttpRequestReader::Step;

namespace {
// True once a request is read whole and its answer is outstanding. In BytesBehindAnswer further
// input is already held back, but the answer still owed is the same.
bool awaitsAnswer(const VornHttpExchange& exchange)
{
    const State state = exchange.parser.state();
    return state == State::AnswerPending || state == State::BytesBehindAnswer;
}
}  // namespace

// Keeps references only, so the exchange, the reader and the agent must outlive this object.
VornHttpRequestFlow::VornHttpRequestFlow(VornHttpExchange& exchange, VornHttpRequestReader& reader,
                                         VornHttpUserAgent& agent)
    : m_exchange(exchange), m_reader(reader), m_agent(agent)
{
}

Next VornHttpRequestFlow::take(bool fresh)
{
    switch (m_reader.take(fresh)) {
    case Step::NeedMore:
        return {};
    case Step::BehindAnswer:
        return {Action::Done};
    case Step::HeadRead:
        return dispatch();
    // No dispatch by method is needed: the parser enters its body state for POST alone.
    case Step::BodyRead:
        return {Action::Answer};
    case Step::Refused:
        return refuse();
    case Step::TlsHandshake:
        return refuseTlsOnPlainPort();
    }
    return {};
}

Next VornHttpRequestFlow::dispatch()
{
    // The parser matches method names ignoring case but sets this type, so "get" takes the GET
    // branch. PUT, DELETE and unknown names fall to the default.
    switch (m_exchange.request().methodType) {
    case VornHttpRequest::MethodOptions:
        return {Action::Whole, 0, VornHttpSpecialAnswers::preflight(m_exchange, m_agent)};
    case VornHttpRequest::MethodGet:
        return devToolsProbe();
    default:
        return {Action::Refuse, VornHttpSpecialAnswers::refuseMethod(m_exchange)};
    }
}

Next VornHttpRequestFlow::devToolsProbe()
{
    if (!VornHttpSpecialAnswers::mayBeDevToolsProbe(m_exchange.request()) || !m_exchange.isLocal())
        return {Action::Answer};
    QByteArray workspace = VornHttpSpecialAnswers::devToolsWorkspace(m_exchange);
    // Null, not merely empty, means there is no workspace to offer; the request is then answered
    // like any other GET.
    if (workspace.isNull())
        return {Action::Answer};
    return {Action::Workspace, 0, std::move(workspace)};
}

Next VornHttpRequestFlow::refuse()
{
    const VornHttpRequestParser::Refusal& refusal = m_reader.refusal();
    // Some refusals carry a code without a text, such as 431 for a head that is too large; they
    // are answered but leave no log entry.
    if (!refusal.logText.isEmpty())
        VORN_EXCHANGE_LOG("slotReadyRead", refusal.logText, LogFailure);
    return {Action::Refuse, refusal.code};
}

Next VornHttpRequestFlow::refuseTlsOnPlainPort()
{
    VORN_EXCHANGE_LOG("slotReadyRead", VornHttpSocketErrors::protocolMismatch(false), LogFailure);
    // The client expects TLS records and could not read a plain HTTP status, so none is sent.
    m_exchange.socket->abort();
    return {Action::Done};
}

// What a request sent so far cannot be told from a next request: it is
// answered 408 and the connection ends.
Next VornHttpRequestFlow::requestExpired()
{
    // A request already read whole is no longer late in arriving; the wait for its answer is
    // judged by idleExpired.
    if (m_exchange.state.isClosing() || awaitsAnswer(m_exchange))
        return {};
    VORN_EXCHANGE_LOG("requestTimedOut", QStringLiteral("запрос не получен полностью за отведенное время, соединение закрыто"),
                      LogWarning);
    m_exchange.state.requestFailed();
    return {Action::Refuse, 408};
}

// A request that a script parked or left and never answered would go out
// with the empty 200 of a dropped connection, telling its client all went
// well: it gets 504 instead, and the connection ends.
Next VornHttpRequestFlow::idleExpired(bool outputStalled)
{
    VornHttpExchange& x = m_exchange;
    // Checked first, since a 504 would only queue behind the output the client is not taking.
    if (x.socketAlive() && outputStalled)
        return cutStalledReader();
    // Nothing is owed, or nothing more can be said: the socket is gone, the exchange is closing or
    // finished, or no request is open. While a file is being sent, a 504 would land in the middle
    // of that answer.
    if (!x.socketAlive() || x.state.isClosing() || x.state.isFinished() || !awaitsAnswer(x)
        || x.fileAnswer.isSending())
        return {Action::Drop};
    VORN_EXCHANGE_LOG("idleTimeOver",
                      QStringLiteral("нет ответа на запрос %1 за %2 с, соединение закрыто")
                          .arg(x.request().pathUrl)
                          .arg(VornHttpDeadline::idleTimeoutMs() / 1000),
                      LogFailure);
    x.state.closeAsked();
    return {Action::Refuse, 504};
}

// A graceful close would wait until the client takes what is written,
// which one that stopped reading never does; reset, the system does not
// keep trying to send it either.
Next VornHttpRequestFlow::cutStalledReader()
{
    VORN_EXCHANGE_LOG("idleTimeOver",
                      QStringLiteral("клиент не принимает ответ %1 с, соединение прервано")
                          .arg(VornHttpDeadline::idleTimeoutMs() / 1000),
                      LogWarning);
    const int descriptor = m_exchange.openDescriptor();
    // Linger switched on with a time of 0 makes closing discard unsent data and reset the
    // connection. It must be set before abort(), which closes the descriptor; without a descriptor
    // the abort still runs.
    const linger reset = {1, 0};
    if (descriptor >= 0)
        ::setsockopt(descriptor, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    m_exchange.socket->abort();
    return {Action::Done};
}

Next VornHttpRequestFlow::socketFailed(QAbstractSocket::SocketError error)
{
    // Must come first: the socket is dereferenced below.
    if (!m_exchange.socketAlive())
        return {};
    QAbstractSocket* socket = m_exchange.socket;
    // The table entry decides both what happens and at which level it is logged. Only Aborted
    // closes the socket here; Logged returns None, so the error alone leads to no further step.
    const VornHttpSocketErrors::Entry& entry = VornHttpSocketErrors::of(error);
    switch (entry.action) {
    case VornHttpSocketErrors::Action::Closed:
        return {Action::Closed};
    case VornHttpSocketErrors::Action::Ignored:
        return {};
    case VornHttpSocketErrors::Action::Aborted:
        VORN_EXCHANGE_LOG("errorConnection", VornHttpSocketErrors::protocolMismatch(true), entry.level);
        socket->abort();
        return {Action::Done};
    case VornHttpSocketErrors::Action::Logged:
        VORN_EXCHANGE_LOG("errorConnection",
                          VornHttpSocketErrors::logLine(entry, *socket, m_exchange.peerAddress(), m_exchange.peerPort()),
                          entry.level);
        return {};
    }
    return {};
}
