#include "vornhttprequestparser.h"

#include <QRegularExpression>
#include <QUrlQuery>

#include <array>

#include "vornhttptarget.h"
#include "vorntext.h"

using VornText::utf8UpToZero;

namespace {

struct KnownMethod
{
    QLatin1String name;
    VornHttpRequest::Method type;
    // Shared by every request that sends the name in these capitals: no
    // copy of its own.
    QString text;
};

const std::array<KnownMethod, 5>& knownMethods()
{
    static const std::array<KnownMethod, 5> methods = {{
        {QLatin1String("GET"), VornHttpRequest::MethodGet, QStringLiteral("GET")},
        {QLatin1String("POST"), VornHttpRequest::MethodPost, QStringLiteral("POST")},
        {QLatin1String("DELETE"), VornHttpRequest::MethodDelete, QStringLiteral("DELETE")},
        {QLatin1String("PUT"), VornHttpRequest::MethodPut, QStringLiteral("PUT")},
        {QLatin1String("OPTIONS"), VornHttpRequest::MethodOptions, QStringLiteral("OPTIONS")},
    }};
    return methods;
}

// The version as sent; the usual ones share one text each.
QString versionText(QStringView sent)
{
    static const QString http11 = QStringLiteral("HTTP/1.1");
    static const QString http10 = QStringLiteral("HTTP/1.0");
    if (sent == http11)
        return http11;
    return sent == http10 ? http10 : sent.toString();
}

// A line without its line end, which trimming would otherwise cut off a copy.
std::string_view withoutLineEnd(std::string_view line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    return line;
}

// The first byte of a TLS handshake record.
const char s_tlsHandshakeByte = 0x16;

// The pieces between single white-space characters, empty ones kept: what
// splitting at the pattern \s gives, without a regular expression.
QStringList splitAtSpaces(const QString& text)
{
    QStringList parts;
    // A request line has three.
    parts.reserve(3);
    int from = 0;
    for (int i = 0; i < text.size(); ++i) {
        const ushort c = text.at(i).unicode();
        if (c == ' ' || (c >= '\t' && c <= '\r')) {
            parts.append(text.mid(from, i - from));
            from = i + 1;
        }
    }
    parts.append(text.mid(from));
    return parts;
}

// "." or "..": the segment of `length` characters at `from`.
bool isDotSegment(const QString& path, int from, int length)
{
    return (length == 1 || length == 2) && path.at(from) == QLatin1Char('.')
        && (length == 1 || path.at(from + 1) == QLatin1Char('.'));
}

// The line that starts at `from`, its line feed included, but at most
// maxBytes bytes; empty while its line feed has not arrived. A view into
// `bytes`: each head line would otherwise be copied once more.
std::string_view lineAt(const QByteArray& bytes, int from, int maxBytes)
{
    const std::string_view rest = VornText::viewOf(bytes).substr(size_t(from));
    const size_t lf = rest.find('\n');
    if (lf == std::string_view::npos)
        return {};
    return rest.substr(0, qMin(lf + 1, size_t(maxBytes)));
}

bool endsLine(std::string_view line)
{
    return !line.empty() && line.back() == '\n';
}

bool hasLine(const QByteArray& bytes, int from)
{
    return bytes.indexOf('\n', from) >= 0;
}

bool isLineEnd(std::string_view line)
{
    return line == "\r\n" || line == "\n";
}

// A client may end a body with a line end too many: empty lines before a
// request line are passed over.
void skipEmptyLines(const QByteArray& bytes, int& used)
{
    for (;;) {
        if (used < bytes.size() && bytes.at(used) == '\n')
            used += 1;
        else if (used + 1 < bytes.size() && bytes.at(used) == '\r' && bytes.at(used + 1) == '\n')
            used += 2;
        else
            return;
    }
}

void appendArgs(VornHttpRequest::Args& args, const QUrlQuery& query)
{
    const auto items = query.queryItems();
    for (const auto& item : items)
        args.append(qMakePair(QUrl::fromPercentEncoding(item.first.trimmed().toUtf8()),
                              QUrl::fromPercentEncoding(item.second.trimmed().toUtf8())));
}

}  // namespace

VornHttpRequestParser::Outcome VornHttpRequestParser::feed(QByteArray& bytes, const VornHttpSettings& settings)
{
    int used = 0;
    Outcome outcome = Outcome::NeedMore;
    switch (m_state) {
    case State::AwaitingRequest:
        outcome = awaitRequest(bytes, used);
        break;
    case State::RequestLine:
        outcome = readRequestLine(bytes, used, settings);
        break;
    case State::Head:
        outcome = readHead(bytes, used, settings);
        break;
    case State::Body:
        outcome = readBody(bytes, used);
        break;
    case State::AnswerPending:
    case State::BytesBehindAnswer:
        break;
    }
    bytes.remove(0, used);
    return outcome;
}

void VornHttpRequestParser::reset()
{
    m_state = State::AwaitingRequest;
    m_request.clear();
    m_rules.reset();
    m_refusal = Refusal();
    m_headBytes = 0;
    m_headLines = 0;
    m_bodyMissing = 0;
    m_bodyBytes.clear();
    m_endsConnection = false;
    m_clean = true;
}

void VornHttpRequestParser::holdBehindAnswer()
{
    if (m_state == State::AnswerPending)
        m_state = State::BytesBehindAnswer;
}

QByteArray VornHttpRequestParser::takeBodyBytes()
{
    QByteArray taken;
    taken.swap(m_bodyBytes);
    return taken;
}

VornHttpRequestParser::Outcome VornHttpRequestParser::refuse(int code, const QString& logText)
{
    m_refusal.code = code;
    m_refusal.logText = logText;
    m_clean = false;
    return Outcome::Refused;
}

VornHttpRequestParser::Outcome VornHttpRequestParser::awaitRequest(const QByteArray& bytes, int& used)
{
    const int skipped = int(qMin<qint64>(m_unreadBody, bytes.size()));
    used += skipped;
    m_unreadBody -= skipped;
    if (m_unreadBody > 0)
        return Outcome::NeedMore;
    skipEmptyLines(bytes, used);
    if (used < bytes.size() && bytes.at(used) == s_tlsHandshakeByte)
        return Outcome::TlsHandshake;
    if (!hasLine(bytes, used))
        return bytes.size() - used > s_maxRequestLine ? refuse(400) : Outcome::NeedMore;
    // Mostly reset already, right after the answer before: its fields may
    // have left the cache since.
    if (!m_clean)
        reset();
    m_clean = false;
    m_state = State::RequestLine;
    return Outcome::RequestStarted;
}

VornHttpRequestParser::Outcome VornHttpRequestParser::readRequestLine(const QByteArray& bytes, int& used,
                                                                      const VornHttpSettings& settings)
{
    const std::string_view raw = lineAt(bytes, used, s_maxRequestLine);
    if (raw.empty())
        return bytes.size() - used > s_maxRequestLine ? refuse(400) : Outcome::NeedMore;
    used += int(raw.size());
    if (!endsLine(raw))
        return refuse(400);
    m_headBytes = int(raw.size());
    m_request.head.appendLine(raw);
    m_request.requestLine = utf8UpToZero(withoutLineEnd(raw)).trimmed();
    if (!m_rules.acceptRequestLine(raw))
        return refuse(400, m_rules.refusalText());
    parseRequestLine(m_request.requestLine);
    m_state = State::Head;
    return readHead(bytes, used, settings);
}

// The rules passed the line: method, target and version one space apart,
// the method and the version in ASCII.
void VornHttpRequestParser::parseRequestLine(const QString& line)
{
    const int targetFrom = line.indexOf(QLatin1Char(' ')) + 1;
    const int versionFrom = line.lastIndexOf(QLatin1Char(' ')) + 1;
    const QStringView method = QStringView(line).left(targetFrom - 1);
    m_request.methodType = VornHttpRequest::MethodUnknown;
    m_request.method = QString();
    for (const KnownMethod& known : knownMethods()) {
        if (method.compare(known.name, Qt::CaseInsensitive) == 0) {
            m_request.methodType = known.type;
            if (method == known.name)
                m_request.method = known.text;
            break;
        }
    }
    if (m_request.method.isNull())
        m_request.method = method.toString();
    m_request.httpVersion = versionText(QStringView(line).mid(versionFrom));
    // Unencoded UTF-8 may decode to a blank that is no separator.
    parseTarget(line.mid(targetFrom, versionFrom - 1 - targetFrom).trimmed());
}

void VornHttpRequestParser::parseTarget(const QString& target)
{
    // Repeated slashes would give empty path elements, and an empty element
    // makes the rest of a joined path absolute.
    static const QRegularExpression slashes(QStringLiteral("/{2,}"));
    m_request.setTarget(target);
    if (m_request.hasPlainTarget()) {
        m_request.path = target;
    } else {
        const QUrl& url = m_request.url();
        // Only a target with a question mark can give a URL text with one.
        const QString text = target.contains(QLatin1Char('?')) ? url.toString() : QString();
        if (text.contains(QLatin1Char('?'))) {
            QStringList pieces = text.split(QLatin1Char('?'));
            pieces.removeFirst();
            appendArgs(m_request.queryArgs, QUrlQuery(pieces.join(QLatin1Char('?'))));
        }
        m_request.path = url.path(QUrl::FullyDecoded);
    }
    if (VornText::hasPair(m_request.path, QLatin1Char('/'), QLatin1Char('/')))
        m_request.path.replace(slashes, QStringLiteral("/"));
    VornHttpTarget::splitPath(m_request);
}

VornHttpRequestParser::Outcome VornHttpRequestParser::readHead(const QByteArray& bytes, int& used,
                                                               const VornHttpSettings& settings)
{
    for (;;) {
        const std::string_view raw = lineAt(bytes, used, s_maxHead - m_headBytes + 1);
        if (raw.empty())
            break;
        used += int(raw.size());
        m_headBytes += int(raw.size());
        if (m_headBytes > s_maxHead || ++m_headLines > s_maxHeaderLines || !endsLine(raw))
            return refuse(431);
        if (isLineEnd(raw)) {
            m_request.head.appendLine(raw);
            finishHead(settings);
            return checkHead(settings);
        }
        if (!m_rules.acceptHeaderLine(raw))
            return refuse(400, m_rules.refusalText());
        m_request.head.appendHeaderLine(raw);
    }
    // A slow client may send its head in many pieces: wait for the blank line.
    return bytes.size() - used > s_maxHead - m_headBytes ? refuse(431) : Outcome::NeedMore;
}

void VornHttpRequestParser::finishHead(const VornHttpSettings& settings)
{
    VornHttpRequest& r = m_request;
    const QString authorization = r.head.value(QLatin1String("Authorization"));
    if (!authorization.isEmpty()) {
        const QStringList parts = splitAtSpaces(authorization);
        if (parts.size() == 2 && parts.first() == QLatin1String("Basic"))
            r.auth = parts.at(1);
    }
    const QString cookieHeader = r.head.value(QLatin1String("Cookie"));
    if (!cookieHeader.isEmpty())
        parseCookies(cookieHeader);
    const QString host = r.head.value(QLatin1String("Host"));
    r.setUrlHost(host, settings.httpPort, settings.https);
    r.origin = r.head.value(QLatin1String("Origin"));
    r.hasOrigin = !r.origin.isEmpty();
}

void VornHttpRequestParser::parseCookies(const QString& value)
{
    m_request.cookies.clear();
    const QStringList pieces = value.split(QLatin1Char(';'));
    for (const QString& piece : pieces) {
        const QStringList parts = piece.split(QLatin1Char('='));
        if (parts.size() < 2)
            continue;
        const QString name = parts.at(0).trimmed();
        const QString text = parts.at(1).trimmed();
        m_request.cookies.insert(name, text);
        if (name.compare(QLatin1String("name"), Qt::CaseInsensitive) == 0)
            m_request.cookie = text;
    }
}

VornHttpRequestParser::Outcome VornHttpRequestParser::checkHead(const VornHttpSettings& settings)
{
    if (!m_rules.acceptFraming())
        return refuse(400, m_rules.refusalText());
    if (!m_rules.keepsConnection())
        m_endsConnection = true;
    if (!pathIsSafe())
        return refuse(400, QStringLiteral("недопустимый путь запроса %1").arg(m_request.requestLine.left(64)));
    noteUnreadBody(settings);
    if (m_request.methodType == VornHttpRequest::MethodPost)
        return checkPostHead(settings);
    m_state = State::AnswerPending;
    return Outcome::HeadComplete;
}

// Dot segments and backslashes would let a file lookup leave the web
// folders; they are refused before anything resolves the path. One walk:
// the path of every request passes here.
bool VornHttpRequestParser::pathIsSafe() const
{
    const QString& path = m_request.path;
    int segment = 0;
    for (int i = 0; i <= path.size(); ++i) {
        const ushort c = i < path.size() ? path.at(i).unicode() : ushort('/');
        if (c == '\\' || c < 0x20 || c == 0x7f)
            return false;
        if (c != '/')
            continue;
        if (isDotSegment(path, segment, i - segment))
            return false;
        segment = i + 1;
    }
    return true;
}

// A body that no one reads must not be parsed as the next request: a known
// length is skipped, anything else ends the connection after the answer.
void VornHttpRequestParser::noteUnreadBody(const VornHttpSettings& settings)
{
    if (m_rules.hasTransferEncoding())
        m_endsConnection = true;
    if (m_request.methodType == VornHttpRequest::MethodPost || !m_rules.hasContentLength())
        return;
    if (m_rules.contentLength() > settings.maxSizeBodyPOST)
        m_endsConnection = true;
    else
        m_unreadBody = m_rules.contentLength();
}

VornHttpRequestParser::Outcome VornHttpRequestParser::checkPostHead(const VornHttpSettings& settings)
{
    VornHttpRequest& r = m_request;
    if (!m_rules.hasContentLength())
        return refuse(411, QStringLiteral("необходима длина POST запроса. Content-Length не найден"));
    const qint64 length = m_rules.contentLength();
    const int limit = settings.maxSizeBodyPOST;
    if (length > limit)
        return refuse(413, QStringLiteral("ограничение на объем файла %1").arg(limit));
    r.bodyLength = int(length);
    if (!r.head.contains(QLatin1String("Content-Type")))
        return refuse(415, QStringLiteral("не указан тип POST запроса. Content-Type не найден"));

    QStringList params = r.head.value(QLatin1String("Content-Type")).split(QLatin1Char(';'));
    r.bodyType = params.takeFirst().trimmed();
    if (r.bodyType.compare(QLatin1String("multipart/form-data"), Qt::CaseInsensitive) == 0) {
        const Outcome multipart = checkMultipartType(params);
        if (multipart != Outcome::BodyStarts)
            return multipart;
    }
    m_state = State::Body;
    m_bodyMissing = r.bodyLength;
    return Outcome::BodyStarts;
}

VornHttpRequestParser::Outcome VornHttpRequestParser::checkMultipartType(const QStringList& params)
{
    if (params.isEmpty())
        return refuse(417, QStringLiteral("указан тип POST запроса. Content-Type не однозначен"));
    for (const QString& param : params) {
        const QStringList parts = param.split(QLatin1Char('='));
        if (parts.size() < 2)
            return refuse(417, QStringLiteral("атрибут boundary должен иметь имя и значение"));
        if (parts.at(0).trimmed() == QLatin1String("boundary")) {
            m_request.boundary = parts.at(1).trimmed();
            return Outcome::BodyStarts;
        }
    }
    return refuse(417, QStringLiteral("поле %1 не найдено").arg(QStringLiteral("boundary")));
}

VornHttpRequestParser::Outcome VornHttpRequestParser::readBody(const QByteArray& bytes, int& used)
{
    if (m_bodyMissing == 0) {
        m_state = State::AnswerPending;
        return Outcome::BodyComplete;
    }
    // Only the announced bytes belong to this body; what follows them is the
    // next request of a pipelining client.
    const int taken = int(qMin<qint64>(m_bodyMissing, bytes.size() - used));
    if (taken == 0)
        return Outcome::NeedMore;
    m_bodyBytes = bytes.mid(used, taken);
    used += taken;
    m_bodyMissing -= taken;
    return Outcome::BodyBytes;
}
