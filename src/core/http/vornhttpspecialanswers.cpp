/*
 * Builds answers that need no handler to run: each method reads the exchange and returns bytes or
 * a status for the caller to send. The workspace answer takes the longest path, from the path's
 * shape through the session in the Cookie header to the handler the host keeps for it, and a null
 * result at any step means there is no such answer.
 */
#include "vornhttpspecialanswers.h"

#include <QCryptographicHash>

#include "vornhttpexchange.h"
#include "vornhttphandler.h"
#include "vornhttplog.h"
#include "vornhttpuseragent.h"
#include "vorntrace.h"

QByteArray VornHttpSpecialAnswers::preflight(const VornHttpExchange& exchange, VornHttpUserAgent& agent)
{
    const VornHttpRequest& r = exchange.request();
    // Opera and Edge count as no Chrome here, since the agent sets their Chrome version to 0.
    QByteArray answer = VornHttpResponse::preflightAnswer(r.headerValue(QStringLiteral("Access-Control-Request-Headers")),
                                                          agent.chrome(r) != 0, r.origin, r.hasOrigin)
                            .toUtf8();
    if (exchange.state.endsAfterAnswer())
        answer = VornHttpResponse::closingHead(answer);
    return answer;
}

// The session id of the request's Cookie header; null without one.
QString VornHttpSpecialAnswers::sessionOfCookie(const VornHttpExchange& exchange)
{
    // "a=1; name=x" splits into "a=1" and " name=x", so each piece is trimmed before its key is
    // compared. The first match wins, and cutting at the first '=' keeps later ones in the value.
    const QStringList pieces =
        exchange.request().headerValue(QStringLiteral("Cookie")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& raw : pieces) {
        const QString piece = raw.trimmed();
        const int eq = piece.indexOf(QLatin1Char('='));
        if (eq >= 0 && piece.left(eq).trimmed() == QLatin1String("name"))
            return piece.mid(eq + 1).trimmed();
    }
    return QString();
}

QByteArray VornHttpSpecialAnswers::devToolsWorkspace(VornHttpExchange& exchange)
{
    const VornHttpRequest& r = exchange.request();
    const QString first = r.pathElements.value(0);
    // value() gives an empty string for a missing element, so a short path fails the test instead
    // of reading past the list.
    if (!first.startsWith(QLatin1Char('.')) || r.fileSuffix != QLatin1String("json")
        || r.pathElements.value(1) != QLatin1String("appspecific"))
        return QByteArray();
    VornHttpHost* host = exchange.host;
    const QString session = sessionOfCookie(exchange);
    if (session.isNull() || !host)
        return QByteArray();
    const VornHttpHandler* postHandler = host->httpPostOfSession(session);
    if (!postHandler) {
        VORN_TRACE << first;
        return QByteArray();
    }
    const QString root = postHandler->httpDefDirs();
    QString uuid = QString::fromLatin1(QCryptographicHash::hash(root.toLocal8Bit(), QCryptographicHash::Md5).toHex());
    // The 32 hex digits are cut from the back, because an insert at 8 would shift the later
    // positions; the groups come out as 8-4-4-4-12. The same root gives the same uuid on each
    // call.
    for (int pos : {20, 16, 12, 8})
        uuid.insert(pos, QLatin1Char('-'));
    const QString text = QStringLiteral("{\"workspace\":{\"root\":\"%1\",\"uuid\":\"%2\"}}").arg(root, uuid);
    VORN_TRACE << "DevTools detected" << r.pathUrl << text;
    return text.toUtf8();
}

int VornHttpSpecialAnswers::refuseMethod(const VornHttpExchange& exchange)
{
    // The client chooses the method's text, so at most 16 characters of it reach the log.
    VORN_HTTP_LOG_FROM(exchange.owner, "slotReadyRead",
                       QStringLiteral("метод %1 не поддерживается").arg(exchange.request().method.left(16)), LogFailure);
    return 405;
}
