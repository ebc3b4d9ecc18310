#include "vornmultipartbody.h"

#include "vorn_sslcrypt.h"

namespace {

constexpr quint16 kGroupRange = 0xFFFF;
const char kLineEnd[] = "\r\n";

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

void VornMultipartBody::appendPart(const QByteArray& bytes, const QString& name, const QString& fileName,
                                   const QString& contentType)
{
    m_bytes += "--" + m_boundary.toUtf8() + kLineEnd + "Content-Disposition: form-data;";
    if (!name.isEmpty())
        m_bytes += " name=\"" + name.toUtf8() + "\";";
    if (!fileName.isEmpty())
        m_bytes += " filename=\"" + fileName.toUtf8() + '"';
    m_bytes += kLineEnd;
    if (!contentType.isEmpty())
        m_bytes += "Content-Type: " + contentType.toUtf8() + kLineEnd;
    m_bytes += kLineEnd + bytes + kLineEnd;
}

QByteArray VornMultipartBody::framed() const
{
    return m_bytes + "--" + m_boundary.toUtf8() + "--" + kLineEnd;
}

QByteArray VornMultipartBody::contentType() const
{
    return "multipart/form-data; boundary=" + m_boundary.toUtf8();
}
