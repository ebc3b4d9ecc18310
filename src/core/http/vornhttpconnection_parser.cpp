#include "vornhttpconnection.h"

#include <atomic>

#include <QCryptographicHash>
#include <QAbstractSocket>
#include "vornanswerdelay.h"
#include "vornhttpconnection_p.h"
#include "vornhttpdeadline.h"
#include "vornhttphandler.h"
#include "vorntrace.h"

namespace {
std::atomic<quint64> s_headsRead{0};
}  // namespace

quint64 VornHttpConnection::headsRead()
{
    return s_headsRead.load();
}

bool VornHttpConnection::slotReadyRead()
{
    // Only the connection's own socket is connected here; asking for the
    // sender would cost each request a lookup.
    QIODevice* device = m_socket.data();
    if (!device)
        return false;
    m_inputEnded = false;
    const int had = m_input.size();
    pullInput(device);
    const bool taken = !m_closing && takeInput(m_input.size() > had);
    // A request read with the end of its socket is dispatched first, as the
    // socket would have told its bytes before its end.
    if (m_inputEnded)
        socketEnded();
    return taken;
}

void VornHttpConnection::pullInput(QIODevice* device)
{
    const VornHttpInput::Pull pulled = m_closing ? m_input.drain(device) : m_input.pull(device);
    if (pulled == VornHttpInput::Pull::Ended)
        m_inputEnded = true;
}

// An unbuffered socket says nothing of its end: what a buffered one would
// have said, errorOccurred and then disconnected, is said here.
void VornHttpConnection::socketEnded()
{
    if (!socketAlive())
        return;
    errorConnection(m_socket->error());
    QMetaObject::invokeMethod(this, &VornHttpConnection::slotDisconnected, Qt::QueuedConnection);
}

// `fresh`: bytes came with this call, not only left from an earlier one.
bool VornHttpConnection::takeInput(bool fresh)
{
    if (m_input.isEmpty())
        return false;
    if (m_parser.state() == State::AnswerPending) {
        if (fresh) {
            m_parser.holdBehindAnswer();
            VORN_HTTP_LOG("slotReadyRead", QStringLiteral("повторный запрос не дождавшись ответа сервера"), 6);
        }
        return false;
    }
    m_idleTimer.start(idleTimeoutMs());
    if (m_parser.state() == State::BytesBehindAnswer)
        return true;
    if (m_parser.awaitsRequest()) {
        m_fileAnswer.forgetPiece();
        // The head's time counts from its first byte.
        if (!m_arrivalTimer.isActive())
            m_arrivalTimer.start(VornHttpDeadline::headTimeoutMs());
    }
    return readRequest();
}

// The parser takes what it reads from the front of the input; bytes behind
// a complete request wait there, and what the bound leaves in the socket
// makes a streaming client wait instead of filling memory.
VornHttpConnection::Outcome VornHttpConnection::feedParser()
{
    for (;;) {
        const Outcome outcome = m_parser.feed(m_input.bytes(), settings());
        // A body longer than the bound: the rest is read as the parser frees room.
        if (outcome != Outcome::NeedMore || !m_input.isDeferred() || m_inputEnded || !socketAlive())
            return outcome;
        const int had = m_input.size();
        pullInput(m_socket.data());
        if (m_input.size() == had)
            return outcome;
    }
}

bool VornHttpConnection::readRequest()
{
    for (;;) {
        switch (feedParser()) {
        case Outcome::NeedMore:
            return false;
        case Outcome::RequestStarted:
            m_headNumber = 0;
            resetAnswer();
            m_isFinished = false;
            break;
        case Outcome::HeadComplete:
            m_headNumber = ++s_headsRead;
            m_arrivalTimer.stop();
            return dispatchRequest();
        case Outcome::BodyStarts:
            m_headNumber = ++s_headsRead;
            m_arrivalTimer.start(VornHttpDeadline::bodyTimeoutMs(request().bodyLength));
            if (!startBody())
                return false;
            break;
        case Outcome::BodyBytes:
            m_bodyReader.write(m_parser.takeBodyBytes());
            break;
        case Outcome::BodyComplete:
            m_arrivalTimer.stop();
            return finishBody();
        case Outcome::Refused:
            m_arrivalTimer.stop();
            return refuseRequest();
        case Outcome::TlsHandshake:
            return refuseTlsOnPlainPort();
        }
    }
}

bool VornHttpConnection::dispatchRequest()
{
    if (m_parser.endsConnection())
        m_closeAfterAnswer = true;
    const uint type = request().methodType;
    if (type == METHOD_GET && isLocal() && answerDevToolsProbe())
        return true;
    switch (type) {
    case METHOD_OPTIONS:
        return answerPreflight();
    case METHOD_GET:
        return scheduleAnswer();
    default:
        return answerOtherMethod();
    }
}

// Bytes that were not read cannot be told from a next request: the
// connection ends after the answer.
bool VornHttpConnection::refuseRequest()
{
    const VornHttpRequestParser::Refusal& refusal = m_parser.refusal();
    if (!refusal.logText.isEmpty())
        VORN_HTTP_LOG("slotReadyRead", refusal.logText, -1);
    m_isFinished = false;
    m_closeAfterAnswer = true;
    return respError(refusal.code, QString());
}

// A request still arriving when its time is up is answered 408 and the
// connection ends: what it sent so far cannot be told from a next request.
void VornHttpConnection::requestTimedOut()
{
    const State state = m_parser.state();
    if (m_closing || state == State::AnswerPending || state == State::BytesBehindAnswer)
        return;
    VORN_HTTP_LOG("requestTimedOut", QStringLiteral("запрос не получен полностью за отведенное время, соединение закрыто"), 1);
    m_isFinished = false;
    m_closeAfterAnswer = true;
    respError(408, QString());
}

bool VornHttpConnection::refuseTlsOnPlainPort()
{
    VORN_HTTP_LOG("slotReadyRead", QStringLiteral("попытка обмена по %1, попробуйте перейти на %2")
                                       .arg(QStringLiteral("https://"), QStringLiteral("http://")), -1);
    m_socket->abort();
    return true;
}

// Without a delay too the answer waits for the queue's next turn: the
// requests read in one pass of the event loop are answered together and
// share one look at their script files.
bool VornHttpConnection::scheduleAnswer()
{
    const int delay = settings().delayAnsMs;
    // A request scheduled again replaces the one waiting, as a restarted
    // timer would.
    const quint64 ticket = ++m_answerTicket;
    VornAnswerDelay::forThisThread().schedule(this, delay, [this, ticket] {
        if (ticket == m_answerTicket)
            emitResponse();
    });
    return true;
}

bool VornHttpConnection::answerPreflight()
{
    const VornHttpRequest& r = request();
    QByteArray answer = VornHttpResponse::preflightAnswer(r.headerValue(QStringLiteral("Access-Control-Request-Headers")),
                                                          isChrome() != 0, r.origin, r.hasOrigin)
                            .toUtf8();
    if (m_closeAfterAnswer)
        answer = VornHttpResponse::closingHead(answer);
    return respFull(answer);
}

// The session id of the request's Cookie header; null without one.
QString VornHttpConnection::sessionOfCookie() const
{
    const QStringList pieces = headerValue(QStringLiteral("Cookie")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& raw : pieces) {
        const QString piece = raw.trimmed();
        const int eq = piece.indexOf(QLatin1Char('='));
        if (eq >= 0 && piece.left(eq).trimmed() == QLatin1String("name"))
            return piece.mid(eq + 1).trimmed();
    }
    return QString();
}

bool VornHttpConnection::answerDevToolsProbe()
{
    if (!pathByNum(0).startsWith(QLatin1Char('.')) || request().fileSuffix != QLatin1String("json")
        || pathByNum(1) != QLatin1String("appspecific"))
        return false;
    const QString session = sessionOfCookie();
    if (session.isNull() || !m_host)
        return false;

    const QString postName = m_host->httpGetCookie(session).toMap().value(QStringLiteral("path")).toString()
                                 .split(QLatin1Char('/'), Qt::SkipEmptyParts).value(0);
    QObject* post = m_host->httpPostByName(postName);
    auto* postHandler = dynamic_cast<VornHttpHandler*>(post);
    if (!postHandler) {
        VORN_TRACE << postName << pathByNum(0);
        return false;
    }
    const QString root = postHandler->httpDefDirs();
    QString uuid = QString::fromLatin1(QCryptographicHash::hash(root.toLocal8Bit(), QCryptographicHash::Md5).toHex());
    for (int pos : {20, 16, 12, 8})
        uuid.insert(pos, QLatin1Char('-'));
    const QString text = QStringLiteral("{\"workspace\":{\"root\":\"%1\",\"uuid\":\"%2\"}}").arg(root, uuid);
    m_response.setBody(text.toUtf8());
    VORN_TRACE << "DevTools detected" << request().pathUrl << text;
    respContentType(QStringLiteral("application/json"), true, QDateTime());
    return true;
}

bool VornHttpConnection::answerOtherMethod()
{
    VORN_HTTP_LOG("slotReadyRead", QStringLiteral("метод %1 не поддерживается").arg(request().method.left(16)), -1);
    return respError(405, QString());
}
