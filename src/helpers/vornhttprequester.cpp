/*
 * Sends a script's GET, DELETE, POST and PUT requests one at a time and keeps the answer for the
 * script to read. callFunction takes the script's arguments, send clears the old results and
 * issues the request, takeAnswerPiece gathers the body as it arrives, and slotFinished reads the
 * rest and calls the callback or emits finished. m_reply marks the request whose answer is
 * awaited: signals of another reply change no results. A timeout, a cancellation and an answer
 * that is too long all end through the reply's abort and so take the same path to slotFinished.
 */
#include "vornhttprequester.h"

#include <QAuthenticator>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScriptEngine>
#include <QTimerEvent>

#include "funcwrapper.h"
#include "qurlwrapper.h"
#include "vornblobcopy.h"
#include "vornlog.h"
#include "vornnetworkerrors.h"
#include "vornrequestarguments.h"
#include "vorntext.h"
#include "vorntlspolicy.h"

namespace {

constexpr int kShortestTimeoutMs = 500;
// What the request's thread reads ahead of the answer taken so far.
constexpr qint64 kAnswerPieceBytes = 1048576;
constexpr int kTraceLevel = 2;
constexpr int kTraceSwitchLevel = 1;

bool isCredential(const QString& name)
{
    return name.compare(QLatin1String("Authorization"), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String("Proxy-Authorization"), Qt::CaseInsensitive) == 0;
}

// Credentials never reach the log.
QString shownValue(const QString& name, const QString& value)
{
    return isCredential(name) ? QString(value.size(), QLatin1Char('*')) : value;
}

} // namespace

// The callback starts as the value false, which is not a function, so complete emits the finished
// signal until a script supplies one. The epoch stands for "no date" until an answer brings its
// own.
VornHttpRequester::VornHttpRequester(QObject* server, QObject* post, QScriptEngine* engine)
    : QObject(engine)
    , m_self(false)
    , m_callbackThis(false)
    , m_callback(false)
    , m_post(post)
    , m_server(server)
    , m_engine(engine)
    , m_manager(new QNetworkAccessManager(this))
    , m_hdatetime(QDateTime::fromSecsSinceEpoch(0))
{
    m_manager->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    connect(m_manager, &QNetworkAccessManager::authenticationRequired, this,
            &VornHttpRequester::slotAuthenticationRequired);
    connect(m_manager, &QNetworkAccessManager::finished, this, &VornHttpRequester::slotFinished);
    connect(m_manager, &QNetworkAccessManager::proxyAuthenticationRequired, this,
            &VornHttpRequester::slotProxyAuthenticationRequired);
    connect(m_manager, &QNetworkAccessManager::sslErrors, this, &VornHttpRequester::slotSslErrors);
}

// Nothing may complete or call back while the object goes away.
VornHttpRequester::~VornHttpRequester()
{
    if (m_timerId)
        killTimer(m_timerId);
    // The list is copied because deleting a child changes the original. The children go here,
    // while this object's members still exist, and not later in QObject's destructor.
    const QList<QObject*> children = this->children();
    for (QObject* child : children)
        child->disconnect();
    qDeleteAll(children);
}

void VornHttpRequester::setTraceLog(bool on)
{
    if (on == m_traceLog)
        return;
    m_traceLog = on;
    VLOG(tr("трассировка %1").arg(on ? tr("включена") : tr("выключена")), kTraceSwitchLevel);
}

QScriptValue VornHttpRequester::url() const
{
    return m_engine ? QUrlWrapper::toScriptValueNew(m_engine, m_url) : QScriptValue();
}

void VornHttpRequester::setUrl(const QScriptValue& value)
{
    QUrlWrapper::fromScriptValue(value, m_url);
}

QString VornHttpRequester::header() const
{
    return VornText::utf8UpToZero(m_answer.text);
}

QString VornHttpRequester::errorString() const
{
    // After a success the stored text is "Ok"; the text looked up by error code serves while none
    // is stored, as before the first answer.
    return m_errorText.isEmpty() ? VornNetworkErrors::text(m_error) : m_errorText;
}

void VornHttpRequester::setTimeout(int ms)
{
    // Anything below the shortest timeout turns it off: 499 and -1 both become 0, for which send
    // starts no timer, while 500 stays 500.
    m_timeout = ms < kShortestTimeoutMs ? 0 : ms;
}

bool VornHttpRequester::isTimeout() const
{
    return m_error == QNetworkReply::TimeoutError;
}

bool VornHttpRequester::isCanceled() const
{
    return m_error == QNetworkReply::OperationCanceledError;
}

int VornHttpRequester::data(QByteArray* data)
{
    // A null pointer leaves the body as it is, and the call just returns the body's size.
    if (data)
        m_body = *data;
    return m_body.size();
}

bool VornHttpRequester::abort()
{
    if (m_timerId)
        killTimer(m_timerId);
    m_timerId = 0;
    if (!m_reply)
        return false;
    QNetworkReply* reply = m_reply;
    // The abort emits finished at once, so slotFinished has recorded the cancellation and run the
    // callback before this call returns.
    reply->abort();
    m_reply = nullptr;
    return true;
}

// A line break in a header would end it and let the rest of the text stand
// as headers or a request of its own.
void VornHttpRequester::refuseHeader(const QString& name)
{
    const QString text = tr("перевод строки в заголовке '%1' не допустим").arg(name.trimmed());
    // An exception needs a running script to receive it; outside an evaluation the refusal can
    // only be logged.
    if (m_engine && m_engine->isEvaluating())
        FuncWrapper::throwScript(m_engine->currentContext(), text, QScriptContext::TypeError);
    else
        VLOG(text, LogFailure);
}

void VornHttpRequester::addExtHeader(QString name, QString val)
{
    if (m_traceLog)
        VLOG(QStringLiteral("%1: %2").arg(name, shownValue(name.trimmed(), val)), kTraceLevel);
    // The texts are checked before they are trimmed, so a line break at either end is not quietly
    // cut off first.
    if (VornMultipartBody::breaksHeaderLine(name) || VornMultipartBody::breaksHeaderLine(val)) {
        refuseHeader(name);
        return;
    }
    m_addedHeaders.insert(name.trimmed(), val.trimmed());
}

bool VornHttpRequester::setScriptValueThis(QScriptValue scriptValue)
{
    QScriptEngine* engine = scriptValue.engine();
    // Only the script value that wraps this very object is accepted; for another one nothing is
    // installed. The value becomes the callback's `this` when the script names none, and it
    // carries the request functions, which read their arguments from the script context.
    if (scriptValue.toQObject() != this || !engine)
        return false;
    m_self = scriptValue;
    FuncWrapper::createFunc(engine, scriptValue, "del", callFunction<Verb::Delete>, 1);
    FuncWrapper::createFunc(engine, scriptValue, "get", callFunction<Verb::Get>, 1);
    FuncWrapper::createFunc(engine, scriptValue, "post", callFunction<Verb::Post>, 2);
    FuncWrapper::createFunc(engine, scriptValue, "put", callFunction<Verb::Put>, 2);
    return true;
}

void VornHttpRequester::slotAuthenticationRequired(QNetworkReply* reply, QAuthenticator* authenticator)
{
    Q_UNUSED(reply)
    if (!authenticator)
        return;
    authenticator->setUser(m_user);
    authenticator->setPassword(m_password);
}

// The manager is set to use no proxy, so there are no credentials to give. An authenticator left
// unfilled makes Qt end the request with an error.
void VornHttpRequester::slotProxyAuthenticationRequired(QNetworkProxy proxy, QAuthenticator* authenticator)
{
    Q_UNUSED(proxy)
    Q_UNUSED(authenticator)
}

void VornHttpRequester::slotSslErrors(QNetworkReply* reply, QList<QSslError> errors)
{
    if (!reply)
        return;
    // The server's property is read anew each time, so a change counts from the next handshake
    // with errors. Without a server it is taken as false.
    const bool selfSignedAllowed = m_server && m_server->property("ignoreSelfSignSsl").toBool();
    for (const QString& refusal : VornTlsPolicy::settle(reply, errors, selfSignedAllowed))
        VLOG(refusal, LogFailure);
}

QVariant VornHttpRequester::rawHeaders() const
{
    return m_answer.scriptMap();
}

void VornHttpRequester::setPostBody(QScriptValue variant)
{
    using Kind = VornMultipartBody::Kind;
    if (variant.isString()) {
        // A string goes out as UTF-8 text. Wrapped QObjects, values with internal data and plain
        // values such as numbers go out as bytes; they are tested before the last branch because a
        // wrapped QObject is an object too. What remains, such as {a: 1}, is sent as JSON.
        m_postBody.setBody(variant.toString().toUtf8(), Kind::Text);
    } else if (variant.isQObject() || variant.data().isValid() || !variant.isObject()) {
        QByteArray bytes;
        VornBlobCopy(&bytes).copyFrom(variant, true, false);
        m_postBody.setBody(bytes, Kind::Bytes);
    } else {
        m_postBody.setBody(jsonCall("stringify", variant).toString().toUtf8(), Kind::Json);
    }
}

void VornHttpRequester::appendPostFrag(QVariant frag, QString name, QString filename, QString contentType)
{
    QByteArray bytes;
    VornBlobCopy(&bytes).copyFrom(frag, true, false);
    // A part that is not accepted is reported as a refused Content-Type, which throws if a script
    // is running.
    if (!m_postBody.appendPart(bytes, name, filename, contentType))
        refuseHeader(QStringLiteral("Content-Type"));
}

void VornHttpRequester::appendPostFrag(QObject* object, QString name, QString filename, QString contentType)
{
    QByteArray bytes;
    VornBlobCopy(&bytes).copyFrom(object, true);
    if (!m_postBody.appendPart(bytes, name, filename, contentType))
        refuseHeader(QStringLiteral("Content-Type"));
}

QString VornHttpRequester::respStr() const
{
    return VornText::utf8UpToZero(m_body);
}

QVariant VornHttpRequester::respArr() const
{
    // The copying helper wants a pointer it may write through, which this const method cannot give
    // to m_body; the copy shares its data until one side changes.
    QByteArray bytes = m_body;
    return VornBlobCopy(&bytes).copyOutArr();
}

int VornHttpRequester::respObj(QObject* object)
{
    return int(VornBlobCopy(&m_body).copyToObj(object));
}

QScriptValue VornHttpRequester::respObj()
{
    // The comparison is exact: a type with parameters after it comes back as a string, not as a
    // parsed object.
    if (m_htype == QLatin1String("application/json"))
        return jsonCall("parse", respStr());
    return QScriptValue(respStr());
}

// JSON of the requester's own engine, never of another thread's.
QScriptValue VornHttpRequester::jsonCall(const char* function, const QScriptValue& argument) const
{
    if (!m_engine)
        return QScriptValue();
    QScriptValue json = m_engine->globalObject().property(QStringLiteral("JSON"));
    return json.property(QLatin1String(function)).call(json, QScriptValueList{argument});
}

void VornHttpRequester::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timerId)
        return;
    // A timer started by startTimer repeats until it is killed, and the timeout must fire once.
    killTimer(m_timerId);
    m_timerId = 0;
    if (!m_reply)
        return;
    // Set before the abort, because readAnswer keeps an error that is already there; otherwise the
    // timeout would be recorded as a cancellation.
    m_error = QNetworkReply::TimeoutError;
    QNetworkReply* reply = m_reply;
    reply->abort();
    m_reply = nullptr;
}

template <VornHttpRequester::Verb verb>
QScriptValue VornHttpRequester::callFunction(QScriptContext* context, QScriptEngine* engine)
{
    Q_UNUSED(engine)
    auto* requester = qobject_cast<VornHttpRequester*>(context->thisObject().toQObject());
    // A call on a foreign `this`, or during a running request, returns false before it changes
    // anything, so the running request keeps its URL and callback.
    if (!requester || requester->isBusy())
        return false;
    const VornRequestArguments arguments = VornRequestArguments::parse(context);
    if (arguments.hasRaw)
        requester->m_raw = arguments.raw;
    // Arguments left out keep what was set before, so get() without a URL repeats the last one.
    // The callback is different: complete clears it after one use.
    if (arguments.url.isValid())
        requester->m_url = arguments.url;
    if (arguments.callback.isValid()) {
        requester->m_callback = arguments.callback;
        requester->m_callbackThis = arguments.callbackThis;
    }
    return requester->send(verb);
}

void VornHttpRequester::resetResults()
{
    // This must happen before a request is issued: takeAnswerPiece appends to m_body, and
    // readAnswer lets an error that is not zero stand.
    m_hlenght = 0;
    m_error = 0;
    m_httpStatus = 0;
    m_hdatetime = QDateTime::fromSecsSinceEpoch(0);
    m_errorText.clear();
    m_body.clear();
    m_answer = VornHttpAnswerHeaders();
    m_htype.clear();
    m_reply = nullptr;
}

// Each call starts from a new request: headers of one call never go out
// with the next.
QNetworkRequest VornHttpRequester::freshRequest(Verb verb) const
{
    QNetworkRequest request(m_url);
    for (auto it = m_addedHeaders.cbegin(); it != m_addedHeaders.cend(); ++it)
        request.setRawHeader(it.key().toLocal8Bit(), it.value().toLocal8Bit());
    const bool sendsBody = verb == Verb::Post || verb == Verb::Put;
    request.setPriority(sendsBody ? QNetworkRequest::HighPriority : QNetworkRequest::NormalPriority);
    return request;
}

// Header names are matched as HTTP matches them, whatever the script's
// letter case.
bool VornHttpRequester::hasAddedHeader(const QString& name) const
{
    for (auto it = m_addedHeaders.cbegin(); it != m_addedHeaders.cend(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void VornHttpRequester::traceRequest(const QNetworkRequest& request, const QByteArray& body, const char* function)
{
    if (!m_traceLog)
        return;
    QString headers;
    for (const QByteArray& name : request.rawHeaderList()) {
        const QString text = QString::fromLocal8Bit(name);
        headers += QStringLiteral("%1: %2\r\n").arg(text, shownValue(text, QString::fromLocal8Bit(request.rawHeader(name))));
    }
    VLOG_FROM(this, __FILE__, function, QStringLiteral("headers\n%1").arg(headers), kTraceLevel);
    VLOG_FROM(this, __FILE__, function, QStringLiteral("postBody\n%1").arg(VornText::utf8UpToZero(body)), kTraceLevel);
}

QNetworkReply* VornHttpRequester::issue(Verb verb, QNetworkRequest& request)
{
    if (verb == Verb::Get)
        return m_manager->get(request);
    if (verb == Verb::Delete)
        return m_manager->deleteResource(request);
    const char* function = verb == Verb::Post ? "methPost" : "methPut";
    // The body is either a device or a byte array; the generic parameter lets the compiler choose
    // the matching overload of post or put.
    const auto send = [this, verb, &request](const auto& body) {
        return verb == Verb::Post ? m_manager->post(request, body) : m_manager->put(request, body);
    };
    // A device goes before the raw flag and the stored body. Qt reads it while sending, so it must
    // live until the reply has finished, and the trace shows an empty body because reading it
    // there would use it up.
    if (m_postDevice) {
        traceRequest(request, QByteArray(), function);
        return send(m_postDevice.data());
    }
    // Raw bytes go out as stored, and no Content-Type or Content-Length is set here.
    if (m_raw) {
        traceRequest(request, m_postBody.bytes(), function);
        return send(m_postBody.bytes());
    }
    const QByteArray body = m_postBody.outgoing();
    // A Content-Type added by the script wins, in whatever letter case, while the length is always
    // that of the body actually sent.
    if (!hasAddedHeader(QStringLiteral("Content-Type")))
        request.setRawHeader("Content-Type", m_postBody.contentType());
    request.setRawHeader("Content-Length", QByteArray::number(body.size()));
    traceRequest(request, body, function);
    return send(body);
}

bool VornHttpRequester::send(Verb verb)
{
    resetResults();
    if (verb == Verb::Get || verb == Verb::Delete)
        m_postDevice = nullptr;
    QNetworkRequest request = freshRequest(verb);
    QPointer<QNetworkReply> reply = issue(verb, request);
    m_reply = reply;
    connect(reply, &QNetworkReply::uploadProgress, this, &VornHttpRequester::uploadProgress);
    connect(reply, &QNetworkReply::downloadProgress, this, &VornHttpRequester::downloadProgress);
    // Qt stops reading from the connection while this much lies unread, so the length check in
    // takeAnswerPiece comes before much more than the limit is in memory.
    reply->setReadBufferSize(kAnswerPieceBytes);
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { takeAnswerPiece(reply); });
    if (m_timerId)
        killTimer(m_timerId);
    // The timer starts once per call and progress does not restart it: it limits the whole
    // exchange, so a download that is still flowing is ended too.
    m_timerId = m_timeout > 0 ? startTimer(m_timeout, Qt::CoarseTimer) : 0;
    if (!m_asinc && reply && !reply->isFinished()) {
        // Other events of the thread go on meanwhile; a call on this object
        // is refused as busy until the answer is in.
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // A reply deleted before it finishes would otherwise leave the loop running. This can
        // happen when the requester itself is destroyed meanwhile, so nothing after the loop may
        // touch its members.
        connect(reply, &QObject::destroyed, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

bool VornHttpRequester::takeAnswerPiece(QNetworkReply* reply)
{
    if (!reply || reply != m_reply)
        return false;
    const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    // An announced length over the limit is refused before the body is gathered. Without that
    // header the value is 0, and the running sum decides instead.
    if (announced <= kMaxAnswerBytes && m_body.size() + reply->bytesAvailable() <= kMaxAnswerBytes) {
        m_body += reply->readAll();
        return true;
    }
    // The error and its text must be in place before the abort below, which runs slotFinished at
    // once; readAnswer then keeps them.
    m_error = QNetworkReply::UnknownContentError;
    m_errorText = tr("ответ длиннее %1 байт").arg(kMaxAnswerBytes);
    m_body.clear();
    VLOG_FROM(this, __FILE__, "takeAnswerPiece", m_errorText + QStringLiteral(": ") + reply->url().toString(), LogFailure);
    reply->abort();
    return false;
}

void VornHttpRequester::readAnswer(QNetworkReply* reply)
{
    if (m_timerId)
        killTimer(m_timerId);
    m_timerId = 0;
    // Added headers serve one request; the script adds them again for the next.
    m_addedHeaders.clear();
    m_httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Qt reports a status such as 404 as an error as well, so m_error is set then, yet the body is
    // still read below. An error stored earlier, by the timer or the length check, goes before the
    // reply's own.
    if (m_error != 0 || reply->error() != QNetworkReply::NoError) {
        if (m_error == 0)
            m_error = reply->error();
        if (m_errorText.isEmpty())
            m_errorText = reply->errorString();
    } else {
        m_errorText = QStringLiteral("Ok");
    }
    // An aborted reply is closed and has nothing more to give.
    if (reply->isOpen())
        takeAnswerPiece(reply);
    m_htype = QString::fromUtf8(reply->rawHeader("Content-Type"));
    // Without a Content-Length, as in a chunked answer, this gives 0; the size of the body is the
    // one to trust then.
    m_hlenght = reply->header(QNetworkRequest::ContentLengthHeader).toInt();
    m_hdatetime = reply->header(QNetworkRequest::LastModifiedHeader).toDateTime();
    m_answer = VornHttpAnswerHeaders::fromPairs(reply->rawHeaderPairs(), m_httpStatus);
}

void VornHttpRequester::slotFinished(QNetworkReply* reply)
{
    if (!reply) {
        resetResults();
        m_postDevice = nullptr;
        m_error = VornNetworkErrors::kBadReply;
        m_errorText = QStringLiteral("Bad reply");
        VLOG_NS(m_errorText, LogFailure);
        emit finished();
        return;
    }
    if (reply != m_reply) {
        // An answer this object no longer waits for.
        reply->deleteLater();
        return;
    }
    readAnswer(reply);
    // Released before complete runs, so that the callback can start the next request on this
    // object.
    m_reply = nullptr;
    m_postDevice = nullptr;
    if (reply->isRunning())
        reply->abort();
    if (reply->isOpen())
        reply->close();
    // The reply is still emitting the signal handled here, so it may only be deleted later, from
    // the event loop.
    reply->deleteLater();
    complete();
}

// The callback is taken before it runs, so a request it starts keeps the
// callback of its own.
void VornHttpRequester::complete()
{
    if (!m_callback.isFunction()) {
        emit finished();
        return;
    }
    QScriptValue callback = m_callback;
    m_callback = QScriptValue(false);
    // Without a usable `this` from the script, the callback gets the requester's own script value.
    // The finished signal is not emitted on this path.
    callback.call(m_callbackThis.isObject() ? m_callbackThis : m_self);
    reportCallbackException(callback.engine());
}

// An exception of a callback outside any evaluation is reported as the
// engine reports those of signal handlers; inside one it reaches the script.
void VornHttpRequester::reportCallbackException(QScriptEngine* engine)
{
    if (!engine || engine->isEvaluating() || !engine->hasUncaughtException())
        return;
    QMetaObject::invokeMethod(engine, "signalHandlerException", Qt::DirectConnection,
                              Q_ARG(QScriptValue, engine->uncaughtException()));
    // Left in place, the exception would still be found by the next check of the engine and be
    // taken for a new one.
    engine->clearExceptions();
}
