#include "vornhttpconnection.h"

#include <QRegularExpression>
#include <QScriptEngine>
#include <QAbstractSocket>
#include <QTimer>

#include <cerrno>
#include <sys/socket.h>
#include <sys/uio.h>

#include "funcwrapper.h"
#include "vornhttpconnection_p.h"
#include "vornhttphandler.h"
#include "vorntext.h"
#include "vorntrace.h"

using VornText::fillTemplate;
using VornText::utf8UpToZero;

namespace {
// How long a closing connection waits for the client to stop sending.
const int s_lingerMs = 2000;
const int s_dropDelayMs = 3;

// What the system takes of the two pieces at once, without waiting or
// raising SIGPIPE; 0 when it takes nothing or fails (the socket then meets
// the failure itself and reports it).
qint64 sendNow(int descriptor, const QByteArray& head, const QByteArray& body)
{
    iovec pieces[2] = {{const_cast<char*>(head.constData()), size_t(head.size())},
                       {const_cast<char*>(body.constData()), size_t(body.size())}};
    msghdr message = {};
    message.msg_iov = pieces;
    message.msg_iovlen = 2;
    ssize_t sent;
    do
        sent = ::sendmsg(descriptor, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    while (sent < 0 && errno == EINTR);
    return sent > 0 ? qint64(sent) : 0;
}
}  // namespace

QString VornHttpConnection::extraHeaderText() const
{
    return m_response.extraHeaderText();
}

VornHttpResponse::Context VornHttpConnection::answerContext()
{
    VornHttpResponse::Context context;
    context.localPeer = isLocal();
    // Only a cookie names the host and its lifetime. The server is asked
    // only then: a connection that its server deletes still answers, while
    // the server is half gone.
    if (!m_response.cookieForSend().isEmpty()) {
        context.host = host();
        context.cookieLifeSec = settings().liveTimeNotUseCookieSec;
    }
    context.generatedTime = VornHttpResponse::secondsText(m_requestTimer.elapsed());
    return context;
}

// Authorization and Cookie carry secrets; the logged head shows their names only.
QString VornHttpConnection::maskedRequestHead() const
{
    static const QRegularExpression secrets(QStringLiteral("^((?:authorization|cookie)[ \\t]*:)[^\\r\\n]*"),
                                            QRegularExpression::CaseInsensitiveOption
                                                | QRegularExpression::MultilineOption);
    QString head = request().head.trimmed();
    head.replace(secrets, QStringLiteral("\\1 ***"));
    return head;
}

// The first word is translated only when a line is written; null leaves it empty.
void VornHttpConnection::logExchange(const char* firstWord)
{
    const int threshold = logThreshold();
    if (threshold < 5)
        return;
    const QString first = firstWord ? tr(firstWord) : QString();
    const QString& line = request().requestLine;
    if (threshold == 5) {
        const int eq = line.indexOf(QLatin1Char('='));
        const QString shown = eq < 0 ? line : line.left(eq + 1) + QStringLiteral("...");
        VORN_HTTP_LOG("respFinished", tr("%1 ответ хосту %2 по запросу %3").arg(first, peerAddress(), shown), 4);
    } else if (threshold > 5) {
        VORN_HTTP_LOG("respFinished", fillTemplate(QStringLiteral("%1 %2 %3\r\n=== %4:\r\n%5\r\n=== %6:\r\n%7"),
                                                   {first, tr("ответ хосту"), peerAddress(), tr("запрос"),
                                                    maskedRequestHead(), tr("ответ"),
                                                    QString::fromUtf8(m_response.head()).trimmed()}),
                      5);
    }
}

void VornHttpConnection::applyClosing()
{
    if (m_closeAfterAnswer)
        m_response.markClosing();
}

void VornHttpConnection::writeAnswer()
{
    writeBytes(m_response.head(), m_response.body());
}

// With nothing waiting in the socket, a plain connection hands the bytes to
// the system itself: the socket would switch its write notifier on and off
// for each answer. What the system does not take goes through the socket,
// behind which anything written later queues up.
void VornHttpConnection::writeBytes(const QByteArray& head, const QByteArray& body)
{
    qint64 sent = 0;
    if (!tlsSocket() && m_socket->bytesToWrite() == 0 && socketConnected() && m_socket->socketDescriptor() >= 0)
        sent = sendNow(int(m_socket->socketDescriptor()), head, body);
    const qint64 headLeft = head.size() - sent;
    if (headLeft > 0)
        m_socket->write(head.constData() + sent, headLeft);
    const qint64 bodySent = headLeft < 0 ? -headLeft : 0;
    if (body.size() > bodySent)
        m_socket->write(body.constData() + bodySent, body.size() - bodySent);
}

bool VornHttpConnection::respFinished(bool dynamics)
{
    if (!socketAlive() || m_isFinished)
        return true;
    compressor();
    applyClosing();
    logExchange(dynamics ? QT_TR_NOOP("динамический") : QT_TR_NOOP("статический"));
    writeAnswer();
    return finishAnswer();
}

// The answer leaves at once, without waiting on the socket.
bool VornHttpConnection::finishAnswer()
{
    if (socketConnected())
        m_socket->flush();
    resetRequest();
    if (!m_post.isNull()) {
        if (VornHttpHandler* answering = handler())
            answering->httpSetCurrentConnection(nullptr);
        setPost(nullptr);
    }
    continueAfterAnswer();
    return true;
}

// A pipelining client has its next request in the socket already; no new
// readyRead would come for it.
void VornHttpConnection::continueAfterAnswer()
{
    if (!socketAlive())
        return;
    if (m_closeAfterAnswer) {
        startClosing();
        return;
    }
    if (inputHeld() > 0 || m_input.isDeferred())
        QMetaObject::invokeMethod(this, "slotReadyRead", Qt::QueuedConnection);
}

// Closing with unread bytes in the socket would reset the connection and
// could destroy the answer on its way: the write side is shut once the
// answer is out, and what the client still sends is read and dropped.
void VornHttpConnection::startClosing()
{
    if (m_closing)
        return;
    m_closing = true;
    if (m_input.drain(m_socket) == VornHttpInput::Pull::Ended) {
        socketEnded();
        return;
    }
    if (m_socket->bytesToWrite() == 0)
        halfClose();
}

void VornHttpConnection::halfClose()
{
    if (m_halfClosed)
        return;
    m_halfClosed = true;
    if (isEncrypted() || m_socket->socketDescriptor() < 0) {
        m_socket->disconnectFromHost();
        return;
    }
    ::shutdown(int(m_socket->socketDescriptor()), SHUT_WR);
    QTimer::singleShot(s_lingerMs, this, [this] {
        if (socketAlive())
            m_socket->abort();
    });
}

bool VornHttpConnection::setHeader(const QVariant& header)
{
    if (!socketAlive() || m_isFinished)
        return false;
    const QByteArray bytes = VornHttpResponse::scriptBytes(header);
    if (bytes.isEmpty())
        return false;
    m_response.setCgiHead(bytes, answerContext());
    logCgiHead(bytes);
    compressor();
    applyClosing();
    logExchange(nullptr);
    writeAnswer();
    finishAnswer();
    return true;
}

void VornHttpConnection::logCgiHead(const QByteArray& scriptHead)
{
    const QByteArray& head = m_response.head();
    const QByteArray& body = m_response.body();
    VORN_HTTP_LOG("setHeader", QStringLiteral("получен заголовок от обработчика: %1 байт%2%3")
                                   .arg(QString::number(scriptHead.size()), QStringLiteral("\r\n"), utf8UpToZero(scriptHead)),
                  6);
    if (!body.isEmpty())
        VORN_HTTP_LOG("setHeader", QStringLiteral("получен результат от обработчика: %1 байт").arg(body.size()), 6);
    if (logThreshold() == 4 || logThreshold() == 5)
        VORN_HTTP_LOG("setHeader", QStringLiteral("сформирован ответ header:%1 байт body:%2 байт")
                                       .arg(head.size()).arg(body.size()), 3);
    else if (logThreshold() > 5)
        VORN_HTTP_LOG("setHeader", QStringLiteral("сформирован заголовок: %1 байт%2%3")
                                       .arg(QString::number(head.size()), QStringLiteral("\r\n"), QString::fromUtf8(head)),
                      5);
}

void VornHttpConnection::setBody(const QVariant& var)
{
    m_response.setBody(VornHttpResponse::scriptBytes(var));
}

QString VornHttpConnection::getBodyStr() const
{
    return utf8UpToZero(m_response.body());
}

QString VornHttpConnection::bodyStrNotice() const
{
    return QStringLiteral("writeOnly: call http.%1()").arg(QStringLiteral("getBodyStr"));
}

QVariant VornHttpConnection::bodyArrNotice() const
{
    return QVariant(QStringLiteral("writeOnly: call http.%1()").arg(QStringLiteral("getBodyArr")));
}

void VornHttpConnection::addExtHeader(const QString& param)
{
    m_response.addExtraLine(param);
}

bool VornHttpConnection::respFull(const QVariant& var)
{
    if (!socketAlive())
        return false;
    writeBytes(VornHttpResponse::scriptBytes(var), QByteArray());
    return finishAnswer();
}

void VornHttpConnection::respHeader(const QString& header, bool dynamics, const QDateTime& lastModif)
{
    if (!socketAlive())
        return;
    if (!header.endsWith(QStringLiteral("\r\n"))) {
        respError(500);
        return;
    }
    m_response.setRawHead(header, dynamics, lastModif, answerContext());
    respFinished(dynamics);
}

void VornHttpConnection::respContentType(const QString& contentType, bool dynamics, const QDateTime& lastModif)
{
    if (!socketAlive())
        return;
    m_response.setContentTypeHead(contentType, dynamics, lastModif, answerContext());
    respFinished(dynamics);
}

void VornHttpConnection::respPlainText(const QString& text)
{
    m_response.setBody(text.toUtf8());
    if (socketAlive())
        respContentType(QStringLiteral("text/plain"), true, QDateTime());
}

void VornHttpConnection::respJSON(const QScriptValue& value, const QScriptValue& replacer, uint space)
{
    Q_UNUSED(replacer)
    Q_UNUSED(space)
    if (!socketAlive())
        return;
    const QString type = isIE() != 0 ? QStringLiteral("text/javascript") : QStringLiteral("application/json");
    if (value.isValid() && value.isString() && !value.toString().isEmpty()) {
        m_response.setBody(value.toString().toUtf8());
    } else if (value.isValid()) {
        // The post stringifies the arguments of this very call, replacer and
        // space included, as the script passed them.
        if (VornHttpHandler* answering = handler())
            m_response.setBody(answering->httpStringifyArgs().toUtf8());
    }
    respContentType(type, true, QDateTime());
}

bool VornHttpConnection::respError(int numError, const QString& addDesc)
{
    if (!socketAlive())
        return false;
    m_response.setError(numError, addDesc, answerContext());
    // The post looks up the script's position: only when the line is written.
    if (logPasses(5)) {
        if (VornHttpHandler* answering = handler())
            answering->httpLogJs(VornHttpResponse::statusText(numError), 5);
    }
    respFinished(false);
    return true;
}

void VornHttpConnection::respAuthenticate()
{
    if (!socketAlive())
        return;
    m_response.setAuthenticateHead(answerContext());
    respFinished(false);
}

bool VornHttpConnection::respRedirect(const QString& url)
{
    if (!socketAlive())
        return true;
    if (isLocal()) {
        VornHttpHandler* answering = handler();
        QScriptEngine* engine = answering ? answering->httpEngine() : nullptr;
        QString site;
        if (engine) {
            int line = -1;
            const QStringList info = FuncWrapper::infoDebugJs(engine->currentContext(), engine, line);
            site = QStringLiteral("%1:%2").arg(info.value(0)).arg(line);
        }
        VORN_TRACE << site << "Referer:" << headerValue(QStringLiteral("Referer")) << "  url:" << url;
    }
    m_response.setRedirectHead(url, answerContext());
    respFinished(false);
    return true;
}

void VornHttpConnection::dropAlive()
{
    if (!socketAlive())
        return;
    VORN_HTTP_LOG("dropAlive", QStringLiteral("принудительно разорвать соединение с %1:%2").arg(peerAddress()).arg(peerPort()), 4);
    // Behind a file answer already under way a second answer would land in
    // the file's bytes; the client sees the cut by the missing length.
    if (!isSendingFile()) {
        m_response.setDropHead(answerContext());
        request().requestLine.clear();
        request().head.clear();
        respFinished(false);
    }
    if (socketConnected())
        QTimer::singleShot(s_dropDelayMs, this, &VornHttpConnection::disconnectHost);
}

void VornHttpConnection::answerUnavailable(bool close)
{
    if (!socketAlive() || m_isFinished || isSendingFile())
        return;
    if (close)
        m_closeAfterAnswer = true;
    m_response.setError(503, QString(), answerContext());
    respFinished(false);
}

void VornHttpConnection::disconnectFromHost()
{
    if (socketAlive())
        dropAlive();
}
