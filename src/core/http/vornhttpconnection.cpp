/*
 * Ties one client socket to the reader of requests, the flow that judges them, the post that
 * answers and the writers of the answer. slotReadyRead() pulls bytes and asks the flow, act()
 * carries out its verdict, and a scheduled answer reaches the post through response(). The post
 * calls one of the resp methods; finishAnswer() then frees the post and decides whether to read
 * on, wait or close. A file answer leaves in portions instead, driven by continueFile(). The
 * exchange in the private object holds the state they share, and the socket in it can be gone at
 * nearly any step.
 */
#include "vornhttpconnection.h"

#include <QCoreApplication>
#include <QNetworkProxy>
#include <QScriptEngine>
#include <QSslCipher>
#include <QSslSocket>
#include <QTimer>

#include <sys/socket.h>

#include "funcwrapper.h"
#include "vornanswerdelay.h"
#include "vornblobcopy.h"
#include "vornhttpcgienvironment.h"
#include "vornhttpaddress.h"
#include "vornhttpconnection_p.h"
#include "vornhttpconnectiontable.h"
#include "vornhttpdeadline.h"
#include "vornhttphandler.h"
#include "vornhttplifelog.h"
#include "vornhttplog.h"
#include "vornmimetypes.h"
#include "vornmonotonicclock.h"
#include "vorntext.h"
#include "vorntrace.h"
#include "vornvaluenesting.h"

using Args = VornHttpRequest::Args;
using Action = VornHttpRequestFlow::Action;
using After = VornHttpAnswerCompletion::After;
using VornText::utf8UpToZero;

namespace {
// setupSocket() raises it before use, so the first connection is number 1.
int s_connectionCounter = 0;
// Bytes behind a request whose answer is pending stay in the socket; the
// bound holds a whole head and makes a streaming client wait instead of
// filling memory.
const qint64 s_socketReadBuffer = 2 * VornHttpRequestParser::s_maxHead;
// A closed connection is deleted after this pause; while a post still holds
// it, deletion is tried again at the longer interval.
const int s_deleteDelayMs = 50;
const int s_heldDeleteRetryMs = 1000;
// The pause dropAlive() leaves between writing a last answer and disconnecting.
const int s_dropDelayMs = 3;

// An empty content type means that the script named none. The flag starts false for respFile() and
// true for respFileRaw().
struct FileOptions
{
    QString contentType;
    bool saveToDisk;
};

// The two optional arguments may come in either order: the first string is
// the content type, the first bool the save-to-disk flag.
FileOptions fileOptions(const QVariant& first, const QVariant& second, bool defaultSave)
{
    FileOptions options{QString(), defaultSave};
    bool haveType = false;
    bool haveSave = false;
    // Each field is filled once. The arguments (true, "text/css") and ("text/css", true) give the
    // same result; of two strings the second is ignored. A value of another type, such as that of
    // an argument left out, changes nothing.
    for (const QVariant& value : {first, second}) {
        if (!haveType && value.type() == QVariant::String) {
            options.contentType = value.toString();
            haveType = true;
        } else if (!haveSave && value.type() == QVariant::Bool) {
            options.saveToDisk = value.toBool();
            haveSave = true;
        }
    }
    return options;
}
}  // namespace

void VornHttpConnection::setIdleTimeoutMs(int ms)
{
    VornHttpDeadline::setIdleTimeoutMs(ms);
}

quint64 VornHttpConnection::headsRead()
{
    return VornHttpRequestReader::headsRead();
}

// The parent is used twice: as the host, if it implements that interface, and as the object the
// connection returns to when no post holds it. A parent of another kind leaves the host null,
// which is why the host is tested before use. The idle callback is queued, so idleTimeOver() runs
// from the event loop and not inside the timer's own call; the request callback runs directly.
VornHttpConnection::VornHttpConnection(QObject* parent)
    : QObject(parent),
      d(std::make_unique<VornHttpConnectionPrivate>(
          this, dynamic_cast<VornHttpHost*>(parent),
          [this] { QMetaObject::invokeMethod(this, &VornHttpConnection::idleTimeOver, Qt::QueuedConnection); },
          [this] { requestTimedOut(); }))
{
    d->serverObject = parent;
}

VornHttpConnection::VornHttpConnection(QObject* parent, QObject* socket) : VornHttpConnection(parent)
{
    // An object that is no socket becomes null here, and setupSocket() then leaves out the wiring.
    setupSocket(qobject_cast<QAbstractSocket*>(socket));
}

VornHttpConnection::VornHttpConnection(QObject* parent, qintptr socketDescriptor) : VornHttpConnection(parent)
{
    // A QSslSocket serves both kinds of client: until a handshake is started it behaves as a plain
    // TCP socket.
    auto* socket = new QSslSocket(this);
    socket->setSocketDescriptor(socketDescriptor, QAbstractSocket::ConnectedState, QIODevice::ReadWrite);
    setupSocket(socket);
}

// Shared by both public ways of construction. The socket is adopted first, because the wiring, the
// TLS key and the idle timer below all depend on socketAlive().
void VornHttpConnection::setupSocket(QAbstractSocket* socket)
{
    VornHttpExchange& x = d->exchange;
    setObjectName(QStringLiteral("http"));
    d->language = x.settings().language;
    d->cookieObj = QVariant(false);
    d->tag = QVariant(0);
    d->uniqId = ++s_connectionCounter;
    x.adoptSocket(socket);
    x.resetRequest();

    bool tls = false;
    if (x.socketAlive()) {
        socket->setProxy(QNetworkProxy::NoProxy);
        socket->setReadBufferSize(s_socketReadBuffer);
        // An answer that leaves in more than one write must not wait for
        // the client's delayed acknowledgement.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // The host decides whether this socket speaks TLS; without a host it stays plain.
        tls = x.host && x.host->httpSetSslPrivateKey(socket);
        socket->setParent(this);
        // With descriptor 27 a TLS socket is named https_socket_27 and a plain one http_socket_27.
        socket->setObjectName(QStringLiteral("http%1_socket_%2")
                                  .arg(tls ? QStringLiteral("s") : QString())
                                  .arg(socket->socketDescriptor()));
        // Read where the socket reports its bytes: a queued call would cost
        // every request one more pass of the event loop.
        connect(socket, &QIODevice::readyRead, this, &VornHttpConnection::slotReadyRead);
        // Only a file on its way and a closing connection act on written
        // bytes; other answers post no event for them.
        connect(socket, &QIODevice::bytesWritten, this, &VornHttpConnection::queueBytesWritten);
        // Queued, so that slotDisconnected() runs after the socket's own call has returned and not
        // in the middle of a read or write.
        connect(socket, &QAbstractSocket::disconnected, this, &VornHttpConnection::slotDisconnected,
                Qt::QueuedConnection);
        if (QSslSocket* ssl = x.tlsSocket()) {
            connect(ssl, &QSslSocket::encrypted, this, &VornHttpConnection::slotHttp_encrypted, Qt::QueuedConnection);
            connect(ssl, &QSslSocket::encryptedBytesWritten, this, &VornHttpConnection::encryptedBytesWritten);
        }
        // Connected directly while disconnected is queued: the flow hears of the error before
        // slotDisconnected() runs.
        connect(socket, &QAbstractSocket::errorOccurred, this, &VornHttpConnection::errorConnection);
    }

    // Counted from the accept too: a client that never sends would otherwise
    // hold its connection for ever.
    if (x.socketAlive())
        x.idleTimer.start(VornHttpDeadline::idleTimeoutMs());

    // The short form leaves the TLS mark out.
    const QString ssl = tls && logThreshold() >= 5 ? QStringLiteral(" SSL") : QString();
    VORN_HTTP_LOG("VornHttpConnect", lifeLine(QStringLiteral("новое соединение")) + ssl, VornHttpLifeLog::level(4, 1));
}

QString VornHttpConnection::lifeLine(const QString& event) const
{
    return VornHttpLifeLog::line(d->exchange, d->uniqId, event);
}

// The state is tested here to spare the event and again in slotBytesWritten(), because it may
// change before the queued call runs.
void VornHttpConnection::queueBytesWritten(qint64 len)
{
    const VornHttpExchange& x = d->exchange;
    if (x.state.isClosing() || x.state.isDraining() || x.fileAnswer.isTransferring())
        QMetaObject::invokeMethod(this, [this, len] { slotBytesWritten(len); }, Qt::QueuedConnection);
}

// On TLS, bytesWritten counts plain bytes on their way into encryption, and the encrypted ones
// leave later. A draining connection waits for the latter, so their signal counts too.
void VornHttpConnection::encryptedBytesWritten(qint64 len)
{
    if (d->exchange.state.isDraining())
        queueBytesWritten(len);
}

qint64 VornHttpConnection::inputHeld() const
{
    return d->exchange.inputHeld();
}

void VornHttpConnection::setTable(VornHttpConnectionTable* table)
{
    VornHttpExchange& x = d->exchange;
    d->table = table;
    // A null table detaches the connection from the idle list as well.
    x.idle.attach(table ? &table->idleList() : nullptr);
    // A connection may stand in the idle list only while it can be closed without loss: connected,
    // between two requests and with no input left unread.
    if (table && x.socketConnected() && x.parser.awaitsRequest() && !x.holdsUnreadInput())
        x.idle.join();
}

void VornHttpConnection::leaveTable()
{
    VornHttpConnectionTable* table = d->table;
    if (!table)
        return;
    // Detached before the table is told, so a call that comes back here finds no table and returns
    // at once.
    setTable(nullptr);
    table->remove(this);
}

bool VornHttpConnection::closeIfIdle()
{
    VornHttpExchange& x = d->exchange;
    // Bytes may have arrived since the connection joined the idle list. It is then no longer idle,
    // so it leaves the list, stays open, and false tells the caller that no place was freed.
    if (x.inputWaiting()) {
        x.idle.leave();
        return false;
    }
    // Its place in the table is free at once, without waiting for the queued slotDisconnected().
    leaveTable();
    VORN_HTTP_LOG("closeIfIdle", lifeLine(QStringLiteral("закрыто простаивающее соединение ради нового")),
                  VornHttpLifeLog::level(3, 4));
    disconnectHost();
    return true;
}

QHostAddress VornHttpConnection::peerHostAddress() const
{
    return d->exchange.socketAlive() ? d->exchange.socket->peerAddress() : QHostAddress();
}

// When an unbuffered socket holds nothing back after a portion of a file, the next step is queued
// from here. The length 0 does no harm, as slotBytesWritten() does not use it.
void VornHttpConnection::noteWrittenAtOnce()
{
    QAbstractSocket* socket = d->exchange.socket;
    if (VornHttpInput::isUnbuffered(socket) && socket->bytesToWrite() == 0)
        queueBytesWritten(0);
}

VornHttpConnection::~VornHttpConnection()
{
    leaveTable();
    VornHttpExchange& x = d->exchange;
    // The post is gone or lets go of us: an answer written now must not
    // re-parent an object under destruction.
    d->post = nullptr;
    // A client still connected is told that its request will not be served. This comes before
    // resetRequest(), while the request is still held.
    if (x.socketConnected())
        answerUnavailable(true);
    x.resetRequest();
    if (!x.socketAlive())
        return;
    emit closed();
    if (x.socketConnected())
        dropAlive();
    VORN_HTTP_LOG("~VornHttpConnection", lifeLine(QStringLiteral("удалено соединение")), VornHttpLifeLog::level(3, 4));
    x.socket->deleteLater();
    x.socket = nullptr;
}

// The cached cast is handed out only while a post is set. Callers have to test the result, and ask
// again after running a script, since the post may have let go meanwhile.
VornHttpHandler* VornHttpConnection::handler() const
{
    return d->post.isNull() ? nullptr : d->handler;
}

const VornHttpRequest& VornHttpConnection::request() const
{
    return d->exchange.request();
}

VornHttpRequest& VornHttpConnection::request()
{
    return d->exchange.request();
}

// Hands the connection to a post or, with null, takes it back. If the first element of the path is
// the post's object name, it is cut off, so the post sees paths relative to itself: for a post
// named shop, the elements shop and cart of /shop/cart/ leave the path /cart/.
void VornHttpConnection::setPost(QObject* post)
{
    d->post = post;
    // Cast once per post: a connection mostly answers for the same one.
    if (post && post != d->handlerOf.data()) {
        // Remembered beyond the release of the post, so one that returns for the next request
        // needs no second cast.
        d->handlerOf = post;
        d->handler = dynamic_cast<VornHttpHandler*>(post);
    }
    if (d->post.isNull()) {
        // Back under the server's object: Qt deletes children with their parent, and a post
        // destroyed later must not take the connection along.
        setParent(d->serverObject);
        return;
    }
    VornHttpRequest& r = request();
    if (r.pathElements.isEmpty() || r.pathElements.first() != post->objectName()) {
        setParent(post);
        return;
    }
    r.pathElements.removeFirst();
    r.path = QStringLiteral("/") + r.pathElements.join(QLatin1Char('/'));
    // The final slash was lost when the path was split and joined. A path that is already a lone
    // slash gets no second one: /shop/ becomes /.
    if (r.urlPath().endsWith(QLatin1Char('/')) && r.path.size() > 1)
        r.path += QLatin1Char('/');
}

void VornHttpConnection::emitResponse()
{
    emit response(this);
}

void VornHttpConnection::disconnectHost()
{
    if (d->exchange.socketAlive())
        d->exchange.socket->disconnectFromHost();
}

void VornHttpConnection::slotDisconnected()
{
    if (!d->exchange.socketAlive())
        return;
    // Taken out at once, so the table does not hold a dead connection during the pause before
    // deletion.
    leaveTable();
    // The name given in setupSocket() has four characters; a connection renamed to something
    // longer writes no line here.
    if (objectName().size() <= 4)
        VornHttpLifeLog::clientGone(d->exchange, d->uniqId);
    QTimer::singleShot(s_deleteDelayMs, this, &VornHttpConnection::slotDeleting);
}

void VornHttpConnection::slotDeleting()
{
    if (!d->post.isNull()) {
        QTimer::singleShot(s_heldDeleteRetryMs, this, &VornHttpConnection::slotDeleting);
        return;
    }
    // With the pointer gone the destructor stops at its socketAlive() test, and so neither emits
    // closed() nor drops the client again. The socket is a child of the connection and is deleted
    // with it.
    d->exchange.socket = nullptr;
    deleteLater();
}

void VornHttpConnection::slotHttp_encrypted()
{
    if (!d->exchange.socketAlive())
        return;
    // The protocol is known only after the handshake, so the line written in setupSocket() could
    // not name it.
    VORN_HTTP_LOG("slotHttp_encrypted", lifeLine(QStringLiteral("новое соединение")) + QLatin1Char(' ') + sslProto(),
                  VornHttpLifeLog::level(4, 4));
}

void VornHttpConnection::errorConnection(QAbstractSocket::SocketError error)
{
    act(d->flow.socketFailed(error));
}

bool VornHttpConnection::slotReadyRead()
{
    // Only the connection's own socket is connected here; asking for the
    // sender would cost each request a lookup.
    VornHttpExchange& x = d->exchange;
    // What the client sends waits until its last answer has left.
    if (!x.socketAlive() || x.state.isDraining())
        return false;
    // The flow is told whether this call brought new bytes. A call queued by proceedAs() may find
    // none and still have a whole request waiting in the input.
    const int had = x.input.size();
    // Once only the end is left to read, pull() is left out: it would close an unbuffered socket
    // before the answers are written.
    if (!clientEndedSending())
        d->reader.pull();
    // While the connection closes, bytes are still pulled but reach no request.
    const bool taken = !x.state.isClosing() && act(d->flow.take(x.input.size() > had));
    // A request read with the end of its socket is dispatched first, as the
    // socket would have told its bytes before its end.
    if (d->reader.inputEnded())
        socketEnded();
    else
        endOnceAnswered();
    return taken;
}

// An unbuffered socket that reads its client's end closes, and would lose
// the answers still owed to a client that has only ended its sending side
// (a shell's "printf ... | nc -N", an HTTP/1.0 script): while an answer is
// scheduled or requests may wait in the input, the end is looked for
// without reading it. A request that a post holds is left out: its post is
// told at once that the client went, as scripts rely on.
bool VornHttpConnection::clientEndedSending()
{
    VornHttpExchange& x = d->exchange;
    // An end once seen is final and is not looked for again.
    if (d->sendingEnded)
        return true;
    const bool owed = (!x.state.isFinished() && d->post.isNull()) || !x.input.isEmpty();
    if (!owed || x.state.isClosing() || !VornHttpInput::isUnbuffered(x.socket))
        return false;
    const int descriptor = x.openDescriptor();
    char byte;
    // A peek leaves the byte in place for pull(). The result 1 means data, -1 nothing yet or an
    // error, and 0 the orderly end; MSG_DONTWAIT keeps the event loop from blocking here.
    d->sendingEnded = descriptor >= 0 && ::recv(descriptor, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
    return d->sendingEnded;
}

// Nothing more comes from a client that ended its sending side once its
// last request is answered.
void VornHttpConnection::endOnceAnswered()
{
    if (d->sendingEnded && d->exchange.state.state() == VornHttpConnectionState::State::Waiting)
        disconnectFromHost();
}

// The result becomes that of slotReadyRead(): false for None, Drop and Closed, true for Done and
// Workspace, and for the others what the called method returns.
bool VornHttpConnection::act(const VornHttpRequestFlow::Next& next)
{
    switch (next.action) {
    case Action::None:
        return false;
    case Action::Done:
        return true;
    case Action::Answer:
        return scheduleAnswer();
    case Action::Whole:
        return respFull(next.bytes);
    case Action::Workspace:
        // The body goes in first, because respContentType() sends the answer.
        d->exchange.response.setBody(next.bytes);
        respContentType(QStringLiteral("application/json"), true, QDateTime());
        return true;
    case Action::Refuse:
        return respError(next.status, QString());
    case Action::Drop:
        disconnectFromHost();
        return false;
    case Action::Closed:
        emit closed();
        return false;
    }
    return false;
}

// An unbuffered socket says nothing of its end: what a buffered one would
// have said, errorOccurred and then disconnected, is said here.
void VornHttpConnection::socketEnded()
{
    if (!d->exchange.socketAlive())
        return;
    errorConnection(d->exchange.socket->error());
    // Queued like the signal it stands for, so slotDisconnected() starts from the event loop for
    // both kinds of socket.
    QMetaObject::invokeMethod(this, &VornHttpConnection::slotDisconnected, Qt::QueuedConnection);
}

void VornHttpConnection::requestTimedOut()
{
    act(d->flow.requestExpired());
}

// A client that takes what waits for it, however slowly, is given another
// idle time: its answer goes out whole. One that took nothing of it from
// one idle time to the next, neither from the socket nor from the system's
// queue behind it, is cut off.
void VornHttpConnection::idleTimeOver()
{
    const qint64 unsent = d->completion.unsentOutput();
    // With 9000 bytes unsent at one expiry and 4000 at the next, the client is taking its answer
    // and the timer starts again. If 4000 are still there at the third, it is stalled. A negative
    // count never means stalled and goes straight to the flow.
    const bool stalled = unsent >= 0 && unsent == d->unsentAtIdle;
    d->unsentAtIdle = unsent;
    if (unsent >= 0 && !stalled) {
        d->exchange.idleTimer.start(VornHttpDeadline::idleTimeoutMs());
        return;
    }
    act(d->flow.idleExpired(stalled));
}

// Without a delay too the answer waits for the queue's next turn: the
// requests read in one pass of the event loop are answered together and
// share one look at their script files.
bool VornHttpConnection::scheduleAnswer()
{
    const int delay = d->exchange.settings().delayAnsMs;
    // A request scheduled again replaces the one waiting, as a restarted
    // timer would.
    const quint64 ticket = ++d->answerTicket;
    // Suppose two calls draw tickets 7 and 8. When the first comes due, 7 no longer equals the
    // counter and it does nothing, so response() is emitted once.
    VornAnswerDelay::forThisThread().schedule(this, delay, [this, ticket] {
        if (ticket == d->answerTicket)
            emitResponse();
    });
    return true;
}

QString VornHttpConnection::extraHeaderText() const
{
    return d->exchange.response.extraHeaderText();
}

bool VornHttpConnection::respFinished(bool dynamics)
{
    // The request is closed only when write() reports the answer as done. The result of this
    // method is true either way and says nothing about that.
    if (d->completion.write(dynamics))
        finishAnswer();
    return true;
}

// The order matters: the exchange is finished first, then the post is freed, and only then is the
// next step taken, so that a following request finds a connection no post holds.
bool VornHttpConnection::finishAnswer()
{
    d->completion.finish();
    if (!d->post.isNull()) {
        // Asked before setPost(nullptr), after which handler() gives null and the post would keep
        // a pointer to this connection.
        if (VornHttpHandler* answering = handler())
            answering->httpSetCurrentConnection(nullptr);
        setPost(nullptr);
    }
    proceedAs(d->completion.proceed());
    return true;
}

void VornHttpConnection::proceedAs(VornHttpAnswerCompletion::After after)
{
    switch (after) {
    case After::ClientEnded:
        socketEnded();
        break;
    case After::ReadOn:
        // Queued, so requests sent in a row are not answered one inside the other, and the post's
        // call returns before the next one is read.
        QMetaObject::invokeMethod(this, "slotReadyRead", Qt::QueuedConnection);
        break;
    case After::Waiting:
        endOnceAnswered();
        break;
    // Closing and Draining go on from slotBytesWritten() when the socket reports its output.
    case After::Nothing:
    case After::Closing:
    case After::Draining:
        break;
    }
}

bool VornHttpConnection::setHeader(const QScriptValue& header)
{
    QVariant value;
    return scriptVariant(header, &value) && setHeader(value);
}

// Sends the answer rather than storing a header: the given head leaves together with the body, so
// setBody() has to be called before. False means that nothing was sent and, if the socket lives,
// an unfinished request is still open.
bool VornHttpConnection::setHeader(const QVariant& header)
{
    if (!d->exchange.socketAlive() || d->exchange.state.isFinished())
        return false;
    const QByteArray bytes = VornHttpResponse::scriptBytes(header);
    if (bytes.isEmpty())
        return false;
    d->writer.writeScriptHead(bytes);
    finishAnswer();
    return true;
}

void VornHttpConnection::setBody(const QScriptValue& var)
{
    QVariant value;
    if (scriptVariant(var, &value))
        setBody(value);
}

void VornHttpConnection::setBody(const QVariant& var)
{
    d->exchange.response.setBody(VornHttpResponse::scriptBytes(var));
}

void VornHttpConnection::setBodyStr(const QString& text)
{
    d->exchange.response.setBody(text.toUtf8());
}

// Values from scripts pass through here before they are converted. One nested too deeply raises an
// exception in its script and leaves the variant untouched; the caller has to stop at false and
// let the exception surface.
bool VornHttpConnection::scriptVariant(const QScriptValue& value, QVariant* variant)
{
    if (!VornValueNesting::withinLimit(value)) {
        VornValueNesting::throwRefusal(value.engine()->currentContext());
        return false;
    }
    *variant = value.toVariant();
    return true;
}

QString VornHttpConnection::getBodyStr() const
{
    return utf8UpToZero(d->exchange.response.body());
}

QByteArray VornHttpConnection::getBodyArr() const
{
    return d->exchange.response.body();
}

QString VornHttpConnection::bodyStrNotice() const
{
    // Reads "writeOnly: call http.getBodyStr()", so a script that reads the write-only body learns
    // which method to call.
    return QStringLiteral("writeOnly: call http.%1()").arg(QStringLiteral("getBodyStr"));
}

QScriptValue VornHttpConnection::bodyArrNotice() const
{
    return QScriptValue(QStringLiteral("writeOnly: call http.%1()").arg(QStringLiteral("getBodyArr")));
}

// Bytes, not characters: two Cyrillic letters given to setBodyStr() count as 4.
int VornHttpConnection::bodySize() const
{
    return d->exchange.response.body().size();
}

QString VornHttpConnection::cookieForSend() const
{
    return d->exchange.response.cookieForSend();
}

void VornHttpConnection::setCookieForSend(const QString& value)
{
    d->exchange.response.setCookieForSend(value);
}

QString VornHttpConnection::contentName() const
{
    return d->exchange.response.contentName();
}

void VornHttpConnection::setContentName(const QString& name)
{
    d->exchange.response.setContentName(name);
}

bool VornHttpConnection::saveToDisk() const
{
    return d->exchange.response.saveToDisk();
}

void VornHttpConnection::setSaveToDisk(bool on)
{
    d->exchange.response.setSaveToDisk(on);
}

bool VornHttpConnection::isFinished() const
{
    return d->exchange.state.isFinished();
}

// A file on its way is not finished yet but leaves no room for another answer, so both are tested.
bool VornHttpConnection::isReady() const
{
    return !d->exchange.state.isFinished() && !d->exchange.fileAnswer.isSending();
}

bool VornHttpConnection::isSendingFile() const
{
    return d->exchange.fileAnswer.isSending();
}

void VornHttpConnection::addExtHeader(const QString& param)
{
    d->exchange.response.addExtraLine(param);
}

bool VornHttpConnection::respFull(const QScriptValue& var)
{
    QVariant value;
    return scriptVariant(var, &value) && respFull(VornHttpResponse::scriptBytes(value));
}

// The bytes already hold their own head, so this goes past respFinished() and the head kept in the
// response.
bool VornHttpConnection::respFull(const QByteArray& answer)
{
    if (!d->exchange.socketAlive())
        return false;
    d->writer.writeRaw(answer);
    return finishAnswer();
}

void VornHttpConnection::respHeader(const QString& header, bool dynamics, const QDateTime& lastModif)
{
    if (!d->exchange.socketAlive())
        return;
    // A head whose last line is not ended would run into whatever follows it. It is replaced by a
    // 500 answer instead of being sent.
    if (!header.endsWith(QStringLiteral("\r\n"))) {
        respError(500);
        return;
    }
    d->exchange.response.setRawHead(header, dynamics, lastModif, d->exchange.answerContext());
    respFinished(dynamics);
}

void VornHttpConnection::respContentType(const QString& contentType, bool dynamics, const QDateTime& lastModif)
{
    if (!d->exchange.socketAlive())
        return;
    d->exchange.response.setContentTypeHead(contentType, dynamics, lastModif, d->exchange.answerContext());
    respFinished(dynamics);
}

void VornHttpConnection::respPlainText(const QString& text)
{
    // Stored even when the socket is gone, so getBodyStr() still gives the text; only the sending
    // is left out.
    d->exchange.response.setBody(text.toUtf8());
    if (d->exchange.socketAlive())
        respContentType(QStringLiteral("text/plain"), true, QDateTime());
}

void VornHttpConnection::respJSON(const QScriptValue& value, const QScriptValue& replacer, uint space)
{
    Q_UNUSED(replacer)
    Q_UNUSED(space)
    if (!d->exchange.socketAlive())
        return;
    // Any nonzero result of the Internet Explorer test selects the script type instead of the JSON
    // one.
    const QString type =
        d->agent.ie(request()) != 0 ? QStringLiteral("text/javascript") : QStringLiteral("application/json");
    // A non-empty string counts as finished JSON and is sent without being quoted again. Any other
    // valid value, the empty string included, is stringified by the post. With an invalid value,
    // or with no post, the body set before is kept.
    if (value.isValid() && value.isString() && !value.toString().isEmpty()) {
        d->exchange.response.setBody(value.toString().toUtf8());
    } else if (value.isValid()) {
        // The post stringifies the arguments of this very call, replacer and
        // space included, as the script passed them.
        if (VornHttpHandler* answering = handler())
            d->exchange.response.setBody(answering->httpStringifyArgs().toUtf8());
    }
    respContentType(type, true, QDateTime());
}

// False only when there is no socket. Methods that end with respError(404) therefore report the
// request as handled, though with an error.
bool VornHttpConnection::respError(int numError, const QString& addDesc)
{
    if (!d->exchange.socketAlive())
        return false;
    // The response builds the error answer before the log is written; respFinished() below sends
    // it.
    d->exchange.response.setError(numError, addDesc, d->exchange.answerContext());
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
    if (!d->exchange.socketAlive())
        return;
    d->exchange.response.setAuthenticateHead(d->exchange.answerContext());
    respFinished(false);
}

bool VornHttpConnection::respRedirect(const QString& url)
{
    // Without a socket there is nobody to redirect, and the call still counts as done.
    if (!d->exchange.socketAlive())
        return true;
    // Only requests from this machine are traced, with the script position that asked for the
    // redirect.
    if (isLocal()) {
        VornHttpHandler* answering = handler();
        QScriptEngine* engine = answering ? answering->httpEngine() : nullptr;
        QString site;
        if (engine) {
            // infoDebugJs() sets the line through its reference; the site then reads like
            // page.js:12. Without an engine it stays empty.
            int line = -1;
            const QStringList info = FuncWrapper::infoDebugJs(engine->currentContext(), engine, line);
            site = QStringLiteral("%1:%2").arg(info.value(0)).arg(line);
        }
        VORN_TRACE << site << "Referer:" << headerValue(QStringLiteral("Referer")) << "  url:" << url;
    }
    d->exchange.response.setRedirectHead(url, d->exchange.answerContext());
    respFinished(false);
    return true;
}

void VornHttpConnection::dropAlive()
{
    if (!d->exchange.socketAlive())
        return;
    // When setDrop() reports an answer to give, it is written before the connection is dropped.
    if (d->completion.setDrop())
        respFinished(false);
    // Asked again, because writing the answer may already have ended the connection. The short
    // pause lets the written bytes leave first.
    if (d->exchange.socketConnected())
        QTimer::singleShot(s_dropDelayMs, this, &VornHttpConnection::disconnectHost);
}

void VornHttpConnection::answerUnavailable(bool close)
{
    if (d->completion.setUnavailable(close))
        respFinished(false);
}

void VornHttpConnection::disconnectFromHost()
{
    if (d->exchange.socketAlive())
        dropAlive();
}

void VornHttpConnection::slotBytesWritten(qint64 len)
{
    Q_UNUSED(len)
    if (d->exchange.state.isClosing()) {
        d->writer.closeWhenWritten();
        return;
    }
    if (d->exchange.state.isDraining()) {
        proceedAs(d->completion.outputWritten());
        return;
    }
    // Neither closing nor draining: what was written belonged to a file, whose next portion can
    // follow.
    continueFile(d->files.continueAfterWritten());
}

void VornHttpConnection::slotWriteFileBuf()
{
    continueFile(d->files.sendDue());
}

// Turns the progress of a file answer into the next step. Waiting leaves it to a later event, Due
// returns through slotWriteFileBuf() after the delay, and Ended closes the request like any other
// answer.
void VornHttpConnection::continueFile(VornHttpFileProgress progress)
{
    switch (progress) {
    case VornHttpFileProgress::Waiting:
        break;
    case VornHttpFileProgress::Written:
        noteWrittenAtOnce();
        break;
    case VornHttpFileProgress::Due: {
        const int delay = d->exchange.settings().delayAnsMs;
        QTimer::singleShot(delay, this, &VornHttpConnection::slotWriteFileBuf);
        // Timers and posted events may run in here, slotWriteFileBuf() among them, so the file can
        // be further along when this returns. Socket notifiers are held back, so no client's bytes
        // are read in between.
        QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers, delay);
        break;
    }
    case VornHttpFileProgress::Ended:
        finishAnswer();
        break;
    }
}

// True when the client is gone or already has its answer. The file methods then return true
// without sending anything, since a second answer would break the exchange.
bool VornHttpConnection::fileAnswerRefused() const
{
    return !d->exchange.socketAlive() || d->exchange.state.isFinished() || !d->exchange.socketConnected();
}

bool VornHttpConnection::respFile(const QString& sname, const QScriptValue& contentType, const QScriptValue& saveToDisk)
{
    QVariant type;
    QVariant save;
    // Both are converted before anything is looked up: on a refusal an exception is pending in the
    // script and nothing has been sent.
    if (!scriptVariant(contentType, &type) || !scriptVariant(saveToDisk, &save))
        return false;
    if (fileAnswerRefused())
        return true;
    const QString absolute = d->files.findAnswerFile(sname, handler());
    // A null path means that the lookup found nothing.
    if (absolute.isNull())
        return respError(404);
    // A file is offered for display here unless the script asks for saving; respFileRaw() starts
    // from the opposite.
    const FileOptions options = fileOptions(type, save, false);
    return respFile(absolute, options.saveToDisk, options.contentType);
}

bool VornHttpConnection::respFoundFile(const QString& path)
{
    // No script of this request runs before a static answer: a look at the
    // file made since the request came serves as its stat.
    const VornHttpFileAnswer::Start start = d->files.start(path, d->exchange.requestStartNs);
    // Nothing has been sent at this point, so false leaves the request open for the caller to
    // answer in another way.
    if (!VornHttpFileSender::names(start, path))
        return false;
    if (fileAnswerRefused()) {
        // start() has already begun the file answer; it is ended here so that it does not outlive
        // a refused request.
        d->exchange.fileAnswer.finish();
        return true;
    }
    return sendStartedFile(d->files.refusalStatus(start, path), path, false, QString());
}

bool VornHttpConnection::respFileRaw(const QString& fileName, const QScriptValue& contentType,
                                     const QScriptValue& saveToDisk)
{
    QVariant type;
    QVariant save;
    if (!scriptVariant(contentType, &type) || !scriptVariant(saveToDisk, &save))
        return false;
    if (fileAnswerRefused())
        return true;
    // Unlike respFile(), the lookup takes no post, so the name is not resolved against the folders
    // of one.
    const QString absolute = d->files.findRawFile(fileName);
    if (absolute.isNull())
        return respError(404);
    const FileOptions options = fileOptions(type, save, true);
    return respFile(absolute, options.saveToDisk, options.contentType);
}

// A script may have just written the file it answers with: a stat of its
// own sees that.
bool VornHttpConnection::respFile(const QString& absolute, bool saveToDisk, const QString& contentType)
{
    const VornHttpFileAnswer::Start start = d->files.start(absolute, VornMonotonicClock::nowNs());
    return sendStartedFile(d->files.refusalStatus(start, absolute), absolute, saveToDisk, contentType);
}

bool VornHttpConnection::sendStartedFile(int refusal, const QString& absolute, bool saveToDisk,
                                         const QString& contentType)
{
    // The refusal is an HTTP status, with 0 for a file that may be sent.
    if (refusal != 0)
        return respError(refusal);
    continueFile(d->files.send(absolute, saveToDisk, contentType));
    return true;
}

bool VornHttpConnection::existFile(const QString& sname)
{
    VORN_HTTP_LOG("existFile", QStringLiteral("проверить файл %1").arg(sname), LogDump);
    // Without a host no special name can be resolved, and the answer is false.
    return d->exchange.host && d->exchange.host->httpSpecialFileNameExist(sname);
}

QString VornHttpConnection::noCacheId(const QString& sname)
{
    VornHttpHandler* answering = handler();
    if (!answering)
        return QString();
    bool found = false;
    QDateTime lastModified;
    answering->httpFindSpecialFileName(sname, &found, &lastModified);
    if (!found)
        return QString();
    // The modification time in hex serves as the stamp: 1700000000 seconds become 6553f100. It
    // changes when the file's time does.
    return QString::number(qint32(lastModified.toSecsSinceEpoch()), 16);
}

QString VornHttpConnection::noCacheName(const QString& sname)
{
    const QString stamp = noCacheId(sname);
    // style.css becomes style.css?6553f100, a new address after each change, so a browser does not
    // reuse its cached copy. A file that was not found keeps its plain name.
    return stamp.isNull() ? sname : QStringLiteral("%1?%2").arg(sname, stamp);
}

bool VornHttpConnection::respTmplFile(const QString& sname, const QString& contentType)
{
    VornHttpHandler* answering = handler();
    if (!d->exchange.socketConnected() || !answering)
        return true;
    const QString path = d->files.findTemplate(sname, *answering);
    if (path.isNull())
        return respError(404);
    bool ok = false;
    // The template runs before its success is known, so the body is replaced even when ok comes
    // back false; respError() follows then.
    d->exchange.response.setBody(answering->httpProcTmplFile(path, &ok).toUtf8());
    // The template's script may have let the request go.
    answering = handler();
    if (!answering)
        return true;
    if (!ok)
        return respError(404);
    // When cgi_proc() has set this mark, the body is kept but no head is written and the request
    // stays open.
    if (d->exchange.cgi)
        return true;
    const bool dynamic = answering->httpTemplateDynamic();
    respContentType(d->files.templateType(path, contentType), dynamic, QDateTime());
    return true;
}

void VornHttpConnection::cgi_proc()
{
    d->exchange.cgi = true;
}

quint64 VornHttpConnection::headNumber() const
{
    return d->reader.headNumber();
}

const QVector<QScriptValue>& VornHttpConnection::scriptBinding() const
{
    return d->scriptBinding;
}

void VornHttpConnection::setScriptBinding(const QVector<QScriptValue>& binding)
{
    d->scriptBinding = binding;
}

int VornHttpConnection::uniqId() const
{
    return d->uniqId;
}

QVariant VornHttpConnection::tag() const
{
    return d->tag;
}

void VornHttpConnection::setTag(const QVariant& tag)
{
    d->tag = tag;
}

// Kept as a variant, so that each read gives the script a copy, in the
// engine of the post that reads it.
QScriptValue VornHttpConnection::scriptTag() const
{
    // With no engine at hand the script gets an invalid value.
    return engine() ? engine()->toScriptValue(d->tag) : QScriptValue();
}

void VornHttpConnection::setScriptTag(const QScriptValue& tag)
{
    // A refused value leaves the old tag in place, since scriptVariant() writes only on success.
    scriptVariant(tag, &d->tag);
}

QString VornHttpConnection::language() const
{
    return d->language;
}

void VornHttpConnection::setLanguage(const QString& language)
{
    d->language = language;
}

bool VornHttpConnection::globAuth() const
{
    return d->globAuth;
}

void VornHttpConnection::setGlobAuth(bool on)
{
    d->globAuth = on;
}

QVariant VornHttpConnection::cookieObj() const
{
    return d->cookieObj;
}

void VornHttpConnection::setCookieObj(const QVariant& value)
{
    d->cookieObj = value;
}

QScriptValue VornHttpConnection::scriptCookieObj() const
{
    return engine() ? engine()->toScriptValue(d->cookieObj) : QScriptValue();
}

void VornHttpConnection::setScriptCookieObj(const QScriptValue& value)
{
    scriptVariant(value, &d->cookieObj);
}

int VornHttpConnection::isIE()
{
    return d->agent.ie(request());
}

int VornHttpConnection::isFF()
{
    return d->agent.firefox(request());
}

int VornHttpConnection::isChrome()
{
    return d->agent.chrome(request());
}

int VornHttpConnection::isOpera()
{
    return d->agent.opera(request());
}

int VornHttpConnection::isEdge()
{
    return d->agent.edge(request());
}

bool VornHttpConnection::isLocal()
{
    return d->exchange.isLocal();
}

QString VornHttpConnection::header() const
{
    return request().head.text();
}

QString VornHttpConnection::method() const
{
    return request().method;
}

uint VornHttpConnection::methodType() const
{
    return request().methodType;
}

QString VornHttpConnection::headerFirstStr() const
{
    return request().requestLine;
}

QString VornHttpConnection::auth() const
{
    return request().auth;
}

QString VornHttpConnection::httpVer() const
{
    return request().httpVersion;
}

QString VornHttpConnection::pathUrl() const
{
    return request().pathUrl;
}

// Relative to the post, whose name setPost() may have cut off; pathCnt() and pathByNum() count the
// same shortened elements. pathUrl() is not changed there.
QString VornHttpConnection::path() const
{
    return request().path;
}

int VornHttpConnection::pathCnt() const
{
    return request().pathElements.size();
}

int VornHttpConnection::port() const
{
    // QUrl gives -1 when the URL names no port, not the default of its scheme.
    return request().url().port();
}

QString VornHttpConnection::url() const
{
    return request().url().toString();
}

QString VornHttpConnection::pathInfo() const
{
    return request().pathInfo;
}

QString VornHttpConnection::file() const
{
    return request().file;
}

QString VornHttpConnection::fileSuff() const
{
    return request().fileSuffix;
}

int VornHttpConnection::headerCnt() const
{
    return request().head.map().size();
}

int VornHttpConnection::argCnt() const
{
    return request().queryArgs.size();
}

int VornHttpConnection::argCntPost() const
{
    return request().postArgs.size();
}

int VornHttpConnection::postBodyLen() const
{
    return request().bodyLength;
}

QString VornHttpConnection::postType() const
{
    return request().bodyType;
}

QString VornHttpConnection::cookie() const
{
    return request().cookie;
}

QVariant VornHttpConnection::cookies() const
{
    return request().cookies;
}

int VornHttpConnection::postFragsCnt() const
{
    return d->exchange.bodyReader.fragments().size();
}

QString VornHttpConnection::phpTmpPostFile() const
{
    return d->exchange.bodyReader.fileName();
}

// Closes the file without removing it: phpTmpPostFile() still names it, while the postBody methods
// find it closed and give their empty results.
void VornHttpConnection::postFile_close()
{
    d->exchange.bodyReader.close();
}

QString VornHttpConnection::headerValue(const QString& name) const
{
    return request().headerValue(name);
}

QString VornHttpConnection::toTitleCase(const QString& str)
{
    return VornHttpRequest::toTitleCase(str);
}

// The system hands descriptors out again, so a later connection may show the same number; uniqId()
// counts on instead. 0 stands for no socket.
qulonglong VornHttpConnection::id() const
{
    return d->exchange.socketAlive() ? qulonglong(d->exchange.socket->socketDescriptor()) : 0;
}

bool VornHttpConnection::isEncrypted() const
{
    return d->exchange.isEncrypted();
}

QString VornHttpConnection::pathFirst() const
{
    return request().pathElements.value(0);
}

QString VornHttpConnection::pathLast() const
{
    const QStringList& elements = request().pathElements;
    return elements.isEmpty() ? QString() : elements.last();
}

QString VornHttpConnection::pathToUp() const
{
    const QStringList& elements = request().pathElements;
    if (elements.isEmpty())
        return QString();
    // The elements a, b and c give /a/b, and a single element gives /. An empty path has nothing
    // above it and gives a null string.
    return QStringLiteral("/") + elements.mid(0, elements.size() - 1).join(QLatin1Char('/'));
}

QString VornHttpConnection::localAddress() const
{
    return d->exchange.socketAlive() ? VornHttp::ipv4Text(d->exchange.socket->localAddress()) : QStringLiteral("127.0.0.1");
}

QString VornHttpConnection::peerAddress() const
{
    return d->exchange.peerAddress();
}

int VornHttpConnection::peerPort() const
{
    return d->exchange.peerPort();
}

QString VornHttpConnection::peerName() const
{
    return d->exchange.socketAlive() ? d->exchange.socket->peerName() : QString();
}

QString VornHttpConnection::host() const
{
    return d->exchange.requestHost();
}

QVariant VornHttpConnection::isOrigin() const
{
    // Text or false, so a script can test the result and use it as the origin without a second
    // call.
    return request().hasOrigin ? QVariant(request().origin) : QVariant(false);
}

QString VornHttpConnection::pathByNum(int num) const
{
    const QStringList& elements = request().pathElements;
    return num >= 0 && num < elements.size() ? elements.at(num) : QString();
}

QString VornHttpConnection::pathFromNum(int num) const
{
    return request().pathFrom(num);
}

bool VornHttpConnection::headerExist(const QString& key) const
{
    return request().hasHeader(key);
}

QString VornHttpConnection::headerByKey(const QString& key) const
{
    return headerValue(key);
}

QString VornHttpConnection::headerKeyByNum(int num) const
{
    const QMap<QString, QString>& headers = request().head.map();
    // The map is sorted by name, so numbers follow that order and not the one the client sent: of
    // Host and Accept, Accept is number 0. headerByNum() uses the same order, so a number names
    // one header in both.
    return num >= 0 && num < headers.size() ? headers.keys().at(num) : QLatin1String("");
}

QString VornHttpConnection::headerByNum(int num) const
{
    const QMap<QString, QString>& headers = request().head.map();
    return num >= 0 && num < headers.size() ? headers.values().at(num) : QLatin1String("");
}

// Looks at the query alone, while argByKey() falls back to the body: a key sent only in the body
// gives false here and still has a value there.
bool VornHttpConnection::argExist(const QString& key) const
{
    return VornHttpRequest::argIndex(request().queryArgs, key) >= 0;
}

bool VornHttpConnection::argExistPost(const QString& key) const
{
    return VornHttpRequest::argIndex(request().postArgs, key) >= 0;
}

bool VornHttpConnection::argEqual(const QString& key, const QString& value) const
{
    return VornHttpRequest::argEquals(request().queryArgs, key, value);
}

bool VornHttpConnection::argEqualPost(const QString& key, const QString& value) const
{
    return VornHttpRequest::argEquals(request().postArgs, key, value);
}

// The query arguments come first; a key or number they lack falls back to
// the arguments of the body.
QByteArray VornHttpConnection::argByKeyByteArr(const QString& key) const
{
    const Args& args = request().queryArgs;
    const int i = VornHttpRequest::argIndex(args, key);
    // The text is turned into bytes of the local encoding, which need not be UTF-8.
    return i >= 0 ? args.at(i).second.toLocal8Bit() : argByKeyByteArrPost(key);
}

QByteArray VornHttpConnection::argByKeyByteArrPost(const QString& key) const
{
    const Args& args = request().postArgs;
    const int i = VornHttpRequest::argIndex(args, key);
    return i >= 0 ? args.at(i).second.toLocal8Bit() : QByteArray();
}

QString VornHttpConnection::argByKey(const QString& key) const
{
    const Args& args = request().queryArgs;
    const int i = VornHttpRequest::argIndex(args, key);
    return i >= 0 ? args.at(i).second : argByKeyPost(key);
}

QString VornHttpConnection::argByKeyPost(const QString& key) const
{
    const Args& args = request().postArgs;
    return VornHttpRequest::argValue(args, VornHttpRequest::argIndex(args, key));
}

QString VornHttpConnection::argKeyByNum(int num) const
{
    const Args& args = request().queryArgs;
    // The number is not shifted for the fallback: with 2 query arguments and 5 in the body, number
    // 2 is the third of the body. The first two of the body are reached through argKeyByNumPost().
    return num >= 0 && num < args.size() ? args.at(num).first : argKeyByNumPost(num);
}

QString VornHttpConnection::argKeyByNumPost(int num) const
{
    return VornHttpRequest::argKey(request().postArgs, num);
}

QString VornHttpConnection::argByNum(int num) const
{
    const Args& args = request().queryArgs;
    return num >= 0 && num < args.size() ? args.at(num).second : argByNumPost(num);
}

QString VornHttpConnection::argByNumPost(int num) const
{
    return VornHttpRequest::argValue(request().postArgs, num);
}

QString VornHttpConnection::argFirst() const
{
    const Args& args = request().queryArgs;
    // The body is asked only when the query has no arguments at all.
    return args.isEmpty() ? argFirstPost() : args.first().second;
}

QString VornHttpConnection::argFirstPost() const
{
    return VornHttpRequest::argValue(request().postArgs, 0);
}

QString VornHttpConnection::argLast() const
{
    const Args& args = request().queryArgs;
    // The last of the query wins even if the body holds arguments too.
    return args.isEmpty() ? argLastPost() : args.last().second;
}

QString VornHttpConnection::argLastPost() const
{
    const Args& args = request().postArgs;
    // With no arguments the index passed on is -1, so argValue() has to accept numbers outside the
    // list. argByKeyPost() depends on the same for an unknown key.
    return VornHttpRequest::argValue(args, args.size() - 1);
}

QString VornHttpConnection::argKeyFirst() const
{
    const Args& args = request().queryArgs;
    return args.isEmpty() ? argKeyFirstPost() : args.first().first;
}

QString VornHttpConnection::argKeyFirstPost() const
{
    return VornHttpRequest::argKey(request().postArgs, 0);
}

QString VornHttpConnection::argKeyLast() const
{
    const Args& args = request().queryArgs;
    return args.isEmpty() ? argKeyLastPost() : args.last().first;
}

QString VornHttpConnection::argKeyLastPost() const
{
    const Args& args = request().postArgs;
    return VornHttpRequest::argKey(args, args.size() - 1);
}

QString VornHttpConnection::httpArgsQueryString() const
{
    return VornHttpCgiEnvironment::queryString(request());
}

QScriptValue VornHttpConnection::jsonOrText(const QString& text)
{
    VornHttpHandler* answering = handler();
    // Parsing needs the post's engine; without a post the text comes back as a plain string value.
    return answering ? answering->httpJsonParse(text) : QScriptValue(text);
}

qlonglong VornHttpConnection::postBodyToObj(QObject* object)
{
    if (!d->exchange.bodyReader.isOpen())
        return 0;
    // The whole body is brought into memory for the copy, unlike the file it is kept in.
    QByteArray body = d->exchange.bodyReader.readAll();
    return VornBlobCopy(&body).copyToObj(object);
}

QString VornHttpConnection::postFragName(int num) const
{
    // The range is tested first because at() requires a valid index; a number outside it gives an
    // empty string.
    return num >= 0 && num < postFragsCnt() ? d->exchange.bodyReader.fragments().at(num).name : QLatin1String("");
}

QString VornHttpConnection::postFragFileName(int num) const
{
    return num >= 0 && num < postFragsCnt() ? d->exchange.bodyReader.fragments().at(num).fileName : QLatin1String("");
}

QString VornHttpConnection::postFragContentType(int num) const
{
    return num >= 0 && num < postFragsCnt() ? d->exchange.bodyReader.fragments().at(num).contentType : QLatin1String("");
}

qlonglong VornHttpConnection::postFragSize(int num) const
{
    return num >= 0 && num < postFragsCnt() ? d->exchange.bodyReader.size() : 0;
}

QString VornHttpConnection::postFragBodyStr(int num)
{
    return num >= 0 && num < postFragsCnt() ? utf8UpToZero(d->exchange.bodyReader.readFragment(num)) : QLatin1String("");
}

QScriptValue VornHttpConnection::postFragBodyObj(int num)
{
    if (num < 0 || num >= postFragsCnt())
        return QScriptValue();
    return jsonOrText(utf8UpToZero(d->exchange.bodyReader.readFragment(num)));
}

QScriptValue VornHttpConnection::postFragBodyByteArr(int num)
{
    if (num < 0 || num >= postFragsCnt())
        return QScriptValue();
    const QByteArray bytes = d->exchange.bodyReader.readFragment(num);
    VornHttpHandler* answering = handler();
    // Without a post there is no engine to make a byte array in, and the part comes back as text.
    // An engine lacking the ByteArray class gives an invalid value.
    if (!answering)
        return QScriptValue(utf8UpToZero(bytes));
    QScriptEngine* engine = answering->httpEngine();
    if (!engine || !engine->globalObject().property(QStringLiteral("ByteArray")).isFunction())
        return QScriptValue();
    // The ByteArray class registers the engine's conversion of byte arrays.
    return engine->toScriptValue(bytes);
}

QVariant VornHttpConnection::postFragBodyArr(int num)
{
    // An unknown part gives an empty string, whereas postBodyArr() gives an empty list for a
    // missing body.
    if (num < 0 || num >= postFragsCnt())
        return QVariant(QString(QLatin1String("")));
    QByteArray bytes = d->exchange.bodyReader.readFragment(num);
    return VornBlobCopy(&bytes).copyOutArr();
}

// Copies the part into the given object and returns what the copy reports; 0 also stands for an
// unknown part.
qlonglong VornHttpConnection::postFragBodyObj(int num, QObject* object)
{
    if (num < 0 || num >= postFragsCnt())
        return 0;
    QByteArray bytes = d->exchange.bodyReader.readFragment(num);
    return VornBlobCopy(&bytes).copyToObj(object);
}

QString VornHttpConnection::postBodyStr()
{
    // Each call reads the file again from its start, so the body can be fetched repeatedly and in
    // several forms.
    return d->exchange.bodyReader.isOpen() ? utf8UpToZero(d->exchange.bodyReader.readAll()) : QLatin1String("");
}

QScriptValue VornHttpConnection::postBodyObj()
{
    return d->exchange.bodyReader.isOpen() ? jsonOrText(utf8UpToZero(d->exchange.bodyReader.readAll())) : QScriptValue();
}

QByteArray VornHttpConnection::postBodyByteArr()
{
    return d->exchange.bodyReader.isOpen() ? d->exchange.bodyReader.readAll() : QByteArray();
}

QVariant VornHttpConnection::postBodyArr()
{
    if (!d->exchange.bodyReader.isOpen())
        return QVariantList();
    QByteArray body = d->exchange.bodyReader.readAll();
    return VornBlobCopy(&body).copyOutArr();
}

QString VornHttpConnection::sslProto() const
{
    if (!d->exchange.socketAlive())
        return QStringLiteral("UnknownProtocol");
    QSslSocket* ssl = d->exchange.tlsSocket();
    // A TLS socket whose handshake is not over counts as not encrypted, the same as a plain one.
    if (!ssl || !ssl->isEncrypted())
        return QStringLiteral("NoEncrypted");
    // The dot is replaced, so TLSv1.3 reads TLSv1_3.
    return ssl->sessionCipher().protocolString().replace(QLatin1Char('.'), QLatin1Char('_'));
}

QString VornHttpConnection::pathDir() const
{
    QStringList parts = request().pathInfo.split(QLatin1Char('/'));
    // The path starts with a slash, so element 0 is empty and element 1 is the first name:
    // /shop/a/b becomes /a/b, and /shop becomes an empty string.
    if (parts.size() >= 2)
        parts.removeAt(1);
    return parts.join(QLatin1Char('/'));
}

QStringList VornHttpConnection::httpValsQueryStringList()
{
    return VornHttpCgiEnvironment::headerVariables(request());
}

QStringList VornHttpConnection::cgiEnvironment(const QString& fName)
{
    // handler() may be null here; the document root is then the static one.
    return VornHttpCgiEnvironment::of(d->exchange, handler(), fName);
}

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
    // A type can have several suffixes, and they are given in one text divided by commas.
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
    return VornMimeTypes::all(QString());
}

// Gives the same as mime_all() with an extension.
QVariant VornHttpConnection::mime_ext(const QString& ext)
{
    return VornMimeTypes::all(ext);
}

QStringList VornHttpConnection::mime_all_lst()
{
    return VornMimeTypes::table();
}

