/*
 * Serves one accepted connection: the object stays in the server's thread and does the framing
 * there, while its own thread runs the event loop in which the socket worker reads and writes.
 * Received bytes come queued from the worker to ReadyRead(), pass the stream decoder and leave as
 * readyRead() from deliver(); outgoing values are framed below sendValue() and handed to the
 * worker by writeToSocket(). wire() must run before the thread starts, since it moves the socket
 * and hooks initialization to started(). stop() ends the thread, then resets encryption, peer
 * state and counters.
 */
#include "vornclientthread.h"

#include <QIODevice>
#include <QScriptEngine>

#include "vornscriptmessage.h"
#include "vornsocketshutdownhelper.h"
#include "vornsockettypes.h"
#include "vornsocketworker.h"

namespace {

constexpr int kStopWaitMs = 2000;
constexpr int kDefaultWaitMs = 5000;

} // namespace

VORNClientThread::VORNClientThread(QObject* server, qint64 descriptor, const Settings& settings)
    : QThread(server)
    , VORNFramedSettings(settings.timeout, settings.intrval)
    , m_decoder(m_framing)
    , m_descriptor(descriptor)
    , m_traceLog(settings.traceLog)
    , m_cryptNeedsExtension(settings.cryptNeedsExtension)
{
    VORNSocketTypes::registerAll();
    connect(this, SIGNAL(s_msg(const char*,int,const char*,QString,int)), server,
            SIGNAL(s_msg(const char*,int,const char*,QString,int)));
    setObjectName(QStringLiteral("%1_%2").arg(server->objectName()).arg(descriptor));
    m_decoder.stopChar = settings.stopChar;
    m_decoder.stopWord = settings.stopWord;
    const VORNFraming& framing = *settings.framing;
    m_framing.setRaw(framing.raw());
    m_framing.setBin(framing.bin());
    m_framing.setCompressor(framing.compressor());
    m_framing.setProtoSelf(framing.protoSelf());
    m_framing.setPassword(framing.password());
    if (framing.crypt())
        m_framing.setCrypt(true);
    m_framing.setReport([this](const char* function, const QString& text, int level) { report(function, text, level); },
                        [this] { return serverTrace(); });
    connect(this, &VORNClientThread::inc_in, this, &VORNClientThread::slt_in);
    connect(this, &VORNClientThread::inc_out, this, &VORNClientThread::slt_out);
}

VORNClientThread::~VORNClientThread()
{
    // Destroying a QThread that still runs is fatal in Qt, so the thread is stopped first.
    if (isRunning())
        stop();
    m_framing.wipePassword();
}

void VORNClientThread::wire(QIODevice* socket, VORNSocketWorker* worker)
{
    m_worker = worker;
    auto* shutdown = new VORNSocketShutdownHelper(socket, worker);
    m_shutdown = shutdown;
    // The move to the new thread takes children along, so the socket must belong to the worker
    // before the worker moves.
    socket->setParent(worker);
    worker->moveToThread(this);
    shutdown->moveToThread(this);
    // The helper hears of the peer's end first and cuts the socket loose.
    connect(socket, SIGNAL(disconnected()), shutdown, SLOT(shutdown()), Qt::DirectConnection);
    connect(shutdown, &VORNSocketShutdownHelper::shutdownFinished, this, &VORNClientThread::closeConnection,
            Qt::QueuedConnection);
    // Direct, because this object lives in the server's thread: stop() may be blocking that thread
    // in wait(), and a queued quit() would not be handled until the wait had timed out.
    connect(shutdown, &VORNSocketShutdownHelper::shutdownFinished, this, &QThread::quit, Qt::DirectConnection);
    connect(this, &QThread::started, worker, &VORNSocketWorker::initialize, Qt::QueuedConnection);
    connect(this, &VORNClientThread::writeToSocket, worker, &VORNSocketWorker::writeData, Qt::QueuedConnection);
    connect(this, &VORNClientThread::closeSocket, worker, &VORNSocketWorker::closeSocket, Qt::QueuedConnection);
    connect(worker, &VORNSocketWorker::dataReady, this, &VORNClientThread::ReadyRead, Qt::QueuedConnection);
    connect(worker, &VORNSocketWorker::disconnected, this, &VORNClientThread::closeConnection, Qt::QueuedConnection);
    connect(worker, &VORNSocketWorker::error, this, &VORNClientThread::workerError, Qt::QueuedConnection);
    connect(worker, &VORNSocketWorker::finished, this, &VORNClientThread::workerFinished, Qt::QueuedConnection);
    // Qt still handles deferred deletions in a thread that has left its event loop, so worker and
    // helper are destroyed in the thread they live in.
    connect(this, &QThread::finished, worker, &QObject::deleteLater);
    connect(this, &QThread::finished, shutdown, &QObject::deleteLater);
    connect(worker, &VORNSocketWorker::finished, this, &QThread::quit, Qt::DirectConnection);
}

void VORNClientThread::run()
{
    if (m_traceLog)
        report("run", tr("запуск обслуживающего потока"), 1);
    exec();
    if (m_traceLog)
        report("run", tr("остановка обслуживающего потока"), 1);
}

void VORNClientThread::report(const char* function, const QString& text, int level)
{
    emit s_msg(__FILE__, __LINE__, function, text, level);
}

void VORNClientThread::msg(const char* fl, int ln, const char* fn, const QString& msg, int val)
{
    emit s_msg(fl, ln, fn, msg, val);
}

void VORNClientThread::protoSelf(uchar version)
{
    // The compressor is read from the server again on each call; stop() relies on that when it
    // passes the current version back in.
    m_framing.setProtoSelf(version);
    m_framing.setCompressor(serverCompressor());
}

void VORNClientThread::stop()
{
    if (!isRunning())
        return;
    // Set before the thread is told to end: blocks of data may still be queued for this object,
    // and ReadyRead() drops them once the flag is up.
    m_stopped.testAndSetOrdered(0, 1);
    m_decoder.clear();
    // A thread cannot wait for its own end, so a call from inside it only leaves the event loop;
    // the reset below is skipped.
    if (QThread::currentThread() == this) {
        quit();
        return;
    }
    if (m_shutdown)
        QMetaObject::invokeMethod(m_shutdown, "shutdown", Qt::QueuedConnection);
    else
        quit();
    if (!wait(kStopWaitMs)) {
        report("stop", tr("worker-поток не завершился за отведенное время"), 0);
        return;
    }
    closeConnection();
    m_framing.setCrypt(false);
    m_framing.resetPeer();
    m_inCount = m_outCount = m_inCountBytes = m_outCountBytes = 0;
    protoSelf(protoSelf());
    if (m_traceLog)
        report("stop", tr("остановка обмена"), 1);
}

void VORNClientThread::closeConnection()
{
    if (m_traceLog)
        report("closeConnection", tr("закрыто соединение"), 1);
    // Several signals and stop() lead here for the same lost link; only a call that still finds
    // m_open set emits disconnected().
    if (!m_open)
        return;
    m_open = false;
    emit disconnected();
}

qlonglong VORNClientThread::waitForReadyRead(int)
{
    // Does not block: new bytes reach the decoder through signals queued to this object's thread,
    // which a wait here would hold up.
    return m_decoder.buffered();
}

qlonglong VORNClientThread::waitForReadyRead()
{
    return waitForReadyRead(kDefaultWaitMs);
}

bool VORNClientThread::waitForReadyLine(int)
{
    return m_decoder.hasLine();
}

bool VORNClientThread::waitForReadyLine()
{
    return waitForReadyLine(kDefaultWaitMs);
}

#ifndef VORN_HOST_BUILD
qlonglong VORNClientThread::sendMessage(const QScriptValue& message)
{
    return sendValue(VORNScriptMessage::variant(message));
}
#endif

qlonglong VORNClientThread::sendValue(const QVariant& message)
{
    // The result is the number of bytes handed to the worker, not a confirmed write; 0 means
    // closed or nothing to send.
    if (!m_open)
        return 0;
    return raw() ? sendMessage_raw(message) : sendMessage_var(message);
}

qint64 VORNClientThread::sendMessage_var(const QVariant& message)
{
    const QByteArray frame = m_framing.frame(message);
    if (frame.isEmpty())
        return 0;
    if (m_traceLog)
        report("sendMessage_var", sendLine(false, frame.size()), 1);
    emit writeToSocket(frame);
    emit inc_out(frame.size());
    return frame.size();
}

qint64 VORNClientThread::sendMessage_raw(const QVariant& message)
{
    bool ok = false;
    QByteArray bytes = m_framing.rawMessage(message, &ok);
    if (!ok)
        return 0;
    if (m_traceLog)
        report("sendMessage_raw", sendLine(true, bytes.size()), 1);
    // The trace above shows the plain size; the counter and the result use the size after
    // encryption, which may differ.
    bytes = m_framing.encryptRaw(bytes);
    if (bytes.isEmpty())
        return 0;
    emit writeToSocket(bytes);
    emit inc_out(bytes.size());
    return bytes.size();
}

void VORNClientThread::ReadyRead(const QByteArray& data)
{
    if (data.isEmpty() || m_stopped.loadAcquire() != 0)
        return;
    deliver(m_decoder.feed(data, serverMaxFrameSize()));
}

void VORNClientThread::deliver(const QList<VORNStreamDecoder::Event>& events)
{
    // A slot on one of the signals below may delete this object, so its existence is checked
    // before each further event.
    QPointer<VORNClientThread> self(this);
    for (const VORNStreamDecoder::Event& event : events) {
        if (!self)
            return;
        switch (event.kind) {
        case VORNStreamDecoder::Event::Fault:
            report("ReadyRead", event.text, 0);
            emit closeSocket();
            return;
        case VORNStreamDecoder::Event::VersionChanged:
            emitVersionChange(event.peerVersion, event.ownVersion);
            break;
        case VORNStreamDecoder::Event::Message:
            // Counted before delivery, so the receiver already finds its message in the counters.
            emit inc_in(event.bytes);
            emit readyRead(event.value);
            break;
        }
    }
}

void VORNClientThread::workerError(int code, const QString& message)
{
    m_lastError = message;
    m_lastErr = code;
    emitSocketError(code);
}

void VORNClientThread::workerFinished()
{
    m_worker = nullptr;
    m_open = false;
}

void VORNClientThread::slt_in(qlonglong bytes)
{
    ++m_inCount;
    m_inCountBytes += bytes;
}

void VORNClientThread::slt_out(qlonglong bytes)
{
    ++m_outCount;
    m_outCountBytes += bytes;
}

QScriptValue VORNClientThread::getScriptValueThis(QScriptEngine* engine)
{
    // Wrapped once and kept, so scripts get the same object on each call; QtOwnership keeps the
    // script's garbage collector from deleting this thread object.
    if (engine && !m_scriptThis.isQObject())
        m_scriptThis = engine->newQObject(this, QScriptEngine::QtOwnership, QScriptEngine::ExcludeChildObjects);
    return m_scriptThis;
}

#ifndef VORN_HOST_BUILD
bool VORNClientThread::setScriptValueThis(const QScriptValue& scriptValue)
{
    if (!scriptValue.isQObject() || scriptValue.toQObject() != this)
        return false;
    m_scriptThis = scriptValue;
    return true;
}
#endif
