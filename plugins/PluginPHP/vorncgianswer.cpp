#include "vorncgianswer.h"

namespace {

const QByteArray kHeadEnd("\r\n\r\n");
const QString kLineBreak = QStringLiteral("\r\n");
const QString kDefaultStatus = QStringLiteral("200 OK");

} // namespace

const char* const VornCgiAnswer::s_headlessHeader = "Status: 500 Internal Server Error\r\nContent-type: text/html\r\n";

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

VornCgiAnswer VornCgiAnswer::read(const QByteArray& output)
{
    VornCgiAnswer answer;
    const int end = output.indexOf(kHeadEnd);
    if (end < 0) {
        answer.readHead(QByteArray(s_headlessHeader));
        answer.header = QByteArray(s_headlessHeader) + kLineBreak.toLatin1();
    } else {
        answer.headFound = true;
        answer.readHead(output.left(end).trimmed());
        const QByteArray rest = output.mid(end + kHeadEnd.size());
        answer.body = bodyIsUtf8(answer.contentType) ? utf8UpToZero(rest).toUtf8() : rest;
        answer.header = output.left(end).trimmed() + kLineBreak.toLatin1();
    }
    answer.content = classify(answer.header, &answer.notTextLine);
    return answer;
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
        if (!statusSeen && line.startsWith(QLatin1String("Status:"))) {
            statusSeen = true;
            status = line.mid(7).trimmed();
        }
    }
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
