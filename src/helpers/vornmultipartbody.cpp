/*
 * Assembles the body of a post or put in one byte buffer, either part by part or set whole by
 * setBody(). Parts are framed as they are appended, while outgoing() adds the closing delimiter to
 * a copy, so more parts can follow after a send. Each part is written with the boundary current at
 * that moment, and contentType() and outgoing() use the one current at sending, so a new boundary
 * belongs before the first part.
 */
#include "vornmultipartbody.h"

#include "vorn_sslcrypt.h"

namespace {

constexpr quint16 kGroupRange = 0xFFFF;
const char kLineEnd[] = "\r\n";

QByteArray quotedFieldText(const QString& text)
{
    // The percent sign itself is not escaped: a"b becomes a%22b, and a text that already holds %22
    // passes unchanged.
    QByteArray bytes = text.toUtf8();
    bytes.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return bytes;
}

} // namespace

VornMultipartBody::VornMultipartBody()
{
    refreshBoundary();
}

QString VornMultipartBody::refreshBoundary()
{
    m_boundary = QString::asprintf("%04x-%04x-%04x", uint(VORN_SSLCrypt::random_uint16(kGroupRange)),
                                   uint(VORN_SSLCrypt::random_uint16(kGroupRange)),
                                   uint(VORN_SSLCrypt::random_uint16(kGroupRange)));
    return m_boundary;
}

bool VornMultipartBody::breaksHeaderLine(const QString& text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')) || text.contains(QChar(0));
}

bool VornMultipartBody::appendPart(const QByteArray& bytes, const QString& name, const QString& fileName,
                                   const QString& contentType)
{
    // Checked before anything is cleared, so a refused part also leaves a body set as a whole in
    // place.
    if (breaksHeaderLine(contentType))
        return false;
    // A body set as a whole framed as a part would reach the peer as
    // neither: the first part starts a form of its own.
    if (m_kind != Kind::Parts)
        clear();
    m_bytes += "--" + m_boundary.toUtf8() + kLineEnd + "Content-Disposition: form-data;";
    if (!name.isEmpty())
        m_bytes += " name=\"" + quotedFieldText(name) + "\";";
    if (!fileName.isEmpty())
        m_bytes += " filename=\"" + quotedFieldText(fileName) + '"';
    m_bytes += kLineEnd;
    if (!contentType.isEmpty())
        m_bytes += "Content-Type: " + contentType.toUtf8() + kLineEnd;
    // The first line end makes the empty line that ends the part's headers; the last one belongs
    // to the next delimiter, not to the content.
    m_bytes += kLineEnd + bytes + kLineEnd;
    return true;
}

void VornMultipartBody::setBody(const QByteArray& bytes, Kind kind)
{
    m_bytes = bytes;
    m_kind = kind;
}

void VornMultipartBody::clear()
{
    m_bytes.clear();
    m_kind = Kind::Parts;
}

QByteArray VornMultipartBody::outgoing() const
{
    // With no parts yet, this is the closing delimiter alone.
    return m_kind == Kind::Parts ? m_bytes + "--" + m_boundary.toUtf8() + "--" + kLineEnd : m_bytes;
}

QByteArray VornMultipartBody::contentType() const
{
    switch (m_kind) {
    case Kind::Json:
        return "application/json; charset=UTF-8";
    case Kind::Text:
        return "text/plain; charset=UTF-8";
    case Kind::Bytes:
        return "application/octet-stream";
    case Kind::Parts:
        break;
    }
    return "multipart/form-data; boundary=" + m_boundary.toUtf8();
}
