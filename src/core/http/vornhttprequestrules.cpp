#include "vornhttprequestrules.h"

#include <QList>

#include <limits>
#include <string_view>

#include "vorntext.h"

namespace {

// What a log line shows of a refused line: enough to recognise it, and no
// control byte that could forge a line of its own in the log.
const int s_shownBytes = 64;

QString shown(std::string_view bytes)
{
    QByteArray part(bytes.data(), int(qMin(bytes.size(), size_t(s_shownBytes))));
    for (char& c : part) {
        if (uchar(c) < 0x20 || uchar(c) == 0x7f)
            c = '?';
    }
    return QString::fromUtf8(part);
}

int lengthWithoutLineEnd(std::string_view line)
{
    const int size = int(line.size());
    if (size >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0)
        return size - 2;
    if (size >= 1 && line.back() == '\n')
        return size - 1;
    return size;
}

bool isFieldName(const char* name, int length, const char* field)
{
    return int(qstrlen(field)) == length && qstrnicmp(name, field, uint(length)) == 0;
}

bool isTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+':
    case '-': case '.': case '^': case '_': case '`': case '|': case '~':
        return true;
    default:
        return false;
    }
}

int tokenLength(std::string_view bytes, int from)
{
    int at = from;
    while (at < int(bytes.size()) && isTokenChar(bytes[size_t(at)]))
        ++at;
    return at - from;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isOptionalSpace(char c)
{
    return c == ' ' || c == '\t';
}

QByteArray trimmedSpaces(const QByteArray& bytes)
{
    int from = 0;
    int to = bytes.size();
    while (from < to && isOptionalSpace(bytes.at(from)))
        ++from;
    while (to > from && isOptionalSpace(bytes.at(to - 1)))
        --to;
    return bytes.mid(from, to - from);
}

// A path, "*", or an absolute URL with its scheme.
bool isTargetForm(std::string_view target)
{
    if ((!target.empty() && target.front() == '/') || target == "*")
        return true;
    const size_t scheme = target.find("://");
    if (scheme == std::string_view::npos || scheme == 0)
        return false;
    for (size_t i = 0; i < scheme; ++i) {
        const char c = target[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && (i == 0 || (!isDigit(c) && c != '+' && c != '-' && c != '.')))
            return false;
    }
    return true;
}

// Spaces and control bytes end or break a target; bytes above 0x7f are
// taken as UTF-8 sent unencoded.
bool isTargetChar(char c)
{
    return uchar(c) > 0x20 && uchar(c) != 0x7f;
}

bool isValueChar(char c)
{
    return c == '\t' || (uchar(c) >= 0x20 && uchar(c) != 0x7f);
}

}  // namespace

void VornHttpRequestRules::reset()
{
    *this = VornHttpRequestRules();
}

bool VornHttpRequestRules::refuse(const QString& text)
{
    m_refusal = text;
    return false;
}

// Checked in place: a line end is neither a token byte, a space nor a
// target byte, so no scan runs past `end`.
bool VornHttpRequestRules::acceptRequestLine(std::string_view raw)
{
    const int end = lengthWithoutLineEnd(raw);
    // The text is formed only for a line that is refused.
    const auto refusal = [raw, end] { return QStringLiteral("недопустимая строка запроса %1").arg(shown(raw.substr(0, size_t(end)))); };
    const int method = tokenLength(raw, 0);
    if (method == 0 || method >= end || raw[size_t(method)] != ' ')
        return refuse(refusal());
    const int targetFrom = method + 1;
    const size_t found = raw.find(' ', size_t(targetFrom));
    const int space = found == std::string_view::npos ? -1 : int(found);
    if (space <= targetFrom || space >= end)
        return refuse(refusal());
    for (int at = targetFrom; at < space; ++at) {
        if (!isTargetChar(raw[size_t(at)]))
            return refuse(refusal());
    }
    if (!isTargetForm(raw.substr(size_t(targetFrom), size_t(space - targetFrom))))
        return refuse(refusal());
    const char* version = raw.data() + space + 1;
    if (end - space - 1 != 8 || qstrncmp(version, "HTTP/1.", 7) != 0 || !isDigit(version[7]))
        return refuse(refusal());
    m_minorVersion = version[7] - '0';
    return true;
}

// Checked in place: most lines name no field that the rules look at.
bool VornHttpRequestRules::acceptHeaderLine(std::string_view raw)
{
    const int end = lengthWithoutLineEnd(raw);
    const auto refusal = [raw, end] { return QStringLiteral("недопустимая строка заголовка %1").arg(shown(raw.substr(0, size_t(end)))); };
    // A line that begins with a blank continues the one before: a form that
    // readers fold differently. A line end is no token character.
    const int name = tokenLength(raw, 0);
    if (name == 0 || name >= end || raw[size_t(name)] != ':')
        return refuse(refusal());
    for (int at = name + 1; at < end; ++at) {
        if (!isValueChar(raw[size_t(at)]))
            return refuse(refusal());
    }
    noteField(raw, name, end);
    return true;
}

// The field's name is the line's first nameLength bytes, its value what
// follows the colon up to `end`.
void VornHttpRequestRules::noteField(std::string_view line, int nameLength, int end)
{
    const char* name = line.data();
    // A copy: the length refused may be shown after the line is gone.
    const auto value = [&] { return trimmedSpaces(QByteArray(name + nameLength + 1, end - nameLength - 1)); };
    if (isFieldName(name, nameLength, "content-length"))
        noteContentLength(value());
    else if (isFieldName(name, nameLength, "transfer-encoding"))
        m_transferEncoding = true;
    else if (isFieldName(name, nameLength, "connection"))
        noteConnection(value());
}

// A list of equal lengths is one length; anything but digits is none.
void VornHttpRequestRules::noteContentLength(const QByteArray& value)
{
    const QList<QByteArray> parts = value.split(',');
    for (const QByteArray& part : parts) {
        const QByteArray digits = trimmedSpaces(part);
        if (digits.isEmpty()) {
            noteInvalidLength(value);
            return;
        }
        qint64 length = 0;
        for (const char c : digits) {
            if (!isDigit(c)) {
                noteInvalidLength(value);
                return;
            }
            const int digit = c - '0';
            length = length > (std::numeric_limits<qint64>::max() - digit) / 10 ? std::numeric_limits<qint64>::max()
                                                                                 : length * 10 + digit;
        }
        if (m_contentLength >= 0 && m_contentLength != length)
            m_lengthsDiffer = true;
        m_contentLength = length;
    }
}

void VornHttpRequestRules::noteInvalidLength(const QByteArray& value)
{
    m_lengthInvalid = true;
    m_invalidLength = value;
}

void VornHttpRequestRules::noteConnection(const QByteArray& value)
{
    const QList<QByteArray> options = value.split(',');
    for (const QByteArray& option : options) {
        const QByteArray word = trimmedSpaces(option).toLower();
        if (word == "close")
            m_close = true;
        else if (word == "keep-alive")
            m_keepAlive = true;
    }
}

bool VornHttpRequestRules::acceptFraming()
{
    if (m_lengthInvalid)
        return refuse(QStringLiteral("недопустимая длина запроса. Content-Length: %1").arg(shown(VornText::viewOf(m_invalidLength))));
    if (m_lengthsDiffer)
        return refuse(QStringLiteral("неоднозначная длина запроса: разные Content-Length"));
    if (m_transferEncoding && hasContentLength())
        return refuse(QStringLiteral("неоднозначная длина запроса: Content-Length вместе с Transfer-Encoding"));
    return true;
}

bool VornHttpRequestRules::keepsConnection() const
{
    if (m_close)
        return false;
    return m_minorVersion > 0 || m_keepAlive;
}
