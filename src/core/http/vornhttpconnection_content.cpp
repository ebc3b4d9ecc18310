/*
 * Answers MIME questions from scripts and compresses text answers before they are sent. The MIME
 * members hand their work to VornMimeTypes. compressor() passes the pending answer through a chain
 * of tests, isTextContent() last, and replaces head and body only when all of them agree. Its
 * steps are logged through traceCompressor() when the log threshold is high enough.
 */
#include "vornhttpconnection.h"

#include <QMimeType>

#include "vornhttpconnection_p.h"
#include "vornhttpdeflate.h"
#include "vornmimetypes.h"

namespace {

// The compressor's lines are written from this threshold on, at one below.
const int s_compressorTraceFrom = 7;
// The reason is written at level 5, but only when the threshold is 6 or more.
const int s_textTestLevel = 5;

}  // namespace

QString VornHttpConnection::mime_name(const QString& fName) const
{
    return VornMimeTypes::ofFile(fName).name();
}

QString VornHttpConnection::mime_comment(const QString& fName) const
{
    return VornMimeTypes::ofFile(fName).comment();
}

QString VornHttpConnection::mime_suffix(const QString& fName) const
{
    // Several suffixes come back as one comma-separated string, and a type without any gives an
    // empty one.
    return VornMimeTypes::ofFile(fName).suffixes().join(QLatin1Char(','));
}

bool VornHttpConnection::mime_isText(const QString& fName)
{
    return VornMimeTypes::isText(fName);
}

QVariant VornHttpConnection::mime(const QString& fName)
{
    return VornMimeTypes::fileInfo(fName);
}

QVariant VornHttpConnection::mime_all(const QString& ext)
{
    return VornMimeTypes::all(ext);
}

QVariant VornHttpConnection::mime_all()
{
    // The form without arguments asks with an empty extension.
    return VornMimeTypes::all(QString());
}

QVariant VornHttpConnection::mime_ext(const QString& ext)
{
    return VornMimeTypes::all(ext);
}

QStringList VornHttpConnection::mime_all_lst()
{
    return VornMimeTypes::table();
}

QMimeType VornHttpConnection::mimeTypeOfFile(const QString& fName)
{
    return VornMimeTypes::ofFile(fName);
}

QVariant VornHttpConnection::mimeTypeInfo(const QMimeType& type, QVariantMap& map)
{
    const QVariant info = VornMimeTypes::typeInfo(type, map);
    // The map is overwritten with the result, so the caller finds the same entries in it as in the
    // returned variant.
    map = info.toMap();
    return info;
}

bool VornHttpConnection::isTextContent(const QByteArray& body, const QByteArray& head, const QString& fileName)
{
    QString reason;
    // The test gets the request's own suffix and the MIME type set for the answer besides the
    // given file name, so the verdict depends on the connection's state and not on the arguments
    // alone.
    if (VornMimeTypes::isTextContent({body, head, fileName, fileSuff(), m_mimeType}, &reason))
        return true;
    if (!reason.isEmpty() && logThreshold() > s_textTestLevel)
        VORN_HTTP_LOG("isTextContent", reason, s_textTestLevel);
    return false;
}

void VornHttpConnection::traceCompressor(const QString& text)
{
    // A threshold of 7 lets these lines through, and they are written at level 6.
    if (logThreshold() >= s_compressorTraceFrom)
        VORN_HTTP_LOG("compressor", text, s_compressorTraceFrom - 1);
}

// Shrinks a text answer for a client that takes deflate; any refusal leaves
// the answer as it is.
void VornHttpConnection::compressor()
{
    const QByteArray& body = m_response.body();
    if (body.isEmpty())
        return;
    traceCompressor(QStringLiteral("приступить к сжатию"));
    // Short bodies first: most answers end here without asking the host.
    if (body.size() < VornHttpDeflate::s_minimumSize)
        return;
    // The setting is read for each answer, so no state of an earlier answer decides this one.
    if (!settings().compressor) {
        traceCompressor(QStringLiteral("сжатие запрещено"));
        return;
    }
    // A head that says an encoding already is never compressed twice,
    // whichever answer method wrote it.
    if (!VornHttpDeflate::headAllows(m_response.head())) {
        traceCompressor(QStringLiteral("контент уже сжат"));
        return;
    }
    if (!VornHttpDeflate::accepted(headerValue(QStringLiteral("Accept-Encoding")))) {
        traceCompressor(QStringLiteral("не поддерживается браузером"));
        return;
    }
    // The test that may have to look into the body comes after the ones that need only the head,
    // the settings and the request.
    if (!isTextContent(body, m_response.head(), path())) {
        traceCompressor(QStringLiteral("не подлежит сжатию"));
        return;
    }
    traceCompressor(QStringLiteral("сжать содержимое"));
    const QByteArray packed = VornHttpDeflate::compress(body);
    // Taken before setBody(), because body may refer to the answer's own bytes, which that call
    // replaces.
    const int oldSize = body.size();
    // Head and body must change together: a client that reads a deflate head over a plain body, or
    // a wrong length, cannot decode the answer.
    m_response.setHead(VornHttpDeflate::announce(m_response.head(), oldSize, packed.size()));
    m_response.setBody(packed);
    traceCompressor(QStringLiteral("сжатие данных: %1 -> %2").arg(oldSize).arg(packed.size()));
}
