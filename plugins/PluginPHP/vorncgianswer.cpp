#include "vorncgianswer.h"

namespace {

const QByteArray kHeadEnd("\r\n\r\n");
const QString kLineBreak = QStringLiteral("\r\n");
const QString kDefaultStatus = QStringLiteral("200 OK");
const QString kStatusField = QStringLiteral("Status:");
constexpr int kStatusDigits = 3;
// The host frames each answer itself, with its own length and keep-alive:
// a page's framing fields beside them would have a client read the body by
// other bounds than the ones the host sent, and misread the next answer.
const char* const kFramingFields[] = {"Transfer-Encoding", "Connection", "Keep-Alive"};

bool isControl(QChar c)
{
    return (c.unicode() < 0x20 && c != QLatin1Char('\t')) || c.unicode() == 0x7f;
}

} // namespace

const char* const VornCgiAnswer::s_headlessHeader = "Status: 500 Internal Server Error\r\nContent-type: text/html\r\n";
const char* const VornCgiAnswer::s_badStatusHeader = "Status: 502 Bad Gateway\r\nContent-type: text/html\r\n";

QString VornCgiAnswer::utf8UpToZero(const QByteArray& bytes)
{
    const int zero = bytes.indexOf('\0');
    return QString::fromUtf8(bytes.constData(), zero < 0 ? bytes.size() : zero);
}

// Subtypes are compared as written: "text/HTML" stays raw bytes.
bool VornCgiAnswer::bodyIsUtf8(const QString& contentType)
{
    if (contentType.isEmpty())
        return true;
    if (contentType.count(QLatin1Char('/')) != 1)
        return false;
    const QString subtype = contentType.section(QLatin1Char('/'), 1);
    return subtype == QLatin1String("xml") || subtype == QLatin1String("html") || subtype == QLatin1String("plain")
           || subtype == QLatin1String("javascript");
}

// An interim status (1xx) is no answer, and anything but three digits
// would reach the client's status line as it is.
bool VornCgiAnswer::isFinalStatus(const QString& status)
{
    if (status.size() < kStatusDigits || status.at(0) < QLatin1Char('2') || status.at(0) > QLatin1Char('5'))
        return false;
    for (int i = 1; i < kStatusDigits; ++i) {
        if (status.at(i) < QLatin1Char('0') || status.at(i) > QLatin1Char('9'))
            return false;
    }
    if (status.size() == kStatusDigits)
        return true;
    if (status.at(kStatusDigits) != QLatin1Char(' '))
        return false;
    for (int i = kStatusDigits + 1; i < status.size(); ++i) {
        if (isControl(status.at(i)))
            return false;
    }
    return true;
}

bool VornCgiAnswer::isStatusLine(const QString& line)
{
    return line.startsWith(kStatusField);
}

bool VornCgiAnswer::isFramingLine(const QString& line)
{
    const QString name = line.section(QLatin1Char(':'), 0, 0).trimmed();
    for (const char* field : kFramingFields) {
        if (name.compare(QLatin1String(field), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

VornCgiAnswer VornCgiAnswer::read(const QByteArray& output)
{
    VornCgiAnswer answer;
    const int end = output.indexOf(kHeadEnd);
    if (end < 0) {
        answer.becomeError(Fault::NoHead, s_headlessHeader);
        return answer;
    }
    const QByteArray head = output.left(end).trimmed();
    answer.readHead(head);
    if (!isFinalStatus(answer.status)) {
        answer.becomeError(Fault::BadStatus, s_badStatusHeader);
        return answer;
    }
    const QByteArray rest = output.mid(end + kHeadEnd.size());
    answer.body = bodyIsUtf8(answer.contentType) ? utf8UpToZero(rest).toUtf8() : rest;
    answer.header = head + kLineBreak.toLatin1();
    answer.connectionHeader = answer.connectionHead();
    answer.content = classify(answer.header, &answer.notTextLine);
    return answer;
}

// The error head ends with a blank line as a page's head never does here;
// the connection and the callbacks have always been given it so.
void VornCgiAnswer::becomeError(Fault why, const char* errorHeader)
{
    *this = VornCgiAnswer();
    fault = why;
    readHead(QByteArray(errorHeader));
    header = QByteArray(errorHeader) + kLineBreak.toLatin1();
    connectionHeader = header;
    content = classify(header, &notTextLine);
}

void VornCgiAnswer::readHead(const QByteArray& head)
{
    headerLines = utf8UpToZero(head).split(kLineBreak);
    status = kDefaultStatus;
    bool typeSeen = false;
    bool statusSeen = false;
    for (const QString& line : qAsConst(headerLines)) {
        if (!typeSeen && line.contains(QLatin1String("Content-Type"), Qt::CaseInsensitive)) {
            typeSeen = true;
            contentType = line.section(QLatin1Char(':'), 1).trimmed().section(QLatin1Char(';'), 0, 0).trimmed();
        }
        if (!statusSeen && isStatusLine(line)) {
            statusSeen = true;
            status = line.mid(kStatusField.size()).trimmed();
        }
    }
}

// The page's own Status lines give way to the one status read from them,
// which another line holding "Status:" (an "X-Status:") cannot then hide.
QByteArray VornCgiAnswer::connectionHead() const
{
    QStringList lines;
    if (header.contains(kStatusField.toLatin1()))
        lines << kStatusField + QLatin1Char(' ') + status;
    for (const QString& line : headerLines) {
        if (!line.isEmpty() && !isStatusLine(line) && !isFramingLine(line))
            lines << line;
    }
    return (lines.join(kLineBreak) + kLineBreak).toUtf8();
}

VornCgiAnswer::Content VornCgiAnswer::classify(const QByteArray& header, QString* line)
{
    const QStringList lines = utf8UpToZero(header).split(kLineBreak);
    for (const QString& each : lines) {
        if (each.isEmpty())
            break;
        if (each.left(16).toLower().contains(QLatin1String("content-encoding")))
            return Content::Compressed;
    }
    for (const QString& each : lines) {
        if (each.isEmpty())
            break;
        if (!each.left(12).toLower().contains(QLatin1String("content-type")))
            continue;
        const QString lower = each.toLower();
        if (lower.indexOf(QLatin1String("text"), 13) >= 0 || lower.indexOf(QLatin1String("xml"), 13) >= 0)
            return Content::Text;
        if (line)
            *line = each;
        return Content::NotText;
    }
    return Content::NoContentType;
}
