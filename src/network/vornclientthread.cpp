/*
 * Passes one client's decoded messages to its script and the script's answers to the socket.
 * wire() has to come before serve(): it builds the reader and shutdown helper around the worker
 * and connects them. Incoming bytes go from the worker through the reader into the shared inbox,
 * which deliverArrived() empties in this object's thread; answers go through the endpoint to
 * write(), which tries the direct writer first and queues the rest to the worker. Changed reading
 * settings travel to the reader as whole copies. The ends of the link empty the inbox first, and
 * m_open keeps disconnected() from being emitted twice.
 */
#include "vornclientthread.h"

#include <QElapsedTimer>
#include <QIODevice>
#include <QScriptEngine>
#include <QtCore/private/qeventdispatcher_unix_p.h>

#include "vorndirectwriter.h"
#include "vornframedserversettings.h"
#include "vornmessageinbox.h"
#include "vornpassqueue.h"
#include "vornscriptmessage.h"
#include "vornsocketshutdownhelper.h"
#include "vornsocketworker.h"

namespace {

constexpr int kStopWaitMs = 2000;
constexpr int kDefaultWaitMs = 5000;
constexpr int kStartPollMs = 5;
constexpr int kStartWaitMs = 999;
// What one client's messages may take of its script's thread at a time.
constexpr qint64 kTurnMs = 5;

} // namespace

VORNClientThread::VORNClientThread(QObject* server, qint64 descriptor, const VornFramedServerSettings& settings)
    : QThread(server)
    , VORNFramedSettings(settings.timeout(), settings.intrval())
    , VornStopRule(settings)
    , m_descriptor(descriptor)
    , m_server(settings)
    , m_endpoint(m_framing, *this,
                 [this](const char* function, const QString& text, int level) { report(function, text, level); },
                 [this] { return m_traceLog; })
    , m_backlog(std::make_shared<VORNClientReader::Backlog>())
    , m_inbox(std::make_shared<VornMessageInbox>())
    , m_maxFrameSize(settings.maxFrameSize())
    , m_idleTimeoutMs(settings.idleTimeout())
    , m_traceLog(settings.traceLog())
{
    // The server is known here only as a QObject, so its signal is looked up by signature at run
    // time.
    connect(this, SIGNAL(s_msg(const char*,int,const char*,QString,int)), server,
            SIGNAL(s_msg(const char*,int,const char*,QString,int)));
    setObjectName(QStringLiteral("%1_%2").arg(server->objectName()).arg(descriptor));
    const VornFraming& framing = settings.framing();
    m_framing.setRaw(framing.raw());
    m_framing.setBin(framing.bin());
    m_framing.setCompressor(framing.compressor());
    m_framing.setProtoSelf(framing.protoSelf());
    m_framing.setPassword(framing.password());
    if (framing.crypt())
        m_framing.setCrypt(true);
    m_framing.setReport([this](const char* function, const QString& text, int level) { report(function, text, level); },
                        [this] { return m_server.traceLog(); });
}

// A client that was wired on the server's thread but never served still has a worker and a helper
// to release; for one that has ended, the call does nothing.
VORNClientThread::~VORNClientThread()
{
    if (isServing())
        stop();
    else if (m_home == Home::ServerThread)
        endOnServerThread();
}

void VORNClientThread::wire(QIODevice* socket, VORNSocketWorker* worker, Home home)
{
    m_home = home;
    auto* shutdown = new VORNSocketShutdownHelper(socket);
    m_shutdown = shutdown;
    m_worker = worker;
    m_direct = worker->directWriter();
    auto* reader = new VORNClientReader(readerSettings(), m_backlog, m_inbox, m_direct, worker);
    m_reader = reader;
    // As a child of the worker the socket moves to another thread and is deleted together with it;
    // the reader gets the same parent for the same reason.
    socket->setParent(worker);
    // Reader and worker share a thread in both homes, so these direct calls need no locking, and
    // pausing or closing takes effect before the worker goes on.
    connect(worker, &VORNSocketWorker::dataReady, reader, &VORNClientReader::feed, Qt::DirectConnection);
    connect(reader, &VORNClientReader::broken, worker, &VORNSocketWorker::closeSocket, Qt::DirectConnection);
    connect(reader, &VORNClientReader::paused, worker, &VORNSocketWorker::pauseReading, Qt::DirectConnection);
    connect(reader, &VORNClientReader::resumed, worker, &VORNSocketWorker::resumeReading, Qt::DirectConnection);
    connect(worker, &VORNSocketWorker::wrote, reader, &VORNClientReader::noteTraffic, Qt::DirectConnection);
    connect(reader, &VORNClientReader::s_msg, this, &VORNClientThread::s_msg, Qt::QueuedConnection);
    // Queued even when both ends live in the server's thread, so the slots that emit to the script
    // don't run inside a call of the socket or the helper.
    connect(shutdown, &VORNSocketShutdownHelper::shutdownFinished, this, &VORNClientThread::closeConnection,
            Qt::QueuedConnection);
    connect(this, &VORNClientThread::writeToSocket, worker, &VORNSocketWorker::writeData, Qt::QueuedConnection);
    connect(this, &VORNClientThread::closeSocket, worker, &VORNSocketWorker::closeSocket, Qt::QueuedConnection);
    connect(worker, &VORNSocketWorker::disconnected, this, &VORNClientThread::closeConnection, Qt::QueuedConnection);
    connect(worker, &VORNSocketWorker::peerClosed, this, &VORNClientThread::peerClosed, Qt::QueuedConnection);
    connect(worker, &VORNSocketWorker::error, this, &VORNClientThread::workerError, Qt::QueuedConnection);
    connect(worker, &VORNSocketWorker::finished, this, &VORNClientThread::workerFinished, Qt::QueuedConnection);
    if (home == Home::OwnThread)
        wireOwnThread(worker, reader, shutdown);
    else
        wireServerThread(worker, shutdown);
}

void VORNClientThread::wireOwnThread(VORNSocketWorker* worker, VORNClientReader* reader,
                                     VORNSocketShutdownHelper* shutdown)
{
    // One socket and a few timers: Qt's own poll loop serves them with less
    // work per wake-up than glib's, which a client thread would get.
    setEventDispatcher(new QEventDispatcherUNIX);
    // Done before the thread starts, while these objects still belong to the calling thread: an
    // object can only be pushed away from the thread it lives in.
    worker->moveToThread(this);
    shutdown->moveToThread(this);
    connect(reader, &VORNClientReader::arrived, this, &VORNClientThread::takeTurn, Qt::QueuedConnection);
    // The two queued calls run in the order they are connected, so the reader is started before
    // the worker is initialised. served() is direct and is therefore emitted ahead of both, before
    // the event loop runs.
    connect(this, &QThread::started, reader, &VORNClientReader::start, Qt::QueuedConnection);
    connect(this, &QThread::started, worker, &VORNSocketWorker::initialize, Qt::QueuedConnection);
    connect(this, &QThread::started, this, &VORNClientThread::served, Qt::DirectConnection);
    // Must stay direct. This object lives in the server's thread, which shutDown() blocks in
    // wait(); a queued quit would sit there undelivered until the wait had run out.
    connect(shutdown, &VORNSocketShutdownHelper::shutdownFinished, this, &QThread::quit, Qt::DirectConnection);
    connect(worker, &VORNSocketWorker::finished, this, &QThread::quit, Qt::DirectConnection);
    // Deferred deletions posted at finished() are still carried out as the thread ends, so worker
    // and helper die in the thread they live in.
    connect(this, &QThread::finished, worker, &QObject::deleteLater);
    connect(this, &QThread::finished, shutdown, &QObject::deleteLater);
    connect(this, &QThread::finished, this, &VORNClientThread::servingEnded, Qt::DirectConnection);
}

// The ends the own thread's end stands for: the worker's and the helper's.
// Messages wait for the loop's next pass: a script's handler never runs
// inside a call of the socket, which may be deleted under it or stall its
// reads behind a local event loop of the handler.
void VORNClientThread::wireServerThread(VORNSocketWorker* worker, VORNSocketShutdownHelper* shutdown)
{
    // Can be direct because scheduleTurn() only books a turn and delivers nothing itself.
    connect(m_reader.data(), &VORNClientReader::arrived, this, &VORNClientThread::scheduleTurn,
            Qt::DirectConnection);
    connect(shutdown, &VORNSocketShutdownHelper::shutdownFinished, this, &VORNClientThread::endOnServerThread,
            Qt::DirectConnection);
    connect(worker, &VORNSocketWorker::finished, this, &VORNClientThread::endOnServerThread, Qt::DirectConnection);
}

void VORNClientThread::serve()
{
    if (m_home == Home::OwnThread) {
        start(QThread::HighPriority);
        QElapsedTimer clock;
        clock.start();
        while (!isRunning() && clock.elapsed() <= kStartWaitMs)
            QThread::msleep(kStartPollMs);
        return;
    }
    // Set before the queued start, so that a stop() in between finds a serving client and ends it;
    // beginOnServerThread() then sees Ended and starts nothing.
    m_serving = Serving::Now;
    QMetaObject::invokeMethod(this, &VORNClientThread::beginOnServerThread, Qt::QueuedConnection);
}

bool VORNClientThread::isServing() const
{
    return m_home == Home::OwnThread ? isRunning() : m_serving == Serving::Now;
}

// After the accept: the script hears of the client before its messages.
void VORNClientThread::beginOnServerThread()
{
    if (m_serving != Serving::Now)
        return;
    emit served();
    if (m_reader)
        m_reader->start();
    if (m_worker)
        m_worker->initialize();
}

// Reached from the helper, the worker, shutDown() and the destructor, often more than once for one
// client. The state changes before anything else, so only the first call releases the objects and
// emits servingEnded().
void VORNClientThread::endOnServerThread()
{
    if (m_serving == Serving::Ended)
        return;
    m_serving = Serving::Ended;
    // Later: the worker or the helper may be inside a call of the socket.
    if (m_worker)
        m_worker->deleteLater();
    if (m_shutdown)
        m_shutdown->deleteLater();
    emit servingEnded();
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
    // File and line are those of this statement for all callers; the function name is what tells
    // the reports apart.
    emit s_msg(__FILE__, __LINE__, function, text, level);
}

void VORNClientThread::msg(const char* fl, int ln, const char* fn, const QString& msg, int val)
{
    emit s_msg(fl, ln, fn, msg, val);
}

int VORNClientThread::coalesceMs() const
{
    // With a raw interval of 20 and no stop rule the pause is 20 ms, and an interval of 0 still
    // gives 1 ms, as 0 means no joining. Any stop character or word gives 0.
    const bool coalesce = raw() && m_stopChar == 0 && m_stopWord.isEmpty();
    return coalesce ? qMax(int(intrval()), 1) : 0;
}

void VORNClientThread::protoSelf(uchar version)
{
    m_framing.setProtoSelf(version);
    // Comes after the version, so a compressor bit in the caller's value doesn't outlast the
    // server's choice.
    m_framing.setCompressor(m_server.compressor());
    updateReader();
}

void VORNClientThread::setCrypt(bool on)
{
    m_framing.setCrypt(on, VornFraming::PasswordChunks::Word16, m_server.rules().cryptNeedsExtension);
    updateReader();
}

// The base setter alone would leave the reader decoding by its old copy; the same holds for the
// setters below.
void VORNClientThread::setTimeout(int ms)
{
    VORNFramedSettings::setTimeout(ms);
    updateReader();
}

void VORNClientThread::setRaw(bool on)
{
    VORNFramedSettings::setRaw(on);
    updateReader();
}

void VORNClientThread::setBin(bool on)
{
    VORNFramedSettings::setBin(on);
    updateReader();
}

void VORNClientThread::setCryptPsw(const QString& password)
{
    VORNFramedSettings::setCryptPsw(password);
    updateReader();
}

void VORNClientThread::setMaxFrameSize(uint bytes)
{
    m_maxFrameSize = bytes;
    updateReader();
}

void VORNClientThread::setIdleTimeout(int ms)
{
    m_idleTimeoutMs = ms;
    updateReader();
}

void VORNClientThread::setStopChar(int c)
{
    VornStopRule::setStopChar(c);
    updateReader();
}

void VORNClientThread::setStopWord(const QString& word)
{
    VornStopRule::setStopWord(word);
    updateReader();
}

VORNClientReader::Settings VORNClientThread::readerSettings() const
{
    VORNClientReader::Settings settings;
    settings.framing = m_framing;
    settings.maxFrameSize = m_maxFrameSize;
    settings.stopChar = m_stopChar;
    settings.stopWord = m_stopWord;
    // The time-out limits a frame only where the server's rules ask for it: with 3000 ms set and
    // the rule off, the reader gets 0, no deadline.
    settings.frameTimeoutMs = m_server.rules().frameDeadline ? m_timeout : 0;
    settings.idleTimeoutMs = m_idleTimeoutMs;
    settings.traceLog = m_server.traceLog();
    return settings;
}

// Queued to the reader's thread: it takes the copy between two reads.
void VORNClientThread::updateReader()
{
    // Until wire() has run there is nothing to update; the reader is then built with the settings
    // as they stand.
    if (!m_reader)
        return;
    const VORNClientReader::Settings settings = readerSettings();
    VORNClientReader* reader = m_reader.data();
    // The lambda holds its own copy, so later changes here don't touch what the reader is taking
    // over. Queued copies arrive in the order of the changes, and the last one stands.
    QMetaObject::invokeMethod(reader, [reader, settings] { reader->apply(settings); }, Qt::QueuedConnection);
}

void VORNClientThread::stop()
{
    if (!isServing())
        return;
    // Never cleared again: from here on messages and version changes still in the inbox are taken
    // but dropped, and the waiting calls answer 0 or false.
    m_stopped.testAndSetOrdered(0, 1);
    // A thread can't wait for its own end, so a call from inside it only asks the loop to quit and
    // leaves the closing to the queued signals.
    if (QThread::currentThread() == this) {
        quit();
        return;
    }
    // When the wait runs out the thread may still be using its objects, so the connection state,
    // framing and counters are left as they are.
    if (!shutDown()) {
        report("stop", tr("worker-поток не завершился за отведенное время"), 0);
        return;
    }
    closeConnection();
    m_framing.setCrypt(false);
    m_framing.resetPeer();
    m_endpoint.counters = VornTrafficCounters();
    // Setting the version to itself restores the server's compressor choice after the reset and
    // sends the changed framing to the reader.
    protoSelf(protoSelf());
    if (m_traceLog)
        report("stop", tr("остановка обмена"), 1);
}

// True once the exchange has ended within the wait.
bool VORNClientThread::shutDown()
{
    if (m_home == Home::ServerThread) {
        // The helper may already end the service through its direct signal. The explicit call
        // below covers the case where it doesn't, and is harmless after it.
        if (m_shutdown)
            m_shutdown->shutdown();
        endOnServerThread();
        return true;
    }
    // The helper must act in the thread that owns the socket; its finishing signal quits the loop,
    // which lets the wait below return. With no helper left, the loop is told to quit directly.
    if (m_shutdown)
        QMetaObject::invokeMethod(m_shutdown, "shutdown", Qt::QueuedConnection);
    else
        quit();
    return wait(kStopWaitMs);
}

void VORNClientThread::closeConnection()
{
    // Messages that arrived before the end reach the script ahead of disconnected().
    takeAll();
    if (m_traceLog)
        report("closeConnection", tr("закрыто соединение"), 1);
    if (!m_open)
        return;
    // Cleared before the signal, so a handler that closes again or sends an answer finds the
    // client closed.
    m_open = false;
    if (m_direct)
        m_direct->close();
    emit disconnected();
}

qlonglong VORNClientThread::waitForReadyRead(int)
{
    // Returns at once whatever wait is given: the answer is the count shared with the reader, or 0
    // after stop().
    return m_stopped.loadAcquire() != 0 ? 0 : m_backlog->bytes.loadAcquire();
}

qlonglong VORNClientThread::waitForReadyRead()
{
    return waitForReadyRead(kDefaultWaitMs);
}

bool VORNClientThread::waitForReadyLine(int)
{
    return m_stopped.loadAcquire() == 0 && m_backlog->hasLine.loadAcquire() != 0;
}

bool VORNClientThread::waitForReadyLine()
{
    return waitForReadyLine(kDefaultWaitMs);
}

qlonglong VORNClientThread::sendMessage(const QScriptValue& message)
{
    return sendValue(VornScriptMessage::variant(message));
}

qlonglong VORNClientThread::sendValue(const QVariant& message)
{
    // The endpoint was given this object as its link, so what it packs comes back to write().
    return m_open ? m_endpoint.send(message) : 0;
}

qint64 VORNClientThread::write(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return 0;
    // A peer that reads nothing would make the host hold all its script
    // sends it: past the bound it is closed.
    const VornDirectWriter::Sending sending = m_direct->send(bytes);
    switch (sending.outcome) {
    case VornDirectWriter::Sending::Outcome::Dropped:
        report("sendMessage", tr("клиент %1 не забирает данные: в очереди %2 байт, соединение закрыто")
                                  .arg(m_descriptor)
                                  .arg(sending.waiting),
               0);
        // Queued to the worker. The client counts as open until the worker's own signals come
        // back.
        emit closeSocket();
        return 0;
    case VornDirectWriter::Sending::Outcome::Refused:
        return 0;
    case VornDirectWriter::Sending::Outcome::HandedOver:
        // The whole message counts as sent although part still waits: of 1000 bytes with 600 taken
        // by the kernel, 400 go to the worker, and both inc_out and the result say 1000.
        emit writeToSocket(sending.rest);
        break;
    case VornDirectWriter::Sending::Outcome::Sent:
        break;
    }
    emit inc_out(bytes.size());
    return bytes.size();
}

void VORNClientThread::scheduleTurn()
{
    VornPassQueue* queue = m_home == Home::ServerThread ? VornPassQueue::forThisThread() : nullptr;
    if (queue)
        queue->add(this, [this] { takeTurn(); });
    else
        QMetaObject::invokeMethod(this, &VORNClientThread::takeTurn, Qt::QueuedConnection);
}

void VORNClientThread::takeTurn()
{
    // The reader announces only an inbox that was empty, so a turn that leaves something behind
    // must book the next one itself, or the rest would lie there unannounced.
    if (!deliverArrived(kTurnMs))
        scheduleTurn();
}

void VORNClientThread::takeAll()
{
    // A negative turn means no time limit: the caller is about to report an end of the link and
    // can't leave messages for later.
    deliverArrived(-1);
}

// A client that sends faster than its script takes gets turns of the loop,
// so the server's other sockets and posts are served between them. True
// once the inbox is empty.
bool VORNClientThread::deliverArrived(qint64 turnMs)
{
    QElapsedTimer turn;
    if (turnMs >= 0)
        turn.start();
    VornStreamDecoder::Event event;
    for (;;) {
        // Checked before taking, so no event is lost when the turn ends, and a handler is never
        // cut short. With handlers of 3 ms each and a turn of 5 ms, the checks see 0, 3 and 6: two
        // messages go out and the third waits.
        if (turnMs >= 0 && turn.elapsed() >= turnMs)
            return false;
        const VornMessageInbox::Take taken = m_inbox->take(&event);
        if (taken == VornMessageInbox::Take::Nothing)
            return true;
        // The inbox has come down from full, so the paused reader is told to go on. Once the
        // reader is gone the remaining events are still delivered, as the inbox is shared and
        // outlives it.
        if (taken == VornMessageInbox::Take::TakenReadOn && m_reader)
            QMetaObject::invokeMethod(m_reader.data(), &VORNClientReader::readOn, Qt::QueuedConnection);
        // Version changes share the queue with messages, so each takes effect exactly between the
        // messages it separated on the wire.
        if (event.kind == VornStreamDecoder::Event::VersionChanged)
            peerVersionChanged(event.peerVersion, event.ownVersion);
        else
            messageDecoded(event.value, event.bytes, event.peerVersion);
    }
}

void VORNClientThread::messageDecoded(const QVariant& message, qint64 bytes, quint8 peerVersion)
{
    if (m_stopped.loadAcquire() != 0)
        return;
    // Set before readyRead(), so an answer sent from the handler is packed for the version this
    // message came with.
    m_framing.setProtoDest(peerVersion);
    m_endpoint.counters.countIn(bytes);
    emit inc_in(bytes);
    emit readyRead(message);
}

// The reader took the peer's version already; the writer follows.
void VORNClientThread::peerVersionChanged(quint8 peerVersion, quint8 ownVersion)
{
    if (m_stopped.loadAcquire() != 0)
        return;
    m_framing.setProtoDest(peerVersion);
    m_framing.adoptVersion(peerVersion);
    emitVersionChange(peerVersion, ownVersion);
}

// Queued behind the messages the peer sent before its end: the answers the
// script gave to them are on their way to the worker ahead of the close.
void VORNClientThread::peerClosed()
{
    takeAll();
    emit closeSocket();
    // Comes last, since it clears m_open and sendValue() would then refuse the answers given in
    // takeAll().
    closeConnection();
}

void VORNClientThread::workerError(int code, const QString& message)
{
    // Handlers of earlier messages run before the error is stored, and the error is stored before
    // it is announced, so that handler can read it.
    takeAll();
    m_lastError = message;
    m_lastErr = code;
    emitSocketError(code);
}

void VORNClientThread::workerFinished()
{
    takeAll();
    // Emits no disconnected(); a closeConnection() that comes later finds the client closed and
    // returns before its signal.
    m_open = false;
}

QScriptValue VORNClientThread::getScriptValueThis(QScriptEngine* engine)
{
    // The wrapper is made once and reused, so properties a script put on it stay. Under Qt
    // ownership the engine's garbage collection doesn't delete the client. Without an engine the
    // result is whatever is stored, possibly an invalid value.
    if (engine && !m_scriptThis.isQObject())
        m_scriptThis = engine->newQObject(this, QScriptEngine::QtOwnership, QScriptEngine::ExcludeChildObjects);
    return m_scriptThis;
}

bool VORNClientThread::setScriptValueThis(const QScriptValue& scriptValue)
{
    // Only a wrapper of this very object is accepted; anything else leaves the stored one in
    // place.
    if (!scriptValue.isQObject() || scriptValue.toQObject() != this)
        return false;
    m_scriptThis = scriptValue;
    return true;
}
