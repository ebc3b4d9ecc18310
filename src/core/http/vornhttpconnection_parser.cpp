#include "vornhttpconnection.h"

#include <atomic>

#include <QCryptographicHash>
#include <QTcpSocket>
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

    if (m_closing) {
        device->readAll();
        return false;
    }
    if (m_parser.state() == State::AnswerPending) {
        m_parser.holdBehindAnswer();
        VORN_HTTP_LOG("slotReadyRead", QStringLiteral("повторный запрос не дождавшись ответа сервера"), 6);
        return false;
    }
    m_idleTimer.start(idleTimeoutMs());
    if (m_parser.state() == State::BytesBehindAnswer)
        return true;
    if (m_parser.awaitsRequest()) {
        m_fileAnswer.forgetPiece();
        // The head's time counts from its first byte.
        if (!m_arrivalTimer.isActive() && device->bytesAvailable() > 0)
            m_arrivalTimer.start(VornHttpDeadline::headTimeoutMs());
    }
    return readRequest(device);
}

// The parser sees what the socket holds and takes only what it has read:
// bytes behind a complete request stay in the socket, whose bounded buffer
// then makes a streaming client wait instead of filling memory.
VornHttpConnection::Outcome VornHttpConnection::feedParser(QIODevice* device)
{
    QByteArray bytes = device->peek(device->bytesAvailable());
    const int offered = bytes.size();
    const Outcome outcome = m_parser.feed(bytes, settings());
    if (bytes.size() < offered)
        device->skip(offered - bytes.size());
    return outcome;
}

bool VornHttpConnection::readRequest(QIODevice* device)
{
    for (;;) {
        switch (feedParser(device)) {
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
