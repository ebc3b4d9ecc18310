/*
 * Builds a multipart/form-data body in memory: parts collect in m_bytes, framed() adds the closing
 * line and contentType() gives the matching header. All of them must use the same boundary, so
 * refresh it only before the first part.
 */
#include "vornmultipartbody.h"

#include "vorn_sslcrypt.h"

namespace {

constexpr quint16 kGroupRange = 0xFFFF;
const char kLineEnd[] = "\r\n";

QByteArray quotedFieldText(const QString& text)
{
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
    // Zero padding keeps the length fixed: 255, 1 and 4096 give "00ff-0001-1000".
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
    // The content type is written unescaped, so a line break in it would start a new header.
    // Refusing first leaves m_bytes unchanged.
    if (breaksHeaderLine(contentType))
        return false;
    m_bytes += "--" + m_boundary.toUtf8() + kLineEnd + "Content-Disposition: form-data;";
    if (!name.isEmpty())
        m_bytes += " name=\"" + quotedFieldText(name) + "\";";
    if (!fileName.isEmpty())
        m_bytes += " filename=\"" + quotedFieldText(fileName) + '"';
    m_bytes += kLineEnd;
    if (!contentType.isEmpty())
        m_bytes += "Content-Type: " + contentType.toUtf8() + kLineEnd;
    // The first line end closes the headers with an empty line; the last one separates the data
    // from the next boundary.
    m_bytes += kLineEnd + bytes + kLineEnd;
    return true;
}

QByteArray VornMultipartBody::framed() const
{
    return m_bytes + "--" + m_boundary.toUtf8() + "--" + kLineEnd;
}

QByteArray VornMultipartBody::contentType() const
{
    return "multipart/form-data; boundary=" + m_boundary.toUtf8();
}
