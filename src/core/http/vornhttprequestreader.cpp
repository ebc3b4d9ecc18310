#include "vornhttprequestreader.h"

#include <atomic>

#include "vornhttpdeadline.h"
#include "vornhttpexchange.h"
#include "vornhttplog.h"

namespace {
std::atomic<quint64> s_headsRead{0};
}  // namespace

using State = VornHttpRequestParser::State;

VornHttpRequestReader::VornHttpRequestReader(VornHttpExchange& exchange, std::function<void()> timedOut)
    : m_exchange(exchange), m_arrivalTimer(std::move(timedOut))
{
}

quint64 VornHttpRequestReader::headsRead()
{
    return s_headsRead.load();
}

void VornHttpRequestReader::pull()
{
    m_inputEnded = false;
    pullMore();
}

void VornHttpRequestReader::pullMore()
{
    VornHttpInput& input = m_exchange.input;
    QIODevice* device = m_exchange.socket;
    const VornHttpInput::Pull pulled = m_exchange.state.isClosing() ? input.drain(device) : input.pull(device);
    if (pulled == VornHttpInput::Pull::Ended)
        m_inputEnded = true;
}

VornHttpRequestReader::Step VornHttpRequestReader::take(bool fresh)
{
    VornHttpRequestParser& parser = m_exchange.parser;
    if (m_exchange.input.isEmpty())
        return Step::NeedMore;
    if (parser.state() == State::AnswerPending) {
        if (fresh) {
            parser.holdBehindAnswer();
            VORN_EXCHANGE_LOG("slotReadyRead", QStringLiteral("повторный запрос не дождавшись ответа сервера"), LogDump);
        }
        return Step::NeedMore;
    }
    m_exchange.idle.leave();
    m_exchange.idleTimer.start(VornHttpDeadline::idleTimeoutMs());
    if (parser.state() == State::BytesBehindAnswer)
        return Step::BehindAnswer;
    if (parser.awaitsRequest()) {
        m_exchange.fileAnswer.forgetPiece();
        // The head's time counts from its first byte.
        if (!m_arrivalTimer.isActive())
            m_arrivalTimer.start(VornHttpDeadline::headTimeoutMs());
    }
    return read();
}

// The parser takes what it reads from the front of the input; bytes behind
// a complete request wait there, and what the bound leaves in the socket
// makes a streaming client wait instead of filling memory.
VornHttpRequestReader::Outcome VornHttpRequestReader::feedParser()
{
    for (;;) {
        const Outcome outcome = m_exchange.parser.feed(m_exchange.input.bytes(), m_exchange.settings());
        // A body longer than the bound: the rest is read as the parser frees room.
        if (outcome != Outcome::NeedMore || !m_exchange.input.isDeferred() || m_inputEnded || !m_exchange.socketAlive())
            return outcome;
        const int had = m_exchange.input.size();
        pullMore();
        if (m_exchange.input.size() == had)
            return outcome;
    }
}

VornHttpRequestReader::Step VornHttpRequestReader::read()
{
    for (;;) {
        switch (feedParser()) {
        case Outcome::NeedMore:
            return Step::NeedMore;
        case Outcome::RequestStarted:
            m_headNumber = 0;
            m_exchange.resetAnswer();
            m_exchange.state.requestStarted();
            break;
        case Outcome::HeadComplete:
            m_headNumber = ++s_headsRead;
            m_arrivalTimer.stop();
            if (m_exchange.parser.endsConnection())
                m_exchange.state.closeAsked();
            return Step::HeadRead;
        case Outcome::BodyStarts: {
            m_headNumber = ++s_headsRead;
            m_arrivalTimer.start(VornHttpDeadline::bodyTimeoutMs(m_exchange.request().bodyLength));
            const Step started = startBody();
            if (started != Step::NeedMore)
                return started;
            break;
        }
        case Outcome::BodyBytes:
            m_exchange.bodyReader.write(m_exchange.parser.takeBodyBytes());
            break;
        case Outcome::BodyComplete:
            m_arrivalTimer.stop();
            return finishBody();
        case Outcome::Refused:
            // Bytes that were not read cannot be told from a next request:
            // the connection ends after the answer.
            m_arrivalTimer.stop();
            m_refusal = m_exchange.parser.refusal();
            m_exchange.state.requestFailed();
            return Step::Refused;
        case Outcome::TlsHandshake:
            return Step::TlsHandshake;
        }
    }
}

// NeedMore: the body's file is open for its bytes.
VornHttpRequestReader::Step VornHttpRequestReader::startBody()
{
    if (m_exchange.parser.endsConnection())
        m_exchange.state.closeAsked();
    if (m_exchange.bodyReader.open())
        return Step::NeedMore;
    // The body stays unread, so its bytes cannot be told from a next request.
    m_exchange.state.closeAsked();
    return refuseBody(500, QStringLiteral("не смог открыть временный файл %1").arg(QStringLiteral("mode=rw")));
}

VornHttpRequestReader::Step VornHttpRequestReader::finishBody()
{
    VornHttpBodyReader& body = m_exchange.bodyReader;
    if (!body.reopenForReading())
        return refuseBody(500, QStringLiteral("не смог открыть временный файл %1").arg(QStringLiteral("mode=ro")));
    VornHttpRequest& request = m_exchange.request();
    const QString& type = request.bodyType;
    if (type.compare(QLatin1String("application/x-www-form-urlencoded"), Qt::CaseInsensitive) == 0) {
        request.postArgs = body.urlEncodedArgs();
    } else if (type.compare(QLatin1String("text/plain"), Qt::CaseInsensitive) != 0) {
        QString failure;
        if (!body.scanMultipart(request.boundary, &failure)) {
            m_refusal = {417, failure};
            return Step::Refused;
        }
    }
    return Step::BodyRead;
}

VornHttpRequestReader::Step VornHttpRequestReader::refuseBody(int code, const QString& text)
{
    m_exchange.bodyReader.remove();
    m_refusal = {code, text};
    return Step::Refused;
}
