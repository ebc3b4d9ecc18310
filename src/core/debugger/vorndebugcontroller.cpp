/*
 * Connects one script engine to a remote debugger front end over a socket. The agent's reports
 * reach positionChange() in the engine's thread, which weighs run state, breakpoints and
 * conditions and may block in pause(). Meanwhile run() decodes front end commands on the link
 * thread, changes the shared records and wakes the paused engine. Replies and pause packets go
 * through a queue that run() empties. Where locks nest, the order is m_waitLock, then m_stateLock,
 * then m_queueLock; the reverse order could deadlock the two threads.
 */
#include "vorndebugcontroller.h"

#include <QNetworkProxy>
#include <QTcpSocket>
#include <QTimer>

#include "vorndebugagent.h"
#include "vornlog.h"
#include "vornscriptdebugserver.h"
#include "vorntrace.h"

namespace {

constexpr int kRealTimeWatchMs = 1000;
// The longest idle wait in run(), and so roughly how long a queued packet or a stop request can go
// unnoticed on a quiet link.
constexpr int kLinkCycleMs = 50;
constexpr int kWriteWaitMs = 100;
// Has to stay well above one idle cycle of the link, 50 ms of reading plus 100 ms of writing, or
// stop() would terminate a thread that was about to end by itself.
constexpr int kStopWaitMs = 10000;
constexpr int kStopLogLevel = 4;
constexpr int kOffLoopbackLevel = 1;
// What a front end may leave unread in the link's buffer: pause packets of
// large scripts and their watches, many times over; one larger packet
// alone is still written.
constexpr qint64 kMaxUnsentBytes = 16 << 20;

} // namespace

VornDebugController::VornDebugController(QObject* post, QScriptEngine* engine, quint16 port,
                                         const QHostAddress& address, const QString& allowList)
    : QThread(post)
    , m_engine(engine)
{
    m_agent = new VornDebugAgent(engine, this);
    engine->setAgent(m_agent);
    QStringList rejected;
    const VornDebugPeerPolicy policy(allowList, VornPeerOwner::hostUser(), &rejected);
    // A bad entry is logged and left out; the entries that did parse still form the policy.
    for (const QString& entry : qAsConst(rejected))
        VLOG_FROM(this, __FILE__, __FUNCTION__, tr("неверный адрес в debugAllow '%1'").arg(entry), LogFailure);
    m_listener = new VornScriptDebugServer(this, policy);
    if (!m_listener->listen(address, port)) {
        VLOG_FROM(this, __FILE__, __FUNCTION__, tr("ошибка запуска сервера: %1 ").arg(m_listener->errorString()), LogFailure);
        // Without a port there is no front end to serve, so the timer is not created. The object
        // stays usable: isListening() answers false.
        return;
    }
    const QString warning = policy.startWarning(address);
    if (!warning.isEmpty())
        VLOG_FROM(this, __FILE__, __FUNCTION__, warning, kOffLoopbackLevel);
    m_realTimeWatchTimer = new QTimer(this);
    connect(m_realTimeWatchTimer, &QTimer::timeout, this, &VornDebugController::timerRealTimeWatch);
    m_realTimeWatchTimer->start(kRealTimeWatchMs);
}

VornDebugController::~VornDebugController()
{
    // The sizes are traced before stop(), which empties the packet queue.
    trace(QStringLiteral("m_mapPrograms.size %1").arg(m_mapPrograms.size()));
    trace(QStringLiteral("m_watchVariables.size %1").arg(m_watchVariables.size()));
    trace(QStringLiteral("m_arraysToWrite.size %1").arg(m_arraysToWrite.size()));
    // The link thread has to be over before the records go, because its commands look them up and
    // change them.
    stop();
    // Another agent may have taken the engine meanwhile; that one is left in place.
    if (m_engine && m_engine->agent() == m_agent)
        m_engine->setAgent(nullptr);
    qDeleteAll(m_mapPrograms);
    m_mapPrograms.clear();
    delete m_agent;
    m_watchVariables.clear();
    m_arraysToWrite.clear();
}

void VornDebugController::trace(const QString& text) const
{
    VORN_TRACE.noquote() << objectName() << text;
}

// stop() deletes the listener and nulls the pointer, so this and the two queries below answer
// false or 0 afterwards.
bool VornDebugController::isListening() const
{
    return m_listener && m_listener->isListening();
}

quint16 VornDebugController::serverPort() const
{
    return m_listener ? m_listener->serverPort() : 0;
}

bool VornDebugController::isFrontEndConnected() const
{
    return m_listener && m_listener->isConnected();
}

void VornDebugController::startLink(qintptr descriptor)
{
    m_descriptor = descriptor;
    // The last link says it is over just before its thread ends; a front end
    // that comes back at once would otherwise find the thread still running,
    // and start() would leave it unserved, refusing every one after it.
    wait();
    start(QThread::InheritPriority);
    emit singnalConnected();
}

void VornDebugController::disconnectAgent()
{
    if (m_agent)
        m_agent->suspend();
}

// Back on the engine when something took it off; another agent put on
// meanwhile (the profiler) stays.
void VornDebugController::connectAgent()
{
    if (!m_agent || !m_engine)
        return;
    m_agent->resume();
    if (!m_engine->agent())
        m_engine->setAgent(m_agent);
}

void VornDebugController::stop()
{
    // This flag is what ends run(), which has no event loop for quit() to leave. Nothing here sets
    // it back to 0, so a link started after stop() ends at once.
    m_stop.storeRelease(1);
    quit();
    if (isRunning() && !wait(kStopWaitMs)) {
        VLOG_FROM(this, __FILE__, __FUNCTION__, tr("остановка обмена") + QStringLiteral(": ") + tr("принудительно"), LogError);
        terminate();
        wait();
    } else {
        VLOG_FROM(this, __FILE__, __FUNCTION__, tr("остановка обмена"), kStopLogLevel);
        // The queue is cleared only when the thread ended by itself: a terminated thread may have
        // died holding m_queueLock, and locking it here would then hang.
        QMutexLocker queue(&m_queueLock);
        m_arraysToWrite.clear();
    }
    delete m_listener;
    m_listener = nullptr;
}

void VornDebugController::queuePacket(const QByteArray& payload)
{
    QMutexLocker queue(&m_queueLock);
    m_arraysToWrite << payload;
}

// Swapping under the lock keeps it short: the engine can queue further packets while the link
// thread writes the taken ones.
QList<QByteArray> VornDebugController::takeQueue()
{
    QMutexLocker queue(&m_queueLock);
    QList<QByteArray> taken;
    taken.swap(m_arraysToWrite);
    return taken;
}

// Lets a paused engine go on. Call it without m_stateLock held, since pause() takes that lock
// while holding m_waitLock.
void VornDebugController::release()
{
    QMutexLocker wait(&m_waitLock);
    m_released = true;
    m_waitCondition.wakeAll();
}

// The link thread only moves packets: every frame that arrives is decoded
// here, and what needs the engine goes to the engine's thread.
void VornDebugController::run()
{
    // The socket is created here, not in startLink(), so that it belongs to the link thread that
    // uses it.
    QTcpSocket socket;
    socket.setProxy(QNetworkProxy::NoProxy);
    socket.setSocketDescriptor(m_descriptor, QAbstractSocket::ConnectedState, QIODevice::ReadWrite);
    VornDebugFrameReader reader;
    while (m_stop.loadAcquire() == 0 && socket.state() == QAbstractSocket::ConnectedState) {
        if (!writeOutgoing(socket)) {
            VLOG_FROM(this, __FILE__, __FUNCTION__,
                      tr("отладчик не читает пакеты, не отправлено больше %1 байт").arg(kMaxUnsentBytes)
                          + tr(": соединение закрыто"),
                      LogError);
            break;
        }
        // Bytes already buffered are handled at once; otherwise a timeout leads back to the top,
        // where the stop flag, the socket state and the outgoing queue are looked at again.
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(kLinkCycleMs))
            continue;
        reader.append(socket.readAll());
        QByteArray payload;
        VornDebugPacket::Refusal refusal = VornDebugPacket::Refusal::None;
        // One read may bring several frames or a part of one. Whole frames run in order, and the
        // first refusal stops the loop, so frames behind a refused one are not carried out.
        while (refusal == VornDebugPacket::Refusal::None && m_stop.loadAcquire() == 0 && reader.next(&payload))
            refusal = performCommand(payload);
        // next() returns false both for an unfinished frame and for a bad length; spoiled() tells
        // them apart.
        if (reader.spoiled())
            refusal = VornDebugPacket::Refusal::FrameLength;
        if (refusal != VornDebugPacket::Refusal::None) {
            VLOG_FROM(this, __FILE__, __FUNCTION__,
                      VornDebugPacket::refusalText(refusal) + tr(": соединение закрыто"), LogError);
            break;
        }
    }
    // The link is marked as gone before the engine is released, so that positionChange() finds no
    // front end and does not pause again at the next statement with nobody to release it.
    socket.close();
    if (m_listener)
        m_listener->setConnected(false);
    release();
}

// False when the front end has left more than the bound unread: each
// packet the engine queues would otherwise stay in the socket's buffer.
bool VornDebugController::writeOutgoing(QTcpSocket& socket)
{
    const QList<QByteArray> outgoing = takeQueue();
    for (const QByteArray& payload : outgoing) {
        // With an empty buffer a packet of whatever size passes. With 10 MiB unsent, a 5 MiB
        // packet is written (15 MiB) and a 7 MiB one gives false (17 MiB). The packets not yet
        // written are then dropped with the link.
        if (socket.bytesToWrite() > 0 && socket.bytesToWrite() + payload.size() > kMaxUnsentBytes)
            return false;
        socket.write(VornDebugPacket::frame(payload));
    }
    // The thread runs no event loop, so the blocking waits are what moves the bytes out.
    if (!outgoing.isEmpty())
        socket.waitForBytesWritten(kWriteWaitMs);
    return true;
}

VornDebugPacket::Refusal VornDebugController::performCommand(const QByteArray& payload)
{
    const VornDebugPacket::Command command = VornDebugPacket::decode(payload);
    if (command.refusal == VornDebugPacket::Refusal::None)
        runCommand(command);
    return command.refusal;
}

// Applies to the script of the latest pause, not to the other records. Before a first pause the id
// is -1, no record is found and the command does nothing.
void VornDebugController::setCurrentRunState(int state)
{
    {
        QMutexLocker lock(&m_stateLock);
        DebugProgram* current = m_mapPrograms.value(m_currentScriptId);
        if (!current)
            return;
        current->runState = state;
    }
    // Comes after the block has dropped m_stateLock: release() takes m_waitLock, which pause()
    // holds while it asks for m_stateLock.
    release();
}

void VornDebugController::runCommand(const VornDebugPacket::Command& command)
{
    using P = VornDebugPacket;
    switch (command.code) {
    case P::ToggleBreakpoint: {
        QMutexLocker lock(&m_stateLock);
        DebugProgram* current = m_mapPrograms.value(m_currentScriptId);
        if (!current)
            return;
        if (!current->breakpoints.removeOne(command.line))
            current->breakpoints << command.line;
        queuePacket(P::breakpointList(current->breakpoints));
        return;
    }
    case P::SetWatchVariables:
        m_stateLock.lock();
        m_watchVariables = command.watches;
        // Unlocked before the request, because requestEvaluation() takes m_waitLock and the lock
        // order forbids that under m_stateLock.
        m_stateLock.unlock();
        requestEvaluation(Watches);
        return;
    case P::SetRealTimeWatch:
        m_stateLock.lock();
        m_realTimeWatch = command.watches;
        m_stateLock.unlock();
        requestEvaluation(RealTime);
        return;
    case P::Continue:
        return setCurrentRunState(DebugProgram::Run);
    case P::StepOver:
        return setCurrentRunState(DebugProgram::StepOver);
    case P::StepInto:
        return setCurrentRunState(DebugProgram::StepInto);
    case P::StepOut:
        return setCurrentRunState(DebugProgram::StepOut);
    case P::Pause: {
        QMutexLocker lock(&m_stateLock);
        // The front end does not know which script runs at the moment, so each record is marked;
        // the engine stops at the next statement it reports. An engine that is already paused is
        // not released by this.
        for (DebugProgram* program : qAsConst(m_mapPrograms))
            program->runState = DebugProgram::Pause;
        return;
    }
    case P::PauseOnLoad: {
        QMutexLocker lock(&m_stateLock);
        // Read by addProgram(), so it affects scripts loaded from now on and leaves the loaded
        // ones as they are.
        m_pauseOnLoad = command.flag;
        return;
    }
    case P::RealTimeWatchEnabled: {
        QMutexLocker lock(&m_stateLock);
        // Switches the periodic packet of timerRealTimeWatch(); positionChange() tests the
        // conditions whatever this flag says.
        m_realTimeWatchEnabled = command.flag;
        return;
    }
    case P::PositionChange:
        return trace(QStringLiteral("comm_positionChange"));
    case P::SetListBreakpoints:
        return trace(QStringLiteral("comm_setListBreakpoints"));
    case P::RealTimeWatch:
        return trace(QStringLiteral("comm_realTimeWatch"));
    case P::ScriptUnload:
        return trace(QStringLiteral("comm_scriptUnload"));
    default:
        return trace(QStringLiteral("unknow command"));
    }
}

// A paused engine serves the request in its pause loop; a running or idle
// one gets it through its event loop.
void VornDebugController::requestEvaluation(int kinds)
{
    QMutexLocker wait(&m_waitLock);
    if (m_paused) {
        // Requests that arrive before the pause loop wakes are merged as bits: Watches (1) and
        // RealTime (2) give 3, and both are served in one pass.
        m_pendingEvaluations |= kinds;
        m_waitCondition.wakeAll();
        return;
    }
    // A QThread object belongs to the thread that created it, not to the one it runs, so the
    // queued call leaves the link thread.
    QMetaObject::invokeMethod(this, "serveEvaluations", Qt::QueuedConnection, Q_ARG(int, kinds));
}

void VornDebugController::serveEvaluations(int kinds)
{
    if (kinds & Watches) {
        evaluateWatches();
        // Locked only after the evaluation, which takes m_stateLock itself; the mutex is not
        // recursive. The reply carries the code of the command it answers.
        QMutexLocker lock(&m_stateLock);
        queuePacket(VornDebugPacket::watchReply(VornDebugPacket::SetWatchVariables, m_watchVariables));
    }
    if (kinds & RealTime) {
        evaluateRealTimeWatch();
        QMutexLocker lock(&m_stateLock);
        queuePacket(VornDebugPacket::watchReply(VornDebugPacket::SetRealTimeWatch, m_realTimeWatch));
    }
}

void VornDebugController::timerRealTimeWatch()
{
    if (!isFrontEndConnected())
        return;
    {
        QMutexLocker lock(&m_stateLock);
        if (!m_realTimeWatchEnabled)
            return;
    }
    evaluateWatches();
    evaluateRealTimeWatch();
    QMutexLocker lock(&m_stateLock);
    queuePacket(VornDebugPacket::realTimeWatch(m_watchVariables, m_realTimeWatch));
}

// An expression that throws reads as the text of undefined.
QString VornDebugController::evaluateQuietly(const QString& expression, bool* truth)
{
    // Without the suspension the evaluated text would be reported as script statements, and
    // positionChange() would evaluate the conditions again from inside their own evaluation.
    disconnectAgent();
    const QScriptValue value =
        m_engine->evaluate(QStringLiteral("try { ") + expression + QStringLiteral(" } catch(e) { }"), QString(), 1);
    // The try in the wrapper cannot catch a syntax error in the expression itself, because then
    // nothing runs. The error is cleared so that the host does not take it for one of its own
    // scripts'.
    if (m_engine->hasUncaughtException())
        m_engine->clearExceptions();
    connectAgent();
    if (truth)
        *truth = value.toBool();
    return value.toString();
}

void VornDebugController::evaluateWatches()
{
    if (!m_engine)
        return;
    m_stateLock.lock();
    // The evaluation works on a copy with the lock released, so the link thread can still run
    // commands while a slow expression is computed.
    VornWatchList watches = m_watchVariables;
    m_stateLock.unlock();
    for (auto& watch : watches)
        watch.second = evaluateQuietly(watch.first, nullptr);
    QMutexLocker lock(&m_stateLock);
    // The front end may have sent another list meanwhile. A different size drops the results; with
    // equal sizes each is stored only where the expression still matches: if a, b became a, c,
    // then a gets its new value and c keeps what came with the command.
    if (m_watchVariables.size() != watches.size())
        return;
    for (int i = 0; i < watches.size(); ++i) {
        if (m_watchVariables.at(i).first == watches.at(i).first)
            m_watchVariables[i].second = watches.at(i).second;
    }
}

// A condition fires when it turns true after it was seen false.
bool VornDebugController::evaluateRealTimeWatch()
{
    if (!m_engine)
        return false;
    m_stateLock.lock();
    VornWatchList conditions = m_realTimeWatch;
    m_stateLock.unlock();
    if (conditions.isEmpty())
        return false;
    QList<bool> truths;
    for (const auto& condition : conditions) {
        bool truth = false;
        evaluateQuietly(condition.first, &truth);
        truths << truth;
    }
    bool fired = false;
    QMutexLocker lock(&m_stateLock);
    for (int i = 0; i < m_realTimeWatch.size() && i < truths.size(); ++i) {
        if (m_realTimeWatch.at(i).first != conditions.at(i).first)
            continue;
        // For a condition x > 3, x = 3 stores "false", x = 4 fires and stores "true", x = 5 does
        // not fire again. A text other than "false", such as an empty one in a new list, does not
        // fire but is replaced by the current truth.
        if (truths.at(i) && m_realTimeWatch.at(i).second == QLatin1String("false"))
            fired = true;
        m_realTimeWatch[i].second = truths.at(i) ? QStringLiteral("true") : QStringLiteral("false");
    }
    return fired;
}

void VornDebugController::addProgram(qint64 id, const QString& program, const QString& fileName)
{
    auto* record = new DebugProgram;
    record->sourceText = program;
    record->fileName = fileName;
    record->message = QStringLiteral("script: %1 is loaded: %2").arg(id).arg(fileName);
    trace(record->message);
    QMutexLocker lock(&m_stateLock);
    // With Pause the script stops at its first reported statement, and the message set above goes
    // out with that pause.
    record->runState = m_pauseOnLoad ? DebugProgram::Pause : DebugProgram::Run;
    // A repeated id replaces its record, and the old breakpoints go with it. Deleting under the
    // lock is what lets the other methods use a record pointer for as long as they hold
    // m_stateLock, and no longer.
    delete m_mapPrograms.value(id);
    m_mapPrograms.insert(id, record);
}

void VornDebugController::removeProgram(qint64 id)
{
    QMutexLocker lock(&m_stateLock);
    DebugProgram* record = m_mapPrograms.take(id);
    if (!record) {
        lock.unlock();
        trace(QStringLiteral("unload is not registered script %1").arg(id));
        return;
    }
    delete record;
}

void VornDebugController::addCallDepth(qint64 id, int delta)
{
    QMutexLocker lock(&m_stateLock);
    if (DebugProgram* record = m_mapPrograms.value(id))
        record->callDepth += delta;
}

// Does not stop the engine itself: it marks the script, and the next positionChange() for it
// pauses and sends the text. With append the text follows a message that has not been sent yet.
void VornDebugController::exceptionSeen(qint64 id, const QString& text, bool append)
{
    if (!isFrontEndConnected())
        return;
    QMutexLocker lock(&m_stateLock);
    DebugProgram* record = m_mapPrograms.value(id);
    if (!record)
        return;
    record->runState = DebugProgram::Pause;
    record->message = append ? record->message + text : text;
}

// Call with m_stateLock held. The call depth counts from the last reset: StepOver runs on at depth
// 1 and stops at 0 or below, StepOut waits for a depth below 0.
bool VornDebugController::shouldPause(DebugProgram* program, int line)
{
    bool pause = false;
    switch (program->runState) {
    case DebugProgram::Pause:
    case DebugProgram::StepInto:
        program->callDepth = 0;
        pause = true;
        break;
    case DebugProgram::StepOut:
        if (program->callDepth < 0) {
            program->callDepth = 0;
            pause = true;
        }
        break;
    case DebugProgram::StepOver:
        pause = program->callDepth <= 0;
        break;
    default:
        break;
    }
    // A breakpoint stops the script in whatever run state it is, and stepping then counts from
    // this depth.
    if (program->breakpoints.contains(line)) {
        program->callDepth = 0;
        pause = true;
    }
    return pause;
}

void VornDebugController::positionChange(qint64 id, int line)
{
    if (!isFrontEndConnected())
        return;
    bool pauseHere = false;
    {
        QMutexLocker lock(&m_stateLock);
        DebugProgram* program = m_mapPrograms.value(id);
        if (!program)
            return;
        pauseHere = shouldPause(program, line);
    }
    // Evaluated even when the pause is already decided, so that the stored truths stay current and
    // a later change from false to true is still noticed. It needs m_stateLock free, hence the
    // block above.
    if (evaluateRealTimeWatch())
        pauseHere = true;
    if (pauseHere)
        pause(id, line);
}

// The wait lock is taken before the pause packet is queued, so a release the
// front end sends at once finds the engine waiting.
void VornDebugController::pause(qint64 id, int line)
{
    evaluateWatches();
    QMutexLocker wait(&m_waitLock);
    {
        QMutexLocker lock(&m_stateLock);
        DebugProgram* program = m_mapPrograms.value(id);
        if (!program)
            return;
        queuePacket(VornDebugPacket::positionChange(program->sourceText, program->message, line - 1,
                                                    program->breakpoints, m_watchVariables, m_realTimeWatch,
                                                    m_pauseOnLoad, m_realTimeWatchEnabled));
        // From here on, step, continue and breakpoint commands refer to this script.
        m_currentScriptId = id;
    }
    m_paused = true;
    m_released = false;
    // A wake-up may be a release, a watch request or spurious, so the flags decide. Requests are
    // served with m_waitLock held: a new one from the link thread blocks until the next wait and
    // is not lost.
    while (!m_released && m_stop.loadAcquire() == 0) {
        m_waitCondition.wait(&m_waitLock);
        const int pending = m_pendingEvaluations;
        m_pendingEvaluations = 0;
        if (pending)
            serveEvaluations(pending);
    }
    // Cleared under m_waitLock, so a later request takes the event loop instead of waiting for a
    // loop that has ended.
    m_paused = false;
    wait.unlock();
    trace(m_released ? QStringLiteral("true") : QStringLiteral("false"));
    QMutexLocker lock(&m_stateLock);
    if (DebugProgram* program = m_mapPrograms.value(id)) {
        // StepOver can stop at a negative depth without resetting it. Left at -1, the next
        // StepOver would stop inside a called function, at depth 0, and a StepOut would stop at
        // once.
        if (program->callDepth < 0)
            program->callDepth = 0;
        // Emptied, not nulled: the next pause sends an empty string (a
        // count of 0), never a null one (0xFFFFFFFF).
        program->message = QLatin1String("");
    }
}
