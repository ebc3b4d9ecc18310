/*
 * Turns a received request body into what a script can read. startBody() opens the body reader
 * before the first byte is stored, and finishBody() reopens it for reading, splits it by content
 * type and schedules the answer. The postBody and postFrag members then read from that same
 * reader, so they have data only after those steps. Without an open body or a valid fragment
 * number they give back an empty or zero value.
 */
#include "vornhttpconnection.h"

#include <QScriptEngine>

#include "vornblobcopy.h"
#include "vornhttpconnection_p.h"
#include "vornhttphandler.h"
#include "vorntext.h"

using VornText::utf8UpToZero;

bool VornHttpConnection::startBody()
{
    // Set before the reader is opened, so the connection closes after the answer whether the body
    // is stored or refused.
    if (m_parser.endsConnection())
        m_closeAfterAnswer = true;
    if (m_bodyReader.open())
        return true;
    // The body stays unread, so its bytes cannot be told from a next request.
    m_closeAfterAnswer = true;
    // The result of failBody() is dropped: false tells the caller that no body can be taken, and
    // the 500 is already on its way.
    failBody(QStringLiteral("не смог открыть временный файл %1").arg(QStringLiteral("mode=rw")), 500);
    return false;
}

bool VornHttpConnection::finishBody()
{
    // The reader was opened for reading and writing in startBody(); from here on the body is only
    // read.
    if (!m_bodyReader.reopenForReading())
        return failBody(QStringLiteral("не смог открыть временный файл %1").arg(QStringLiteral("mode=ro")), 500);
    const QString& type = request().bodyType;
    // Types are compared whole and without regard to case, so "Text/Plain" counts as plain text
    // and is left unsplit. Any type other than these two, application/json included, goes through
    // the multipart scan.
    if (type.compare(QLatin1String("application/x-www-form-urlencoded"), Qt::CaseInsensitive) == 0) {
        request().postArgs = m_bodyReader.urlEncodedArgs();
    } else if (type.compare(QLatin1String("text/plain"), Qt::CaseInsensitive) != 0) {
        QString failure;
        if (!m_bodyReader.scanMultipart(request().boundary, &failure)) {
            VORN_HTTP_LOG("slotReadyRead", failure, -1);
            // The 417 is the answer to this request, so scheduleAnswer() must not run as well.
            respError(417, QString());
            return true;
        }
    }
    return scheduleAnswer();
}

bool VornHttpConnection::failBody(const QString& text, int code)
{
    VORN_HTTP_LOG("slotReadyRead", text, -1);
    // The stored body is dropped before the error is answered, so nothing can read a partial body
    // afterwards.
    m_bodyReader.remove();
    return respError(code, QString());
}

QScriptValue VornHttpConnection::jsonOrText(const QString& text)
{
    VornHttpHandler* answering = handler();
    // Without a handler there is no engine to parse with, and the caller gets the text itself as a
    // string value.
    return answering ? answering->httpJsonParse(text) : QScriptValue(text);
}

qlonglong VornHttpConnection::postBodyToObj(QObject* object)
{
    if (!m_bodyReader.isOpen())
        return 0;
    // The copier is given the address of this array, so it has to be a named local that outlives
    // the call.
    QByteArray body = m_bodyReader.readAll();
    return VornBlobCopy(&body).copyToObj(object);
}

QString VornHttpConnection::postFragName(int num) const
{
    // Fragments count from 0: with three of them, 0 to 2 are valid. The range is tested before
    // at(), which must not be given an index outside the list.
    return num >= 0 && num < postFragsCnt() ? m_bodyReader.fragments().at(num).name : QLatin1String("");
}

QString VornHttpConnection::postFragFileName(int num) const
{
    return num >= 0 && num < postFragsCnt() ? m_bodyReader.fragments().at(num).fileName : QLatin1String("");
}

QString VornHttpConnection::postFragContentType(int num) const
{
    return num >= 0 && num < postFragsCnt() ? m_bodyReader.fragments().at(num).contentType : QLatin1String("");
}

qlonglong VornHttpConnection::postFragSize(int num) const
{
    return num >= 0 && num < postFragsCnt() ? m_bodyReader.size() : 0;
}

QString VornHttpConnection::postFragBodyStr(int num)
{
    return num >= 0 && num < postFragsCnt() ? utf8UpToZero(m_bodyReader.readFragment(num)) : QLatin1String("");
}

QScriptValue VornHttpConnection::postFragBodyObj(int num)
{
    if (num < 0 || num >= postFragsCnt())
        return QScriptValue();
    return jsonOrText(utf8UpToZero(m_bodyReader.readFragment(num)));
}

QScriptValue VornHttpConnection::postFragBodyByteArr(int num)
{
    if (num < 0 || num >= postFragsCnt())
        return QScriptValue();
    const QByteArray bytes = m_bodyReader.readFragment(num);
    VornHttpHandler* answering = handler();
    if (!answering)
        return QScriptValue(utf8UpToZero(bytes));
    QScriptEngine* engine = answering->httpEngine();
    // Without a ByteArray constructor in the engine, toScriptValue() would only wrap the bytes as
    // an opaque variant, so an invalid value is returned instead.
    if (!engine || !engine->globalObject().property(QStringLiteral("ByteArray")).isFunction())
        return QScriptValue();
    // The ByteArray class registers the engine's conversion of byte arrays.
    return engine->toScriptValue(bytes);
}

QVariant VornHttpConnection::postFragBodyArr(int num)
{
    if (num < 0 || num >= postFragsCnt())
        return QVariant(QString(QLatin1String("")));
    QByteArray bytes = m_bodyReader.readFragment(num);
    return VornBlobCopy(&bytes).copyOutArr();
}

qlonglong VornHttpConnection::postFragBodyObj(int num, QObject* object)
{
    if (num < 0 || num >= postFragsCnt())
        return 0;
    QByteArray bytes = m_bodyReader.readFragment(num);
    return VornBlobCopy(&bytes).copyToObj(object);
}

QString VornHttpConnection::postBodyStr()
{
    return m_bodyReader.isOpen() ? utf8UpToZero(m_bodyReader.readAll()) : QLatin1String("");
}

QScriptValue VornHttpConnection::postBodyObj()
{
    return m_bodyReader.isOpen() ? jsonOrText(utf8UpToZero(m_bodyReader.readAll())) : QScriptValue();
}

QByteArray VornHttpConnection::postBodyByteArr()
{
    return m_bodyReader.isOpen() ? m_bodyReader.readAll() : QByteArray();
}

QVariant VornHttpConnection::postBodyArr()
{
    if (!m_bodyReader.isOpen())
        return QVariantList();
    QByteArray body = m_bodyReader.readAll();
    return VornBlobCopy(&body).copyOutArr();
}
