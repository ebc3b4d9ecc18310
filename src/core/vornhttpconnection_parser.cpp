/*
 * Takes the bytes of a client socket through one HTTP request after another and starts the answer
 * to each. Control enters at slotReadyRead, and m_state remembers between calls how far the
 * request has come: 0 waits for a request line, 1 gathers header lines, 2 reads a body, 3 waits
 * for a scheduled answer. Once the blank line is in, finishHead derives credentials, cookies and
 * host from the headers, and dispatchRequest picks the answer by method. Limits on line length,
 * head size and header count are applied while reading, and a request that breaks one is refused
 * and ends the connection.
 */
#include "vornhttpconnection.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSslSocket>
#include <QTimer>
#include <QUrlQuery>

#include "vornhttpconnection_p.h"
#include "vornhttphandler.h"
#include "vorntrace.h"

using VornHttp::utf8UpToNul;

namespace {

// Methods missing here stay METHOD_UNKNOW and end in the 405 answer of answerOtherMethod.
const struct
{
    const char* name;
    VornHttpConnection::HttpMethods type;
} s_methods[] = {
    {"GET", VornHttpConnection::METHOD_GET},
    {"POST", VornHttpConnection::METHOD_POST},
    {"DELETE", VornHttpConnection::METHOD_DELETE},
    {"PUT", VornHttpConnection::METHOD_PUT},
    {"OPTIONS", VornHttpConnection::METHOD_OPTIONS},
};

const char s_preflightTemplate[] =
    "HTTP/1.1 200 OK\r\n"
    "Access-Control-Allow-Methods: OPTIONS, GET, POST\r\n"
    "Access-Control-Allow-Headers: Accept, Accept-Encoding, Accept-Language, Content-Language, Content-Type, "
    "Cookie, Host, Origin, Pragma, Referer, Set-Cookie, User-Agent%1\r\n"
    "Access-Control-Max-Age: %2\r\n"
    "%3Connection: Keep-Alive\r\n"
    "Content-Length: 0\r\n"
    "Content-Type: text/plain\r\n"
    "Vary: Accept-Encoding, Origin\r\n"
    "\r\n";

// The first byte of a TLS handshake record.
const char s_tlsHandshakeByte = 0x16;

const QRegularExpression& whitespace()
{
    static const QRegularExpression re(QStringLiteral("\\s"));
    return re;
}

// Percent decoding comes after QUrlQuery has split the pairs, so an encoded delimiter stays inside
// its value: "a=1%262" gives a the value "1&2". A plus sign is not turned into a space.
void appendArgs(QList<QPair<QString, QString>>& args, const QUrlQuery& query)
{
    const auto items = query.queryItems();
    for (const auto& item : items)
        args.append(qMakePair(QUrl::fromPercentEncoding(item.first.trimmed().toUtf8()),
                              QUrl::fromPercentEncoding(item.second.trimmed().toUtf8())));
}

}  // namespace

bool VornHttpConnection::slotReadyRead()
{
    // The queued call from continueAfterAnswer has no sender, so the member socket takes over
    // there.
    QIODevice* device = qobject_cast<QTcpSocket*>(sender());
    if (!device)
        device = m_socket.data();
    if (!device)
        return false;

    // startClosing has shut this connection down for input; late bytes are read only to keep the
    // socket's buffer empty.
    if (m_closing) {
        device->readAll();
        return false;
    }
    // An answer is still pending. The new bytes stay unread in the socket, where
    // continueAfterAnswer finds them once the answer is out.
    if (m_state == 3) {
        m_state = 4;
        VORN_HTTP_LOG("slotReadyRead", QStringLiteral("повторный запрос не дождавшись ответа сервера"), 5);
        return false;
    }
    m_idleTimer->start(idleTimeoutMs());
    if (m_state == 4)
        return true;

    // Between requests, the rest of a body that nobody read has to go first, or its bytes would be
    // taken for a request line.
    if (m_state == 0) {
        if (!dropPendingBody(device))
            return false;
        m_inFlight = 0;
        // Peeking leaves the byte in place, so a plain request is still whole for readRequestLine.
        char first = 0;
        if (device->peek(&first, 1) == 1 && first == s_tlsHandshakeByte)
            return refuseTlsOnPlainPort();
        // An incomplete line is normal and waits for more data, but one already past the limit
        // could only grow, so it is refused at once.
        if (!device->canReadLine()) {
            if (device->bytesAvailable() > s_maxRequestLine)
                return refuseRequest(400);
            return false;
        }
        // The reset must come before readRequestLine, which appends to m_header and m_queryArgs.
        // With m_isFinished still set, respFinished would drop the answer.
        resetRequest();
        m_isFinished = false;
        if (!readRequestLine(device))
            return refuseRequest(400);
        m_state = 1;
    }
    // Reached in the same call when the request line has just been read, as headers often arrive
    // in the same packet. After a refusal readHead returns false, so no second answer is started.
    if (m_state == 1)
        return readHead(device) && dispatchRequest(device);
    if (m_state == 2)
        return readBody(device);
    return true;
}

bool VornHttpConnection::readRequestLine(QIODevice* device)
{
    const QByteArray raw = VornHttp::readLineAtMost(device, s_maxRequestLine);
    // canReadLine has already found a line feed, so a line without one was cut by the length
    // limit.
    if (!raw.endsWith('\n'))
        return false;
    // The request line counts towards s_maxHead; readHead goes on adding to this sum.
    m_headBytes = raw.size();
    const QString line = utf8UpToNul(raw);
    m_header += line;
    m_headerFirstStr = line.trimmed();
    const QStringList parts = m_headerFirstStr.split(whitespace());

    m_methodType = METHOD_UNKNOW;
    m_method = parts.value(0).trimmed();
    for (const auto& known : s_methods) {
        if (m_method.compare(QLatin1String(known.name), Qt::CaseInsensitive) == 0) {
            m_methodType = known.type;
            break;
        }
    }
    // A line holding only a method is accepted here and leaves the target unparsed.
    if (parts.size() < 2)
        return true;
    if (parts.size() >= 3)
        m_httpVer = parts.at(2).trimmed();
    parseTarget(parts.at(1).trimmed());
    return true;
}

void VornHttpConnection::parseTarget(const QString& target)
{
    m_url.setUrl(target, QUrl::TolerantMode);
    const QString text = m_url.toString();
    if (text.contains(QLatin1Char('?'))) {
        // Only the first question mark separates path and query: "/a?x=1?y=2" gives x the value
        // "1?y=2".
        QStringList pieces = text.split(QLatin1Char('?'));
        pieces.removeFirst();
        appendArgs(m_queryArgs, QUrlQuery(pieces.join(QLatin1Char('?'))));
    }
    // Repeated slashes would give empty path elements, and an empty element
    // makes the rest of a joined path absolute.
    static const QRegularExpression slashes(QStringLiteral("/{2,}"));
    // The path is stored fully decoded, so pathIsSafe sees encoded dots, backslashes and control
    // characters in their real form.
    m_path = m_url.path(QUrl::FullyDecoded).replace(slashes, QStringLiteral("/"));
    splitPath();
}

// Splits m_path by text alone, without touching the disk. "/a/b.json" gives the file "b.json", the
// suffix "json", m_pathInfo "/a/" and the elements "a" and "b.json"; "/a/" gives an empty file
// name and the single element "a".
void VornHttpConnection::splitPath()
{
    const QFileInfo info(m_path.isEmpty() ? QStringLiteral("/") : m_path);
    m_file = info.fileName();
    m_fileSuff = info.suffix();
    m_pathInfo = info.path();
    if (m_pathInfo.size() > 1)
        m_pathInfo += QLatin1Char('/');
    m_pathElements = m_pathInfo.split(QLatin1Char('/'));
    m_pathElements.removeFirst();
    // A path without a slash splits into one piece, which the line above has already removed.
    if (!m_pathElements.isEmpty())
        m_pathElements.removeLast();
    if (!m_file.isEmpty())
        m_pathElements.append(m_file);
    m_pathUrl = m_pathInfo + m_file;
}

bool VornHttpConnection::readHead(QIODevice* device)
{
    while (device->canReadLine()) {
        // Asks for one byte more than is left, so that an oversized line pushes the sum over the
        // limit. With a limit of 100 and 90 used, up to 11 bytes are read, and 101 is refused.
        const QByteArray raw = VornHttp::readLineAtMost(device, s_maxHead - m_headBytes + 1);
        m_headBytes += raw.size();
        if (m_headBytes > s_maxHead || ++m_headLines > s_maxHeaderLines || !raw.endsWith('\n')) {
            refuseRequest(431);
            return false;
        }
        const QString line = utf8UpToNul(raw);
        m_header += line;
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty()) {
            // The blank line ends the head. Whatever follows it stays in the socket as body or
            // next request.
            finishHead();
            return true;
        }
        parseHeaderLine(trimmed);
    }
    // A slow client may send its head in many pieces: wait for the blank line.
    if (device->bytesAvailable() > s_maxHead - m_headBytes)
        refuseRequest(431);
    return false;
}

void VornHttpConnection::parseHeaderLine(const QString& line)
{
    // Only the first colon splits, so "Host: box:8080" keeps the value "box:8080". Names are
    // brought to one letter case because lookups use fixed spellings; a line without a colon is
    // ignored.
    const int colon = line.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return;
    m_headers.insert(toTitleCase(line.left(colon).trimmed()), line.mid(colon + 1).trimmed());
}

void VornHttpConnection::finishHead()
{
    const QString authorization = headerValue(QStringLiteral("Authorization"));
    if (!authorization.isEmpty()) {
        const QStringList parts = authorization.split(whitespace());
        // Only the Basic scheme is taken, and its credentials are kept as sent, still encoded.
        if (parts.size() == 2 && parts.first() == QLatin1String("Basic"))
            m_auth = parts.at(1);
    }
    const QString cookieHeader = headerValue(QStringLiteral("Cookie"));
    if (!cookieHeader.isEmpty())
        parseCookies(cookieHeader);
    // A target such as "/a" carries no host. The name then comes from the Host header with its
    // port cut off, while port and scheme follow the settings; an absolute target keeps its own.
    if (m_url.host().isEmpty()) {
        const VornHttpSettings config = settings();
        m_url.setHost(headerValue(QStringLiteral("Host")).section(QLatin1Char(':'), 0, 0), QUrl::DecodedMode);
        m_url.setPort(config.httpPort);
        m_url.setScheme(config.https ? QStringLiteral("https") : QStringLiteral("http"));
    }
    m_origin = headerValue(QStringLiteral("Origin"));
    m_hasOrigin = !m_origin.isEmpty();
}

void VornHttpConnection::parseCookies(const QString& value)
{
    m_cookies.clear();
    const QStringList pieces = value.split(QLatin1Char(';'));
    for (const QString& piece : pieces) {
        const QStringList parts = piece.split(QLatin1Char('='));
        if (parts.size() < 2)
            continue;
        const QString name = parts.at(0).trimmed();
        const QString text = parts.at(1).trimmed();
        m_cookies.insert(name, text);
        // This is the cookie that cookieLine hands out. If it occurs twice, the last one counts.
        if (name.compare(QLatin1String("name"), Qt::CaseInsensitive) == 0)
            m_cookie = text;
    }
}

bool VornHttpConnection::dispatchRequest(QIODevice* device)
{
    // The path check comes before the choice of method, so no handler is reached with a refused
    // path.
    if (!pathIsSafe()) {
        VORN_HTTP_LOG("slotReadyRead", QStringLiteral("недопустимый путь запроса %1").arg(m_headerFirstStr.left(64)), -1);
        return refuseRequest(400);
    }
    // Has to run before an answer is sent, because finishing the answer already looks at
    // m_closeAfterAnswer.
    noteUnreadBody();
    if (m_methodType == METHOD_GET && isLocal() && answerDevToolsProbe())
        return true;
    switch (m_methodType) {
    case METHOD_POST:
        return checkPostHead(device);
    case METHOD_OPTIONS:
        return answerPreflight();
    case METHOD_GET:
        return scheduleAnswer();
    default:
        return answerOtherMethod();
    }
}

// Dot segments and backslashes would let a file lookup leave the web
// folders; they are refused before anything resolves the path.
bool VornHttpConnection::pathIsSafe() const
{
    if (m_path.contains(QLatin1Char('\\')))
        return false;
    for (const QChar c : m_path) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    // Whole segments are compared: "/a/../b" is refused, while "/a..b" passes.
    const QStringList segments = m_path.split(QLatin1Char('/'));
    return !segments.contains(QStringLiteral("..")) && !segments.contains(QStringLiteral("."));
}

// A body that no one reads must not be parsed as the next request: a known
// length is skipped, anything else ends the connection after the answer.
void VornHttpConnection::noteUnreadBody()
{
    if (headerExist(QStringLiteral("Transfer-Encoding")))
        m_closeAfterAnswer = true;
    // A POST body is left to checkPostHead and readBody.
    if (m_methodType == METHOD_POST || !headerExist(QStringLiteral("Content-Length")))
        return;
    bool ok = false;
    const qint64 length = headerValue(QStringLiteral("Content-Length")).toLongLong(&ok);
    if (!ok || length < 0 || length > settings().maxSizeBodyPOST)
        m_closeAfterAnswer = true;
    else
        m_unreadBody = length;
}

// Returns true once nothing is left to skip. With 500 bytes pending and 200 in the socket, 300
// stay pending and the caller waits for the next readyRead.
bool VornHttpConnection::dropPendingBody(QIODevice* device)
{
    while (m_unreadBody > 0 && device->bytesAvailable() > 0) {
        const qint64 skipped = device->skip(m_unreadBody);
        // Without this exit a device that skips nothing would keep the loop spinning.
        if (skipped <= 0)
            break;
        m_unreadBody -= skipped;
    }
    return m_unreadBody == 0;
}

// After a broken request the start of the next one in the stream is unknown, so the connection
// ends with this answer.
bool VornHttpConnection::refuseRequest(int code)
{
    m_isFinished = false;
    m_closeAfterAnswer = true;
    return respError(code, QString());
}

bool VornHttpConnection::refuseTlsOnPlainPort()
{
    VORN_HTTP_LOG("slotReadyRead", QStringLiteral("попытка обмена по %1, попробуйте перейти на %2")
                                       .arg(QStringLiteral("https://"), QStringLiteral("http://")), -1);
    // A client in a TLS handshake could not read a plain text answer, so none is written.
    m_socket->abort();
    return true;
}

bool VornHttpConnection::scheduleAnswer()
{
    // State 3 marks the request as taken until emitResponse runs. The timer is bound to this
    // object and does not fire after its destruction.
    m_state = 3;
    QTimer::singleShot(settings().delayAnsMs, this, &VornHttpConnection::emitResponse);
    return true;
}

bool VornHttpConnection::answerPreflight()
{
    QString requested;
    const QString asked = headerValue(QStringLiteral("Access-Control-Request-Headers"));
    if (!asked.isNull()) {
        const QStringList pieces = asked.trimmed().split(QLatin1Char(','));
        // Each name brings its own leading comma, because the list is placed directly behind
        // "User-Agent" in the template.
        for (const QString& piece : pieces)
            requested += QStringLiteral(", ") + toTitleCase(piece.trimmed());
    }
    const QString age = isChrome() != 0 ? QStringLiteral("600") : QStringLiteral("21600");
    const QString origin = m_hasOrigin ? QStringLiteral("Access-Control-Allow-Origin: %1\r\n").arg(headerSafe(m_origin))
                                       : QString();
    return respFull(VornHttp::fillTemplate(QString::fromLatin1(s_preflightTemplate),
                                           {headerSafe(requested), age, origin}));
}

// Answers a local request for a path like "/.well-known/appspecific/x.json" with the folder of the
// post that the session last used. A false result has sent nothing, and dispatchRequest goes on
// with the normal GET answer.
bool VornHttpConnection::answerDevToolsProbe()
{
    if (!pathByNum(0).startsWith(QLatin1Char('.')) || m_fileSuff != QLatin1String("json")
        || pathByNum(1) != QLatin1String("appspecific"))
        return false;

    QString session;
    const QStringList pieces = headerValue(QStringLiteral("Cookie")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& raw : pieces) {
        const QString piece = raw.trimmed();
        const int eq = piece.indexOf(QLatin1Char('='));
        if (eq >= 0 && piece.left(eq).trimmed() == QLatin1String("name")) {
            session = piece.mid(eq + 1).trimmed();
            break;
        }
    }
    if (session.isNull() || !m_host)
        return false;

    // The first segment of the path stored with the session names the post: "/shop/list" gives
    // "shop".
    const QString postName = m_host->httpGetCookie(session).toMap().value(QStringLiteral("path")).toString()
                                 .split(QLatin1Char('/'), Qt::SkipEmptyParts).value(0);
    QObject* post = m_host->httpPostByName(postName);
    // The cast also turns a null post into a null handler, so one test covers an unknown name and
    // a foreign type.
    auto* postHandler = dynamic_cast<VornHttpHandler*>(post);
    if (!postHandler) {
        VORN_TRACE << postName << pathByNum(0);
        return false;
    }
    const QString root = postHandler->httpDefDirs();
    // Hashing the folder gives the same id for the same folder on each request.
    QString uuid = QString::fromLatin1(QCryptographicHash::hash(root.toLocal8Bit(), QCryptographicHash::Md5).toHex());
    // Dashes go in from right to left so that earlier positions do not shift; the 32 hex digits
    // become groups of 8, 4, 4, 4 and 12.
    for (int pos : {20, 16, 12, 8})
        uuid.insert(pos, QLatin1Char('-'));
    const QString text = QStringLiteral("{\"workspace\":{\"root\":\"%1\",\"uuid\":\"%2\"}}").arg(root, uuid);
    m_body = text.toUtf8();
    VORN_TRACE << "DevTools detected" << m_pathUrl << text;
    respContentType(QStringLiteral("application/json"), true, QDateTime::currentDateTime());
    return true;
}

bool VornHttpConnection::answerOtherMethod()
{
    if (!m_method.isEmpty() && m_method.toLocal8Bit().at(0) == s_tlsHandshakeByte)
        return refuseTlsOnPlainPort();
    VORN_HTTP_LOG("slotReadyRead", QStringLiteral("метод %1 не поддерживается").arg(m_method.left(16)), -1);
    // The connection may stay open here, since noteUnreadBody has already dealt with a body.
    return respError(405, QString());
}
