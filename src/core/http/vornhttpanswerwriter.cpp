#include "vornhttpanswerwriter.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTimer>

#include <cerrno>
#include <sys/socket.h>
#include <sys/uio.h>

#include "vornhttpdeflate.h"
#include "vornhttpexchange.h"
#include "vornhttplog.h"
#include "vornmimetypes.h"
#include "vorntext.h"

using VornText::fillTemplate;
using VornText::utf8UpToZero;

namespace {
// How long a closing connection waits for the client to stop sending.
const int s_lingerMs = 2000;
// The compressor's lines are written from this threshold on, at one below.
const int s_compressorTraceFrom = 7;
const int s_textTestLevel = 5;

// What the system takes of the two pieces at once, without waiting or
// raising SIGPIPE; 0 when it takes nothing or fails (the socket then meets
// the failure itself and reports it). `flags` may add MSG_MORE.
qint64 sendNow(int descriptor, const QByteArray& head, const QByteArray& body, int flags)
{
    iovec pieces[2] = {{const_cast<char*>(head.constData()), size_t(head.size())},
                       {const_cast<char*>(body.constData()), size_t(body.size())}};
    msghdr message = {};
    message.msg_iov = pieces;
    message.msg_iovlen = 2;
    ssize_t sent;
    do
        sent = ::sendmsg(descriptor, &message, MSG_NOSIGNAL | MSG_DONTWAIT | flags);
    while (sent < 0 && errno == EINTR);
    return sent > 0 ? qint64(sent) : 0;
}

// The log's texts belong to the connection, whose scripts see them.
QString translated(const char* text)
{
    return QCoreApplication::translate("VornHttpConnection", text);
}
}  // namespace

VornHttpAnswerWriter::VornHttpAnswerWriter(VornHttpExchange& exchange) : m_exchange(exchange)
{
}

void VornHttpAnswerWriter::write(const char* firstWord)
{
    compress();
    m_exchange.markClosing();
    logExchange(firstWord);
    const VornHttpResponse& response = m_exchange.response;
    writeBytes(response.head(), response.body());
}

void VornHttpAnswerWriter::writeScriptHead(const QByteArray& scriptHead)
{
    m_exchange.response.setCgiHead(scriptHead, m_exchange.answerContext());
    logScriptHead(scriptHead);
    write(nullptr);
}

void VornHttpAnswerWriter::writeRaw(const QByteArray& answer)
{
    writeBytes(answer, QByteArray());
}

// With nothing waiting in the socket, a plain connection hands the bytes to
// the system itself: the socket would switch its write notifier on and off
// for each answer. What the system does not take goes through the socket,
// behind which anything written later queues up.
void VornHttpAnswerWriter::writeBytes(const QByteArray& head, const QByteArray& body)
{
    writeBytes(head, body, 0);
}

// The system holds the head back until the file's bytes join it: one
// segment carries both, and the client is woken once for the answer.
void VornHttpAnswerWriter::writeHeadOfFileDirect(const QByteArray& head)
{
    writeBytes(head, QByteArray(), MSG_MORE);
}

void VornHttpAnswerWriter::writeBytes(const QByteArray& head, const QByteArray& body, int flags)
{
    QAbstractSocket* socket = m_exchange.socket;
    // The peer is gone: also for an answer that a script gives from its
    // handler of closed, said from below.
    if (!socket->isValid())
        return;
    qint64 sent = 0;
    const int descriptor = m_exchange.tlsSocket() || socket->bytesToWrite() > 0 ? -1 : m_exchange.openDescriptor();
    if (descriptor >= 0)
        sent = sendNow(descriptor, head, body, flags);
    const qint64 headLeft = head.size() - sent;
    if (headLeft > 0)
        socket->write(head.constData() + sent, headLeft);
    const qint64 bodySent = headLeft < 0 ? -headLeft : 0;
    if (body.size() > bodySent && socket->isValid())
        socket->write(body.constData() + bodySent, body.size() - bodySent);
    // A write that found the peer gone left the socket without its
    // descriptor and said nothing: said and ended here, as a buffered
    // socket says and ends itself.
    if (m_exchange.socketConnected() && !socket->isValid()) {
        emit socket->errorOccurred(socket->error());
        if (m_exchange.socketAlive())
            m_exchange.socket->abort();
    }
}

void VornHttpAnswerWriter::flush()
{
    if (m_exchange.socketConnected())
        m_exchange.socket->flush();
}

// Closing with unread bytes in the socket would reset the connection and
// could destroy the answer on its way.
bool VornHttpAnswerWriter::startClosing()
{
    if (!m_exchange.state.closingBegins())
        return true;
    if (m_exchange.input.drain(m_exchange.socket) == VornHttpInput::Pull::Ended)
        return false;
    if (m_exchange.socket->bytesToWrite() == 0)
        halfClose();
    return true;
}

void VornHttpAnswerWriter::closeWhenWritten()
{
    if (m_exchange.socketAlive() && m_exchange.socket->bytesToWrite() == 0)
        halfClose();
}

void VornHttpAnswerWriter::halfClose()
{
    if (!m_exchange.state.halfClosing())
        return;
    QAbstractSocket* socket = m_exchange.socket;
    const int descriptor = m_exchange.openDescriptor();
    if (m_exchange.isEncrypted() || descriptor < 0) {
        socket->disconnectFromHost();
        return;
    }
    ::shutdown(descriptor, SHUT_WR);
    VornHttpExchange& exchange = m_exchange;
    QTimer::singleShot(s_lingerMs, exchange.owner, [&exchange] {
        if (exchange.socketAlive())
            exchange.socket->abort();
    });
}

void VornHttpAnswerWriter::traceCompressor(const QString& text)
{
    if (logThreshold() >= s_compressorTraceFrom)
        VORN_EXCHANGE_LOG("compressor", text, s_compressorTraceFrom - 1);
}

bool VornHttpAnswerWriter::isTextContent(const QByteArray& body, const QByteArray& head, const QString& fileName)
{
    QString reason;
    const VornHttpRequest& request = m_exchange.request();
    if (VornMimeTypes::isTextContent({body, head, fileName, request.fileSuffix, m_exchange.mimeType}, &reason))
        return true;
    if (!reason.isEmpty() && logThreshold() > s_textTestLevel)
        VORN_EXCHANGE_LOG("isTextContent", reason, s_textTestLevel);
    return false;
}

// Shrinks a text answer for a client that takes deflate; any refusal leaves
// the answer as it is.
void VornHttpAnswerWriter::compress()
{
    VornHttpResponse& response = m_exchange.response;
    const QByteArray& body = response.body();
    if (body.isEmpty())
        return;
    traceCompressor(QStringLiteral("приступить к сжатию"));
    // Short bodies first: most answers end here without asking the host.
    if (body.size() < VornHttpDeflate::s_minimumSize)
        return;
    if (!m_exchange.settings().compressor) {
        traceCompressor(QStringLiteral("сжатие запрещено"));
        return;
    }
    // A head that says an encoding already is never compressed twice,
    // whichever answer method wrote it.
    if (!VornHttpDeflate::headAllows(response.head())) {
        traceCompressor(QStringLiteral("контент уже сжат"));
        return;
    }
    if (!VornHttpDeflate::accepted(m_exchange.request().headerValue(QStringLiteral("Accept-Encoding")))) {
        traceCompressor(QStringLiteral("не поддерживается браузером"));
        return;
    }
    if (!isTextContent(body, response.head(), m_exchange.request().path)) {
        traceCompressor(QStringLiteral("не подлежит сжатию"));
        return;
    }
    traceCompressor(QStringLiteral("сжать содержимое"));
    const QByteArray packed = VornHttpDeflate::compress(body);
    const int oldSize = body.size();
    response.setHead(VornHttpDeflate::announce(response.head(), oldSize, packed.size()));
    response.setBody(packed);
    traceCompressor(QStringLiteral("сжатие данных: %1 -> %2").arg(oldSize).arg(packed.size()));
}

// Authorization and Cookie carry secrets; the logged head shows their names only.
QString VornHttpAnswerWriter::maskedRequestHead() const
{
    static const QRegularExpression secrets(QStringLiteral("^((?:authorization|cookie)[ \\t]*:)[^\\r\\n]*"),
                                            QRegularExpression::CaseInsensitiveOption
                                                | QRegularExpression::MultilineOption);
    QString head = m_exchange.request().head.text().trimmed();
    head.replace(secrets, QStringLiteral("\\1 ***"));
    return head;
}

// The first word is translated only when a line is written.
void VornHttpAnswerWriter::logExchange(const char* firstWord)
{
    const int threshold = logThreshold();
    if (threshold < 5)
        return;
    const QString first = firstWord ? translated(firstWord) : QString();
    const QString& line = m_exchange.request().requestLine;
    if (threshold == 5) {
        const int eq = line.indexOf(QLatin1Char('='));
        const QString shown = eq < 0 ? line : line.left(eq + 1) + QStringLiteral("...");
        VORN_EXCHANGE_LOG("respFinished", translated("%1 ответ хосту %2 по запросу %3")
                                              .arg(first, m_exchange.peerAddress(), shown), LogDetail);
    } else if (threshold > 5) {
        VORN_EXCHANGE_LOG("respFinished", fillTemplate(QStringLiteral("%1 %2 %3\r\n=== %4:\r\n%5\r\n=== %6:\r\n%7"),
                                                       {first, translated("ответ хосту"), m_exchange.peerAddress(),
                                                        translated("запрос"), maskedRequestHead(), translated("ответ"),
                                                        QString::fromUtf8(m_exchange.response.head()).trimmed()}),
                          LogVerbose);
    }
}

void VornHttpAnswerWriter::logScriptHead(const QByteArray& scriptHead)
{
    const QByteArray& head = m_exchange.response.head();
    const QByteArray& body = m_exchange.response.body();
    VORN_EXCHANGE_LOG("setHeader", QStringLiteral("получен заголовок от обработчика: %1 байт%2%3")
                                       .arg(QString::number(scriptHead.size()), QStringLiteral("\r\n"),
                                            utf8UpToZero(scriptHead)),
                      LogDump);
    if (!body.isEmpty())
        VORN_EXCHANGE_LOG("setHeader", QStringLiteral("получен результат от обработчика: %1 байт").arg(body.size()), LogDump);
    if (logThreshold() == 4 || logThreshold() == 5)
        VORN_EXCHANGE_LOG("setHeader", QStringLiteral("сформирован ответ header:%1 байт body:%2 байт")
                                           .arg(head.size()).arg(body.size()), LogDebug);
    else if (logThreshold() > 5)
        VORN_EXCHANGE_LOG("setHeader", QStringLiteral("сформирован заголовок: %1 байт%2%3")
                                           .arg(QString::number(head.size()), QStringLiteral("\r\n"),
                                                QString::fromUtf8(head)),
                          LogVerbose);
}
