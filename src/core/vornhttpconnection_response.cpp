/*
 * Composes the answers of a connection, writes them and decides what becomes of the connection
 * afterwards. Most entry points put a head into m_answerHeader and end in respFinished, which
 * adjusts the Connection line, logs, writes head and body and calls finishAnswer; setHeader runs
 * these steps itself, and respFull writes bytes that are already complete. Where a length is
 * computed, it comes from m_body, so the body must be set before the head is composed.
 * finishAnswer then clears the request, lets go of the post and either starts an orderly close or
 * queues the reading of a request that is already waiting.
 */
#include "vornhttpconnection.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QScriptEngine>
#include <QSslSocket>
#include <QSysInfo>
#include <QTimer>

#include <sys/socket.h>

#include "funcwrapper.h"
#include "vornblobcopy.h"
#include "vornhttpconnection_p.h"
#include "vornhttphandler.h"
#include "vorntrace.h"

using VornHttp::fillTemplate;
using VornHttp::utf8UpToNul;

namespace {

// The macro only marks the texts for the translation tools; httpStatusText translates them at
// lookup. Both must name the same context, or the translation is not found.
const struct
{
    int code;
    const char* text;
} s_statusTexts[] = {
    {100, QT_TRANSLATE_NOOP("VornHttpConnection", "100 Continue («продолжить»)")},
    {101, QT_TRANSLATE_NOOP("VornHttpConnection", "101 Switching Protocols («переключение протоколов»)")},
    {102, QT_TRANSLATE_NOOP("VornHttpConnection", "102 Processing («идёт обработка»)")},
    {200, QT_TRANSLATE_NOOP("VornHttpConnection", "200 OK («хорошо»)")},
    {201, QT_TRANSLATE_NOOP("VornHttpConnection", "201 Created («создано»)")},
    {202, QT_TRANSLATE_NOOP("VornHttpConnection", "202 Accepted («принято»)")},
    {203, QT_TRANSLATE_NOOP("VornHttpConnection", "203 Non-Authoritative Information («информация не авторитетна»)")},
    {204, QT_TRANSLATE_NOOP("VornHttpConnection", "204 No Content («нет содержимого»)")},
    {205, QT_TRANSLATE_NOOP("VornHttpConnection", "205 Reset Content («сбросить содержимое»)")},
    {206, QT_TRANSLATE_NOOP("VornHttpConnection", "206 Partial Content («частичное содержимое»)")},
    {207, QT_TRANSLATE_NOOP("VornHttpConnection", "207 Multi-Status («многостатусный»)")},
    {226, QT_TRANSLATE_NOOP("VornHttpConnection", "226 IM Used («использован IM»)")},
    {300, QT_TRANSLATE_NOOP("VornHttpConnection", "300 Multiple Choices («множество выборов»)")},
    {301, QT_TRANSLATE_NOOP("VornHttpConnection", "301 Moved Permanently («перемещено навсегда»)")},
    {302, QT_TRANSLATE_NOOP("VornHttpConnection", "302 Moved Temporarily («перемещено временно»)")},
    {303, QT_TRANSLATE_NOOP("VornHttpConnection", "303 See Other (смотреть другое)")},
    {304, QT_TRANSLATE_NOOP("VornHttpConnection", "304 Not Modified (не изменялось)")},
    {305, QT_TRANSLATE_NOOP("VornHttpConnection", "305 Use Proxy («использовать прокси»)")},
    {306, QT_TRANSLATE_NOOP("VornHttpConnection", "306 — зарезервировано (код использовался только в ранних спецификациях)")},
    {307, QT_TRANSLATE_NOOP("VornHttpConnection", "307 Temporary Redirect («временное перенаправление»)")},
    {400, QT_TRANSLATE_NOOP("VornHttpConnection", "400 Bad Request («плохой, неверный запрос»)")},
    {401, QT_TRANSLATE_NOOP("VornHttpConnection", "401 Unauthorized («неавторизован»)")},
    {402, QT_TRANSLATE_NOOP("VornHttpConnection", "402 Payment Required («необходима оплата»)")},
    {403, QT_TRANSLATE_NOOP("VornHttpConnection", "403 Forbidden («запрещено»)")},
    {404, QT_TRANSLATE_NOOP("VornHttpConnection", "404 Not Found («не найдено»)")},
    {405, QT_TRANSLATE_NOOP("VornHttpConnection", "405 Method Not Allowed («метод не поддерживается»)")},
    {406, QT_TRANSLATE_NOOP("VornHttpConnection", "406 Not Acceptable («не приемлемо»)")},
    {407, QT_TRANSLATE_NOOP("VornHttpConnection", "407 Proxy Authentication Required («необходима аутентификация прокси»)")},
    {408, QT_TRANSLATE_NOOP("VornHttpConnection", "408 Request Timeout («истекло время ожидания»)")},
    {409, QT_TRANSLATE_NOOP("VornHttpConnection", "409 Conflict («конфликт»)")},
    {410, QT_TRANSLATE_NOOP("VornHttpConnection", "410 Gone («удалён»)")},
    {411, QT_TRANSLATE_NOOP("VornHttpConnection", "411 Length Required («необходима длина»)")},
    {412, QT_TRANSLATE_NOOP("VornHttpConnection", "412 Precondition Failed («условие ложно»)")},
    {413, QT_TRANSLATE_NOOP("VornHttpConnection", "413 Request Entity Too Large («размер запроса слишком велик»)")},
    {414, QT_TRANSLATE_NOOP("VornHttpConnection", "414 Request-URI Too Large («запрашиваемый URI слишком длинный»)")},
    {415, QT_TRANSLATE_NOOP("VornHttpConnection", "415 Unsupported Media Type («неподдерживаемый тип данных»)")},
    {416, QT_TRANSLATE_NOOP("VornHttpConnection", "416 Requested Range Not Satisfiable («запрашиваемый диапазон не достижим»)")},
    {417, QT_TRANSLATE_NOOP("VornHttpConnection", "417 Expectation Failed («ожидаемое неприемлемо»)")},
    {422, QT_TRANSLATE_NOOP("VornHttpConnection", "422 Unprocessable Entity («необрабатываемый экземпляр»)")},
    {423, QT_TRANSLATE_NOOP("VornHttpConnection", "423 Locked («заблокировано»)")},
    {424, QT_TRANSLATE_NOOP("VornHttpConnection", "424 Failed Dependency («невыполненная зависимость»)")},
    {425, QT_TRANSLATE_NOOP("VornHttpConnection", "425 Unordered Collection («неупорядоченный набор»)")},
    {426, QT_TRANSLATE_NOOP("VornHttpConnection", "426 Upgrade Required («необходимо обновление»)")},
    {431, QT_TRANSLATE_NOOP("VornHttpConnection", "431 Request Header Fields Too Large («поля заголовка слишком велики»)")},
    {449, QT_TRANSLATE_NOOP("VornHttpConnection", "449 Retry With («повторить с»)")},
    {456, QT_TRANSLATE_NOOP("VornHttpConnection", "456 Unrecoverable Error («некорректируемая ошибка»)")},
    {499, QT_TRANSLATE_NOOP("VornHttpConnection", "499 Используется Nginx, когда клиент закрывает соединение до получения ответа")},
    {500, QT_TRANSLATE_NOOP("VornHttpConnection", "500 Internal Server Error («внутренняя ошибка сервера»)")},
    {501, QT_TRANSLATE_NOOP("VornHttpConnection", "501 Not Implemented («не реализовано»)")},
    {502, QT_TRANSLATE_NOOP("VornHttpConnection", "502 Bad Gateway («плохой, ошибочный шлюз»)")},
    {503, QT_TRANSLATE_NOOP("VornHttpConnection", "503 Service Unavailable («сервис недоступен»)")},
    {504, QT_TRANSLATE_NOOP("VornHttpConnection", "504 Gateway Timeout («шлюз не отвечает»)")},
    {505, QT_TRANSLATE_NOOP("VornHttpConnection", "505 HTTP Version Not Supported («версия HTTP не поддерживается»)")},
    {506, QT_TRANSLATE_NOOP("VornHttpConnection", "506 Variant Also Negotiates («вариант тоже проводит согласование»)")},
    {507, QT_TRANSLATE_NOOP("VornHttpConnection", "507 Insufficient Storage («переполнение хранилища»)")},
    {508, QT_TRANSLATE_NOOP("VornHttpConnection", "508 Loop Detected («обнаружена петля»)")},
    {509, QT_TRANSLATE_NOOP("VornHttpConnection", "509 Bandwidth Limit Exceeded («исчерпана пропускная ширина канала»)")},
    {510, QT_TRANSLATE_NOOP("VornHttpConnection", "510 Not Extended («не расширено»)")},
};

// An expiry date in the past makes the answer stale on arrival.
const char s_noCacheBlock[] =
    "Expires: Thu, 01 Jan 1970 00:00:01 GMT\r\nCache-Control: no-cache, must-revalidate\r\nPragma: no-cache\r\n";
// Must match the line in the answer templates byte for byte, because applyClosing finds it by
// plain search. A template with other spelling or spacing would go on promising Keep-Alive on a
// connection that is about to end.
const char s_keepAliveLine[] = "Connection: Keep-Alive\r\n";
const char s_closeLine[] = "Connection: close\r\n";
// How long a closing connection waits for the client to stop sending.
const int s_lingerMs = 2000;
// Milliseconds that dropAlive leaves its answer before the connection is cut.
const int s_dropDelayMs = 3;

}  // namespace

// Searches the table in order and falls back to a general text for a code that is not listed. The
// number goes in after translation, so a translated text must keep its "%1".
QString VornHttpConnection::httpStatusText(int code)
{
    for (const auto& entry : s_statusTexts) {
        if (entry.code == code)
            return QCoreApplication::translate("VornHttpConnection", entry.text);
    }
    return QCoreApplication::translate("VornHttpConnection", "%1 Неизвестный код ошибки").arg(code);
}

QString VornHttpConnection::versionBanner()
{
    return QStringLiteral("Vorn v.2.9.1.1112 - Powered by qt5158_Linux.x64_gcc1220");
}

// Built on the first call and kept, as these facts do not change while the process runs.
QString VornHttpConnection::systemInfoBlock()
{
    static const QString block = QStringLiteral("Sys-Abi: %1\r\nSys-OS: %2 %3\r\nSys-Kernel: %4\r\n")
                                     .arg(QSysInfo::buildAbi(), QSysInfo::prettyProductName(),
                                          QSysInfo::currentCpuArchitecture(), QSysInfo::kernelVersion());
    return block;
}

// The version is shown to local peers only. For others the string is empty, and since the line
// carries its own CR LF, nothing of it remains in the template.
QString VornHttpConnection::serverLine()
{
    return isLocal() ? QStringLiteral("Server: %1\r\n").arg(versionBanner()) : QString();
}

QString VornHttpConnection::systemInfoForPeer()
{
    return isLocal() ? systemInfoBlock() : QString();
}

// CR and LF in a value that goes into a header line would start a new line.
QString VornHttpConnection::headerSafe(const QString& value)
{
    // "a\r\nX: b" becomes "aX: b": still odd, but a single line.
    QString safe = value;
    safe.remove(QLatin1Char('\r'));
    safe.remove(QLatin1Char('\n'));
    return safe;
}

// Hands out the pending cookie once: the value is cleared here, so a second call for the same
// answer returns nothing. Each head should therefore call it a single time.
QString VornHttpConnection::cookieLine()
{
    if (m_cookieForSend.isEmpty())
        return QString();
    // The cookie lives twice the configured idle time; 3600 seconds give an expiry two hours
    // ahead. The long long factor keeps the product from overflowing an int.
    const QDateTime expires = QDateTime::currentDateTime().addSecs(2LL * settings().liveTimeNotUseCookieSec);
    const QString line = fillTemplate(
        QStringLiteral("Set-Cookie: name=%1; path=/; domain=%2; Expires=%3; HttpOnly; SameSite=strict\r\n"),
        {headerSafe(m_cookieForSend), headerSafe(host()), httpDate(expires)});
    m_cookieForSend.clear();
    return line;
}

// Headers are stored without line ends, so the last one needs its own CR LF behind the joined
// text.
QString VornHttpConnection::extraHeaderText() const
{
    if (m_extHeaders.isEmpty())
        return QString();
    return m_extHeaders.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

// Seconds since m_requestTimer was started, with at most six significant digits: 1234 ms gives
// "1.234".
QString VornHttpConnection::generatedTime() const
{
    return QString::number(double(m_requestTimer.elapsed()) / 1000.0, 'g', 6);
}

// Dynamic answers forbid caching, and lastModif is ignored for them. Static ones may be kept for
// seven days from now.
QString VornHttpConnection::cacheBlock(bool dynamics, const QDateTime& lastModif) const
{
    if (dynamics)
        return QString::fromLatin1(s_noCacheBlock);
    return QStringLiteral("Last-Modified: %1 GMT\r\nExpires: %2 GMT\r\n")
        .arg(httpDate(lastModif), httpDate(QDateTime::currentDateTime().addDays(7)));
}

// Strings become UTF-8 directly; other values go through VornBlobCopy. If that copies nothing, the
// result is empty, which setHeader treats as a failure.
QByteArray VornHttpConnection::scriptBytes(const QVariant& var)
{
    if (var.type() == QVariant::String)
        return var.toString().toUtf8();
    QByteArray bytes;
    VornBlobCopy(&bytes).copyFrom(var, true, false);
    return bytes;
}

// Authorization and Cookie carry secrets; the logged head shows their names only.
QString VornHttpConnection::maskedRequestHead() const
{
    // Multiline mode lets the pattern match at the start of each line, and the value ends at the
    // line break. "Cookie: name=abc" is logged as "Cookie: ***", whatever the letter case of the
    // name; m_header itself stays unchanged.
    static const QRegularExpression secrets(QStringLiteral("^((?:authorization|cookie)[ \\t]*:)[^\\r\\n]*"),
                                            QRegularExpression::CaseInsensitiveOption
                                                | QRegularExpression::MultilineOption);
    QString head = m_header.trimmed();
    head.replace(secrets, QStringLiteral("\\1 ***"));
    return head;
}

// Logs nothing below threshold 5, one short line at 5, and both heads above it. It needs the
// request texts, so it must run before finishAnswer resets them.
void VornHttpConnection::logExchange(const QString& first)
{
    const int threshold = logThreshold();
    if (threshold == 5) {
        // Query values stay out of the short line: "GET /a?x=1 HTTP/1.1" is logged as "GET
        // /a?x=...".
        const int eq = m_headerFirstStr.indexOf(QLatin1Char('='));
        const QString request = eq < 0 ? m_headerFirstStr : m_headerFirstStr.left(eq + 1) + QStringLiteral("...");
        VORN_HTTP_LOG("respFinished", tr("%1 ответ хосту %2 по запросу %3").arg(first, peerAddress(), request), 4);
    } else if (threshold > 5) {
        VORN_HTTP_LOG("respFinished", fillTemplate(QStringLiteral("%1 %2 %3\r\n=== %4:\r\n%5\r\n=== %6:\r\n%7"),
                                                   {first, tr("ответ хосту"), peerAddress(), tr("запрос"),
                                                    maskedRequestHead(), tr("ответ"),
                                                    QString::fromUtf8(m_answerHeader).trimmed()}),
                      5);
    }
}

// Every answer template says Keep-Alive; an answer after which the
// connection ends says so instead.
void VornHttpConnection::applyClosing()
{
    // Works on the finished bytes, so it belongs after the head is composed and before it is
    // logged and written.
    if (m_closeAfterAnswer)
        m_answerHeader.replace(s_keepAliveLine, s_closeLine);
}

// The socket only queues the bytes here; they leave through the event loop or the short wait in
// finishAnswer.
void VornHttpConnection::writeAnswer()
{
    if (!m_answerHeader.isEmpty())
        m_socket->write(m_answerHeader);
    if (!m_body.isEmpty())
        m_socket->write(m_body);
}

// Common end of the answers whose head lies in m_answerHeader. The flag only chooses the word in
// the log line, as the cache headers are already in the head.
bool VornHttpConnection::respFinished(bool dynamics)
{
    // An answer that is already finished must not be followed by a second one, which the client
    // would take for the reply to its next request.
    if (!socketAlive() || m_isFinished)
        return true;
    applyClosing();
    logExchange(dynamics ? tr("динамический") : tr("статический"));
    writeAnswer();
    return finishAnswer();
}

// Ends the current request whether or not its bytes have all left the socket. The order matters:
// the request is reset and the post released before continueAfterAnswer may start the next one.
bool VornHttpConnection::finishAnswer()
{
    // Gives the socket at most one millisecond to pass bytes on; the result is not needed, as the
    // rest stays queued.
    if (socketConnected())
        m_socket->waitForBytesWritten(1);
    resetRequest();
    if (!m_post.isNull()) {
        // The post has to forget this connection before the connection lets go of the post, or it
        // would go on pointing at a finished exchange.
        if (VornHttpHandler* answering = handler())
            answering->httpSetCurrentConnection(nullptr);
        setPost(nullptr);
    }
    continueAfterAnswer();
    return true;
}

// A pipelining client has its next request in the socket already; no new
// readyRead would come for it.
void VornHttpConnection::continueAfterAnswer()
{
    if (!socketAlive())
        return;
    // Closing takes precedence over waiting bytes, which are dropped and not parsed.
    if (m_closeAfterAnswer) {
        startClosing();
        return;
    }
    // Queued, so that the next request starts after the current call has returned and not nested
    // inside the answer just finished.
    if (m_socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, "slotReadyRead", Qt::QueuedConnection);
}

// Closing with unread bytes in the socket would reset the connection and
// could destroy the answer on its way: the write side is shut once the
// answer is out, and what the client still sends is read and dropped.
void VornHttpConnection::startClosing()
{
    if (m_closing)
        return;
    // Set before anything else, because from here on slotReadyRead discards its input.
    m_closing = true;
    m_socket->readAll();
    // With answer bytes still queued the write side must stay open, since shutting it now would
    // cut them off.
    if (m_socket->bytesToWrite() == 0)
        halfClose();
}

void VornHttpConnection::halfClose()
{
    // The shutdown and its timer must happen only once per connection.
    if (m_halfClosed)
        return;
    m_halfClosed = true;
    // A raw shutdown would cut a TLS stream without its closing message, so Qt ends that one
    // itself. The same path serves a socket that has no descriptor.
    if (m_socket->isEncrypted() || m_socket->socketDescriptor() < 0) {
        m_socket->disconnectFromHost();
        return;
    }
    ::shutdown(int(m_socket->socketDescriptor()), SHUT_WR);
    // A client that keeps its side open would hold the connection for good, so it is dropped after
    // the linger time. The timer is bound to this object and cannot call into a destroyed one.
    QTimer::singleShot(s_lingerMs, this, [this] {
        if (socketAlive())
            m_socket->abort();
    });
}

// Sends the complete answer from the header block of a handler, not only the head. setBody has to
// come first, because Content-Length is taken from m_body here. Returns false, with nothing sent,
// if the socket is gone, the answer is already finished or the block is empty.
bool VornHttpConnection::setHeader(const QVariant& header)
{
    if (!socketAlive() || m_isFinished)
        return false;
    const QByteArray bytes = scriptBytes(header);
    if (bytes.isEmpty())
        return false;

    // A handler sets the status CGI style: "Status: 404 Not Found" gives the status line "HTTP/1.1
    // 404 Not Found". Without such a line the answer is 200.
    QString status = QStringLiteral("200 OK");
    const int at = bytes.indexOf("Status:");
    if (at >= 0) {
        const int from = at + 7;
        // If no line end follows, the length of -1 takes everything up to the end of the block.
        const int end = bytes.indexOf("\r\n", from);
        status = QString::fromUtf8(bytes.mid(from, end < 0 ? -1 : end - from)).trimmed();
    }

    const QString handlerText = utf8UpToNul(bytes);
    QStringList lines;
    const QStringList parts = handlerText.split(QStringLiteral("\r\n"));
    for (const QString& line : parts) {
        if (line.isEmpty())
            continue;
        // Fifteen characters are enough to recognise the names compared below. The length and the
        // server line are produced here, so the handler's own are left out to avoid sending them
        // twice.
        const QString key = line.left(15).toLower();
        if (key.startsWith(QLatin1String("content-length")) || key.startsWith(QLatin1String("server")))
            continue;
        if (key.startsWith(QLatin1String("set-cookie")) && !m_cookieForSend.isEmpty())
            m_cookieForSend += QStringLiteral("; ") + line.mid(11);
        lines.append(headerSafe(line));
    }
    // An empty block stays empty: a lone CR LF would end the header early.
    QByteArray block = lines.join(QStringLiteral("\r\n")).trimmed().toLocal8Bit();
    if (!block.isEmpty() && !block.endsWith("\r\n"))
        block += "\r\n";

    // The optional parts either end with their own CR LF or are empty, so a missing one leaves no
    // blank line that would end the head early. The last CR LF of the template is the blank line
    // before the body.
    m_answerHeader = fillTemplate(QStringLiteral("HTTP/1.1 %1\r\n%2Content-Length: %3\r\n%4Generated-Time: %5 sec\r\n"
                                                 "Connection: Keep-Alive\r\n%6%7%8\r\n"),
                                  {headerSafe(status), serverLine(), QString::number(m_body.size()),
                                   QString::fromLocal8Bit(block), generatedTime(), systemInfoForPeer(),
                                   extraHeaderText(), cookieLine()})
                         .toUtf8();
    VORN_HTTP_LOG("setHeader", QStringLiteral("получен заголовок от обработчика: %1 байт%2%3")
                                   .arg(QString::number(bytes.size()), QStringLiteral("\r\n"), handlerText), 5);
    if (!m_body.isEmpty())
        VORN_HTTP_LOG("setHeader", QStringLiteral("получен результат от обработчика: %1 байт").arg(m_body.size()), 5);
    if (logThreshold() == 4 || logThreshold() == 5)
        VORN_HTTP_LOG("setHeader", QStringLiteral("сформирован ответ header:%1 байт body:%2 байт")
                                       .arg(m_answerHeader.size()).arg(m_body.size()), 3);
    else if (logThreshold() > 5)
        VORN_HTTP_LOG("setHeader", QStringLiteral("сформирован заголовок: %1 байт%2%3")
                                       .arg(QString::number(m_answerHeader.size()), QStringLiteral("\r\n"),
                                            QString::fromUtf8(m_answerHeader)), 5);
    // The same order as in respFinished: adjust, log, write, finish. Logging after the adjustment
    // shows the head as the client gets it.
    applyClosing();
    logExchange(QString());
    writeAnswer();
    finishAnswer();
    return true;
}

// Only stores the bytes; nothing is sent until a head is composed for them.
void VornHttpConnection::setBody(const QVariant& var)
{
    m_body = scriptBytes(var);
}

QString VornHttpConnection::getBodyStr() const
{
    return utf8UpToNul(m_body);
}

// Returns the hint "writeOnly: call http.getBodyStr()" and not the body.
QString VornHttpConnection::bodyStrNotice() const
{
    return QStringLiteral("writeOnly: call http.%1()").arg(QStringLiteral("getBodyStr"));
}

QVariant VornHttpConnection::bodyArrNotice() const
{
    return QVariant(QStringLiteral("writeOnly: call http.%1()").arg(QStringLiteral("getBodyArr")));
}

// Collects one extra header line for the coming answer. setHeader, respContentType and respError
// send these lines; respHeader, respRedirect and respAuthenticate do not.
void VornHttpConnection::addExtHeader(const QString& param)
{
    // Text without a colon is no header line and is ignored without notice.
    if (!param.contains(QLatin1Char(':')))
        return;
    // Only the first line counts: "X-A: 1\nX-B: 2" adds "X-A: 1".
    const int lf = param.indexOf(QLatin1Char('\n'));
    m_extHeaders.append(headerSafe((lf < 0 ? param : param.left(lf)).trimmed()));
}

// The caller supplies status line, headers, blank line and body in one piece. m_answerHeader and
// m_body play no part, so any length given must already be right.
bool VornHttpConnection::respFull(const QVariant& var)
{
    if (!socketAlive())
        return false;
    m_socket->write(scriptBytes(var));
    return finishAnswer();
}

// Completes a head written by the caller, who must end it with the blank line, that is with two CR
// LF pairs.
void VornHttpConnection::respHeader(const QString& header, bool dynamics, const QDateTime& lastModif)
{
    if (!socketAlive())
        return;
    if (!header.endsWith(QStringLiteral("\r\n"))) {
        respError(500);
        return;
    }
    // The last CR LF is cut off to reopen the head, the generated lines are added, and the blank
    // line is put back: "...Length: 5\r\n\r\n" goes on directly after the first pair.
    m_answerHeader = (header.left(header.size() - 2) + cacheBlock(dynamics, lastModif) + serverLine() + cookieLine()
                      + QStringLiteral("\r\n"))
                         .toLocal8Bit();
    respFinished(dynamics);
}

// Sends m_body as a 200 answer of the given type. The type goes in without a charset, since the
// template adds UTF-8 itself.
void VornHttpConnection::respContentType(const QString& contentType, bool dynamics, const QDateTime& lastModif)
{
    if (!socketAlive())
        return;
    // A file name is offered only if one was set; m_saveToDisk adds the "form-data; " part before
    // it.
    const QString disposition =
        m_contentName.isEmpty()
            ? QString()
            : fillTemplate(QStringLiteral("Content-Disposition: %1filename=\"%2\"\r\n"),
                           {m_saveToDisk ? QStringLiteral("form-data; ") : QString(), headerSafe(m_contentName)});
    m_answerHeader = fillTemplate(QStringLiteral("HTTP/1.1 200 OK\r\n%1Content-Length: %2\r\nContent-Type: %3; charset=UTF-8\r\n"
                                                 "%4%5%6Connection: Keep-Alive\r\nGenerated-Time: %7 sec\r\n%8%9\r\n"),
                                  {serverLine(), QString::number(m_body.size()), headerSafe(contentType),
                                   cacheBlock(dynamics, lastModif), disposition, cookieLine(), generatedTime(),
                                   systemInfoForPeer(), extraHeaderText()})
                         .toUtf8();
    respFinished(dynamics);
}

// The body is replaced even when the socket is gone; only the sending depends on it.
void VornHttpConnection::respPlainText(const QString& text)
{
    m_body = text.toUtf8();
    if (socketAlive())
        respContentType(QStringLiteral("text/plain"), true, QDateTime::currentDateTime());
}

// replacer and space are not read here, yet scripts must still pass them in this call, because
// httpStringifyArgs works from the call's own arguments.
void VornHttpConnection::respJSON(const QScriptValue& value, const QScriptValue& replacer, uint space)
{
    Q_UNUSED(replacer)
    Q_UNUSED(space)
    if (!socketAlive())
        return;
    const QString type = isIE() != 0 ? QStringLiteral("text/javascript") : QStringLiteral("application/json");
    // A string that is not empty counts as finished JSON and goes out as it is, without added
    // quotes. Other valid values, an empty string among them, are stringified by the post; an
    // invalid value leaves m_body as it was.
    if (value.isValid() && value.isString() && !value.toString().isEmpty()) {
        m_body = value.toString().toUtf8();
    } else if (value.isValid()) {
        // The post stringifies the arguments of this very call, replacer and
        // space included, as the script passed them.
        if (VornHttpHandler* answering = handler())
            m_body = answering->httpStringifyArgs().toUtf8();
    }
    respContentType(type, true, QDateTime::currentDateTime());
}

// Sends a plain text error: the status line carries just the number and "Error", while the body
// holds the longer text and addDesc on the next line. Returns false only when the socket is gone.
bool VornHttpConnection::respError(int numError, const QString& addDesc)
{
    if (!socketAlive())
        return false;
    const QString statusText = httpStatusText(numError);
    m_body = (statusText + QStringLiteral("\r\n") + addDesc).toUtf8();
    m_answerHeader = fillTemplate(QStringLiteral("HTTP/1.1 %1 Error\r\n%2Cache-Control: no-store\r\nContent-Length: %3\r\n"
                                                 "Content-Type: text/plain; charset=UTF-8\r\nConnection: Keep-Alive\r\n"
                                                 "Generated-Time: %4 sec\r\n%5%6%7\r\n"),
                                  {QString::number(numError), serverLine(), QString::number(m_body.size()),
                                   generatedTime(), systemInfoForPeer(), extraHeaderText(), cookieLine()})
                         .toUtf8();
    // The post looks up the script's position: only when the line is written.
    if (logPasses(4)) {
        if (VornHttpHandler* answering = handler())
            answering->httpLogJs(statusText, 4);
    }
    respFinished(false);
    return true;
}

// Asks the client for Basic credentials. A browser then repeats the request with an Authorization
// header, which finishHead stores in m_auth.
void VornHttpConnection::respAuthenticate()
{
    if (!socketAlive())
        return;
    m_answerHeader = fillTemplate(QStringLiteral("HTTP/1.1 401 \r\n%1Cache-Control: no-store\r\nContent-Length: 0\r\n"
                                                 "WWW-Authenticate: Basic realm=\"%2\"\r\nGenerated-Time: %3 sec\r\n"
                                                 "Connection: Keep-Alive\r\n%4\r\n"),
                                  {serverLine(), QStringLiteral("Vorn v.2 Authenticating"), generatedTime(), cookieLine()})
                         .toUtf8();
    respFinished(false);
}

// Sends a 303, which makes the client fetch the new address with GET even after a POST. The result
// is true even if the socket is gone and nothing was sent.
bool VornHttpConnection::respRedirect(const QString& url)
{
    if (!socketAlive())
        return true;
    // For local peers the trace shows which script line asked for the redirect. Without a post or
    // an engine the position stays empty.
    if (isLocal()) {
        VornHttpHandler* answering = handler();
        QScriptEngine* engine = answering ? answering->httpEngine() : nullptr;
        QString site;
        if (engine) {
            int line = -1;
            const QStringList info = FuncWrapper::infoDebugJs(engine->currentContext(), engine, line);
            site = QStringLiteral("%1:%2").arg(info.value(0)).arg(line);
        }
        VORN_TRACE << site << "Referer:" << headerValue(QStringLiteral("Referer")) << "  url:" << url;
    }
    // Line breaks are taken out of the address so that it cannot add header lines.
    m_answerHeader = fillTemplate(QStringLiteral("HTTP/1.1 303 Redirect\r\n%1Location: %2\r\nContent-Length: 0\r\n"
                                                 "%3Generated-Time: %4 sec\r\n\r\n"),
                                  {serverLine(), headerSafe(url), cookieLine(), generatedTime()})
                         .toUtf8();
    respFinished(false);
    return true;
}

// Ends the connection from the server's side, with a short empty answer first unless a file is on
// its way.
void VornHttpConnection::dropAlive()
{
    if (!socketAlive())
        return;
    VORN_HTTP_LOG("dropAlive", QStringLiteral("принудительно разорвать соединение с %1:%2").arg(peerAddress()).arg(peerPort()), 3);
    // Behind a file answer already under way a second answer would land in
    // the file's bytes; the client sees the cut by the missing length.
    if (!isSendingFile()) {
        m_answerHeader = QStringLiteral("HTTP/1.1 200\r\n%1Content-Length: 0\r\nConnection: close\r\n\r\n")
                             .arg(serverLine())
                             .toLocal8Bit();
        // The announced length is 0, so no body may follow. The request texts are cleared as well,
        // which keeps the previous request out of the log entry for this answer.
        m_body.clear();
        m_headerFirstStr.clear();
        m_header.clear();
        respFinished(false);
    }
    // Asked again because sending the answer may already have ended the connection. The short
    // delay lets the queued bytes leave before the cut.
    if (socketConnected())
        QTimer::singleShot(s_dropDelayMs, this, &VornHttpConnection::disconnectHost);
}

// Takes the way through dropAlive, so the client gets an answer before the connection is cut; on a
// dead socket it does nothing.
void VornHttpConnection::disconnectFromHost()
{
    if (socketAlive())
        dropAlive();
}
