/*
 * Moves a post through its statuses, from Stopped over Initializing and Initialized to StopBegun
 * and Stopping, and back to Stopped once halt() has cleaned up. Nearly every step first checks
 * m_status, and m_finishing marks a stop that belongs to a reboot, during which the usual
 * finishing steps are muted. Start-up runs straight through unless it has to wait for a debugger;
 * then debugConnected() completes it. The closing notices to the stages go through short
 * single-shot timers, so they arrive from the event loop and not inside the call that caused them.
 */
#include "vornpostlifecycle.h"

#include <QScriptEngine>
#include <QTimer>

#include "vorndebugcontroller.h"
#include "vornevalaborter.h"
#include "vorneventsteps.h"
#include "vornhttpconnection.h"
#include "vornlog.h"
#include "vornpostcmdhandler.h"
#include "vornpostcontext.h"
#include "vornpostenginesetup.h"
#include "vornposthost.h"
#include "vornpostobjectregistry.h"
#include "vornpostprofiling.h"
#include "vornpostscriptloader.h"
#include "vornpoststages.h"
#include "vornthreadengine.h"
#include "vornxmlextendableobject.h"

namespace {

constexpr int kGarbageIntervalMs = 60000;
// The log line written when the wait starts carries the 60 seconds as plain text, so the two have
// to change together.
constexpr int kDebuggerWaitMs = 60000;
constexpr int kInitializedDelayMs = 25;
constexpr int kFinishDelayMs = 10;
constexpr int kSignalFinishedDelayMs = 25;
constexpr int kForcedFinishDelayMs = 25;
constexpr int kSeparatorLength = 130;

} // namespace

// Only references are kept, also inside the copied Parts, so the context, the stages and
// everything Parts points to must outlive this object.
VornPostLifecycle::VornPostLifecycle(const VornPostContext& context, const Parts& parts, VornPostStages& stages)
    : m_context(context)
    , m_parts(parts)
    , m_stages(stages)
{
}

// A QTimer whose signal a script connected to a slot of the post that ends
// up finishing it goes with the finish; its line names the caller.
void VornPostLifecycle::dropScriptTimer(QObject* sender, const char* function, const char* head, int level)
{
    // The single-shot timers of this class pass nullptr as sender, and the cast of a null or
    // non-timer sender gives null, so nothing is dropped for them.
    auto* timer = qobject_cast<QTimer*>(sender);
    if (!timer)
        return;
    VLOG_FROM(&m_context.object, __FILE__, function,
              QStringLiteral("%1 %2: %3").arg(QLatin1String(head)).arg(timer->interval()).arg(timer->objectName()), level);
    // Stopped at once so that it cannot fire again, but deleted later: its own timeout signal may
    // be what is being delivered right now.
    timer->stop();
    timer->deleteLater();
}

void VornPostLifecycle::setStatus(int status)
{
    // The status is stored before the stage is told, so code reached from statusChanged() already
    // sees the new value. Each later change of m_status goes through here.
    m_status = status;
    m_stages.statusChanged(status);
}

// init, reset, end and halt would discard the engine that runs their caller.
bool VornPostLifecycle::refuseFromScript(const char* call)
{
    QScriptEngine* engine = m_context.engine.data();
    if (!engine || !engine->isEvaluating())
        return false;
    m_context.throwScript(QScriptValue(tr("нельзя вызвать %1 из контекста скрипта").arg(QLatin1String(call))),
                       QScriptContext::SyntaxError);
    return true;
}

void VornPostLifecycle::init()
{
    // An existing engine means the post is already set up. Called from a script, init() throws
    // there; called from outside, it only logs. Either way the running engine stays as it is.
    if (m_context.engine.data()) {
        if (!refuseFromScript("init()"))
            VLOG_FROM(&m_context.object, __FILE__, __FUNCTION__, tr("пост уже инициализирован"), LogError);
        return;
    }
    logMsg(&m_context.object, __FILE__, __LINE__, __FUNCTION__, QString(kSeparatorLength, QLatin1Char('*')), LogWarning, false);
    VLOG_FROM(&m_context.object, __FILE__, __FUNCTION__, tr("инициализация поста"), LogWarning);
    // With no engine yet, this status means an init() that has begun but has not got its engine,
    // for instance when a second call comes in from the status notification.
    if (m_status == VornStatus::Initializing) {
        VLOG_FROM(&m_context.object, __FILE__, __FUNCTION__, tr("повторный вызов %1: %2").arg(QStringLiteral("init()"), tr("отмена")), LogError);
        return;
    }
    if (m_status != VornStatus::Stopped) {
        VLOG_FROM(&m_context.object, __FILE__, __FUNCTION__,
                  tr("нельзя делать %1 не остановленному посту: %2").arg(QStringLiteral("init()"), tr("отмена")), LogError);
        return;
    }
    setStatus(VornStatus::Initializing);
    // abrt() deletes the timer while it is active, which clears the QPointer, so a post started
    // again gets a new timer here.
    if (!m_garbageTimer) {
        m_garbageTimer = new QTimer(&m_context.object);
        m_garbageTimer->setObjectName(QStringLiteral("garbageTimer"));
        QObject::connect(m_garbageTimer, &QTimer::timeout, &m_context.object, [this] { collectGarbage(); });
    }
    m_garbageTimer->start(kGarbageIntervalMs);
    // Taken before startEngine(), which applies the profiling level as soon as the engine exists.
    m_stages.profilingLevelTaken(VornPostProfiling::levelOf(m_parts.element.attribute(QStringLiteral("profiling"))));

    startEngine();
    if (m_context.defDirs == QLatin1String("stuff@"))
        m_stages.defaultDirsOpen();
    const QString debug = m_parts.element.attribute(QStringLiteral("debug"));
    m_stages.debuggerConfigured(debug == QLatin1String("1") || debug == QLatin1String("true"));
    applyProfilingLevel();
    // While waiting for the debugger the post stays in Initializing with its engine already made.
    // The init handler and completeStartUp() then run from debugConnected().
    if (startRemoteDebugger())
        return;
    applyProfilingLevel();
    runInitHandler();
    m_parts.cmd.resetCache();
    completeStartUp();
}

void VornPostLifecycle::runInitHandler()
{
    VLOG_FROM(&m_context.object, __FILE__, __FUNCTION__, tr("выполнить скрипт %1").arg(QStringLiteral("init")), LogWarning);
    // Keeps only whether the handler succeeded. A failed handler does not stop the start-up: the
    // status still becomes Initialized, while isInitialized() answers false.
    m_initialized = runHandlerScript("init", m_context.object.property(QStringLiteral("handlers"), QStringLiteral("init")));
}

// True when the start-up waits for a front end to connect.
bool VornPostLifecycle::startRemoteDebugger()
{
    bool number = false;
    const int value = m_context.object.property(QStringLiteral("debugPort")).trimmed().toInt(&number);
    // Only the low 16 bits count as the port: 70000 becomes 4464, and 65536, whose low bits are 0,
    // starts no debugger, just as text that is not a number does.
    if (!number || value <= 0 || (value & 0xFFFF) == 0)
        return false;
    const quint16 port = quint16(value & 0xFFFF);
    const QString waitText = m_context.object.property(QStringLiteral("debugWait"));
    // Any text but an empty one or "0" asks for the wait.
    const bool wait = !waitText.isEmpty() && waitText != QLatin1String("0");
    delete m_debugController.data();
    // The debugger evaluates whatever its front end sends: loopback only,
    // unless the configuration names another address to listen on and the
    // peers off this machine it takes.
    const QString addressText = m_context.object.property(QStringLiteral("debugAddress")).trimmed();
    QHostAddress address(QHostAddress::LocalHost);
    // Text that does not parse as an address, such as "abc", is logged and ends in loopback again,
    // so a typing error does not open the port to other machines.
    if (!addressText.isEmpty() && !address.setAddress(addressText)) {
        VLOG_FROM(&m_context.object, __FILE__, __FUNCTION__, tr("неверный адрес отладчика '%1'").arg(addressText), LogFailure);
        address = QHostAddress(QHostAddress::LocalHost);
    }
    m_debugController = new VornDebugController(&m_context.object, m_context.engine.data(), port, address,
                                                m_context.object.property(QStringLiteral("debugAllow")));
    m_debugController->setObjectName(QStringLiteral("%1_DebugController_%2").arg(m_context.object.objectName()).arg(port));
    if (!wait)
        return false;
    VornDebugController* controller = m_debugController.data();
    // The captured pointer only tells debugConnected() who called: it is compared with the current
    // controller and not dereferenced.
    m_debugConnection = QObject::connect(controller, &VornDebugController::singnalConnected, &m_context.object,
                                         [this, controller] { debugConnected(controller); });
    QTimer* waitTimer = new QTimer(&m_context.object);
    m_debugWaitTimer = waitTimer;
    waitTimer->setSingleShot(true);
    QObject::connect(waitTimer, &QTimer::timeout, &m_context.object, [this, waitTimer] { debugConnected(waitTimer); });
    m_debugWaitTimer->start(kDebuggerWaitMs);
    VLOG_FROM(&m_context.object, __FILE__, __FUNCTION__, tr("ожидать 60 сек соединения с отладчиком на порту %1").arg(port), LogWarning);
    return true;
}

void VornPostLifecycle::debugConnected(QObject* sender)
{
    if (sender && sender == m_debugController.data()) {
        m_stages.profilingLevelTaken(0);
        VLOG_FROM(&m_context.object, __FILE__, __FUNCTION__, tr("есть соединение с отладчиком"), LogWarning);
        // Once a front end has connected, a later connection to the same controller must not come
        // back here.
        QObject::disconnect(m_debugConnection);
    } else if (sender && sender == m_debugWaitTimer.data()) {
        VLOG_FROM(&m_context.object, __FILE__, __FUNCTION__, tr("таймаут ожидания соединения с отладчиком"), LogError);
    }
    // One start-up, one init handler: the wait ends at whichever comes first.
    delete m_debugWaitTimer.data();
    // After a time-out the controller is still connected to this method. A front end that arrives
    // once the post is Initialized, or after its engine has gone, stops here, so the init handler
    // does not run a second time.
    if (m_status != VornStatus::Initializing || !m_context.engine.data())
        return;
    applyProfilingLevel();
    runInitHandler();
    completeStartUp();
}

void VornPostLifecycle::stopRemoteDebugger()
{
    delete m_debugWaitTimer.data();
    if (!m_debugController)
        return;
    // The agent is taken off the engine before the controller is stopped and deleted, and
    // deleteJSengine() calls this while the engine still exists.
    if (QScriptEngine* engine = m_context.engine.data())
        engine->setAgent(nullptr);
    VLOG_FROM(&m_context.object, __FILE__, "deleteJSengine", tr("удалить объект %1").arg(m_debugController->objectName()), LogInfo);
    m_debugController->stop();
    delete m_debugController.data();
}

void VornPostLifecycle::applyProfilingLevel()
{
    m_parts.profiling.applyLevel(m_context.profilingLevel);
}

void VornPostLifecycle::startEngine()
{
    VornThreadEngine* engine = m_parts.engineSetup.createEngine();
    // The stages receive the engine before anything is installed in it; the steps after the start
    // reach it through the context.
    m_stages.engineTaken(engine);
    applyProfilingLevel();
    // m_parts is const, but configObject is a reference in it, so this writes to the owner's
    // value. The configuration is then applied to that new object.
    m_parts.configObject = m_parts.engineSetup.installGlobals(engine);
    m_parts.engineSetup.applyConfiguration(m_parts.configObject, m_parts.element, m_parts.configFile);
}

bool VornPostLifecycle::runHandlerScript(const char* handler, const QString& name)
{
    bool ok = false;
    // The loader reports success through ok, but an abort reason found below overrules it, so an
    // aborted handler counts as failed.
    const QScriptValue result = m_parts.scripts.evalScript(QScriptValue(name), &ok, nullptr);
    QScriptEngine* engine = m_context.engine.data();
    // An aborted evaluation gives no value at all.
    const QString aborted = engine && !result.isValid() ? VornEvalAborter::instance().abortReason(engine) : QString();
    if (!aborted.isEmpty()) {
        VLOG_FROM(&m_context.object, __FILE__, __FUNCTION__,
                  tr("прервано выполнение скрипта %1 поста '%2': %3").arg(name, m_context.object.objectName(), aborted), LogFailure);
        ok = false;
    }
    // A missing or blank handler is thrown into the idle engine, where no
    // script catches it; it must not linger into the next evaluation.
    if (engine && !engine->isEvaluating())
        engine->clearExceptions();
    if (ok)
        VLOG_FROM(&m_context.object, __FILE__, __FUNCTION__, tr("выполнен скрипт %1: %2").arg(QLatin1String(handler), tr("успеx")), LogWarning);
    else
        VLOG_FROM(&m_context.object, __FILE__, __FUNCTION__,
                  tr("выполнен скрипт %1: %2").arg(QLatin1String(handler), tr("с ошибкой")), LogFailure);
    return ok;
}

void VornPostLifecycle::completeStartUp()
{
    m_startTime = QDateTime::currentDateTime();
    // Set before the delayed startedUp(), so whoever reacts to that stage finds the post
    // Initialized.
    setStatus(VornStatus::Initialized);
    if (QScriptEngine* engine = m_context.engine.data())
        engine->setGlobalObject(m_parts.engineSetup.globalObject());
    VLOG_FROM(&m_context.object, __FILE__, __FUNCTION__, tr("инициализация завершена"), LogWarning);
    QTimer::singleShot(kInitializedDelayMs, &m_context.object, [this] { m_stages.startedUp(); });
}

void VornPostLifecycle::reset(QObject* sender)
{
    if (refuseFromScript("reset()"))
        return;
    // end(true) sets m_finishing, which mutes finished(), finish() and finishTimeout() and lets
    // halt() go on from StopBegun. The three calls therefore run in one go, without waiting for
    // the end handler to report back.
    end(true, sender);
    halt();
    init();
}

void VornPostLifecycle::end(bool isReboot, QObject* sender)
{
    if (!m_context.engine.data() || refuseFromScript("end()"))
        return;
    // Set before the status checks, so even a call that is cancelled below changes whether the
    // finishing steps are muted.
    m_finishing = isReboot;
    if (m_status == VornStatus::StopBegun || m_status == VornStatus::Stopping) {
        VLOG_FROM(&m_context.object, __FILE__, __FUNCTION__, tr("повторный вызов %1: %2").arg(QStringLiteral("end()"), tr("отмена")), LogError);
        return;
    }
    if (m_status == VornStatus::Stopped) {
        VLOG_FROM(&m_context.object, __FILE__, __FUNCTION__,
                  tr("нельзя делать %1 не инициализированному посту: %2").arg(QStringLiteral("end()"), tr("отмена")), LogError);
        return;
    }
    // finishTimeout() acts only in this status. When the end handler calls finished(), the status
    // moves on to Stopping and the time-out finds nothing to do.
    setStatus(VornStatus::StopBegun);
    m_stages.stopBegun();
    runEndHandler(sender);
}

void VornPostLifecycle::runEndHandler(QObject* sender)
{
    QString name = m_context.object.property(QStringLiteral("handlers"), QStringLiteral("end"));
    VLOG_FROM(&m_context.object, __FILE__, __FUNCTION__, tr("выполнить скрипт %1").arg(QStringLiteral("end")), LogWarning);
    if (name.isEmpty()) {
        VLOG_FROM(&m_context.object, __FILE__, __FUNCTION__,
                  tr("не объявлен %1 в конфигурации поста, будет произведен его поиск").arg(QStringLiteral("end")), LogError);
        name = QStringLiteral("end.js");
    }
    // Without an end script there is nobody to call finished(), so it is called here. In a reboot
    // it returns at once and reset() goes on with halt().
    if (!m_parts.scripts.existScript(name, nullptr, nullptr)) {
        VLOG_FROM(&m_context.object, __FILE__, __FUNCTION__, tr("финальный скрипт %1 отсутствует").arg(name), LogDetail);
        setStatus(VornStatus::Stopping);
        finished();
        VLOG_FROM(&m_context.object, __FILE__, __FUNCTION__, tr("скрипт %1 завершен").arg(QStringLiteral("end")), LogWarning);
        return;
    }
    const bool ok = runHandlerScript("end", name);
    VornPostHost* host = m_context.host();
    // A failed handler may never call finished(), and a stopping service does not wait for it, so
    // both finish now instead of running into the time-out.
    if (!ok || (host && host->serviceStopping())) {
        finish(sender);
        return;
    }
    // The handler may have left work running that calls finished() later, and this is the longest
    // it gets. Without a host the time is 0, so the check comes with the next turn of the event
    // loop.
    QTimer::singleShot(host ? host->timeout_end() : 0, &m_context.object, [this] { finishTimeout(nullptr); });
}

void VornPostLifecycle::finished()
{
    if (m_finishing)
        return;
    setStatus(VornStatus::Stopping);
    // finish() follows after 10 ms and workEnded() 25 ms after that, so the stage is told no
    // sooner than about 35 ms after this call.
    QTimer::singleShot(kFinishDelayMs, &m_context.object, [this] { finish(nullptr); });
}

void VornPostLifecycle::finish(QObject* sender)
{
    // Comes before the m_finishing check, so the script's timer goes in a reboot too.
    dropScriptTimer(sender, __FUNCTION__, "delete", 6);
    if (m_finishing)
        return;
    VLOG_FROM(&m_context.object, __FILE__, __FUNCTION__, tr("завершил работу"), LogWarning);
    setStatus(VornStatus::Stopping);
    QTimer::singleShot(kSignalFinishedDelayMs, &m_context.object, [this] { m_stages.workEnded(); });
}

void VornPostLifecycle::finishTimeout(QObject* sender)
{
    dropScriptTimer(sender, __FUNCTION__, "TTTTTTTTTTTTTTTTTTT", 1);
    // Any status but StopBegun means that the post has already moved on, for example through
    // finished().
    if (m_finishing || m_status != VornStatus::StopBegun)
        return;
    applyProfilingLevel();
    VLOG_FROM(&m_context.object, __FILE__, __FUNCTION__, QString(kSeparatorLength, QLatin1Char('-')), LogFailure);
    VLOG_FROM(&m_context.object, __FILE__, __FUNCTION__, tr("в финальном скрипте не вызвана функция post.finished();"), LogFailure);
    VLOG_FROM(&m_context.object, __FILE__, __FUNCTION__, tr("время ожидания закончено. Принудительный останов"), LogFailure);
    // With the 25 ms of finish() on top, workEnded() comes about 50 ms after the forced stop is
    // logged.
    QTimer::singleShot(kForcedFinishDelayMs, &m_context.object, [this] { finish(nullptr); });
}

void VornPostLifecycle::abrt()
{
    int timers = 0;
    if (m_garbageTimer && m_garbageTimer->isActive()) {
        // Deleted before the walk over the children, since deleting a child during the walk would
        // change the list being read. The other timers are only stopped and stay with their
        // owners.
        delete m_garbageTimer.data();
        ++timers;
    }
    for (QObject* child : m_context.object.children()) {
        auto* timer = qobject_cast<QTimer*>(child);
        if (timer && timer->isActive()) {
            timer->stop();
            ++timers;
        }
    }
    if (timers > 0)
        VLOG_FROM(&m_context.object, __FILE__, __FUNCTION__, tr("остановка всех таймеров") + QStringLiteral(": %1 %2").arg(timers).arg(0), LogWarning);
}

void VornPostLifecycle::halt()
{
    if (refuseFromScript("halt()"))
        return;
    // StopBegun is refused outside a reboot because the end handler may still be at work; finish()
    // moves the status to Stopping, from which halt() is accepted.
    if (!m_finishing && (m_status == VornStatus::Stopped || m_status == VornStatus::StopBegun)) {
        VLOG_FROM(&m_context.object, __FILE__, __FUNCTION__, tr("повторный вызов %1: %2").arg(QStringLiteral("halt()"), tr("отмена")), LogError);
        return;
    }
    abrt();
    // Has to come before deleteObjects(), so that plug-ins and connections have left the post by
    // the time its objects are deleted.
    releaseChildren();
    VLOG_FROM(&m_context.object, __FILE__, __FUNCTION__, tr("очистка поста"), LogInfo);
    // During the clean-up this status makes a nested halt() cancel itself, unless a reboot is
    // under way.
    setStatus(VornStatus::StopBegun);
    m_stages.debuggerDetaching();
    VLOG_FROM(&m_context.object, __FILE__, __FUNCTION__, tr("удалить объекты поста"), LogWarning);
    m_parts.objects.deleteObjects();
    // The engine goes after the post's objects, so it is still there while they are deleted.
    deleteJSengine();
    m_initialized = false;
    VLOG_FROM(&m_context.object, __FILE__, __FUNCTION__, tr("очистка завершена"), LogInfo);
    setStatus(VornStatus::Stopped);
}

// Plug-in objects and HTTP connections outlive the post's objects. Both
// leave the post's children, so the walk goes over a copy.
void VornPostLifecycle::releaseChildren()
{
    const QObjectList children = m_context.object.children();
    for (QObject* child : children) {
        if (child == m_context.engine.data())
            continue;
        // Plug-ins are known only by "Plugin" in their class name, with that capital letter. The
        // server becomes their parent and with it their owner.
        if (QByteArray(child->metaObject()->className()).contains("Plugin"))
            child->setParent(m_context.server.data());
        else if (auto* connection = qobject_cast<VornHttpConnection*>(child))
            m_parts.cmd.releaseConnection(connection);
    }
}

void VornPostLifecycle::deleteJSengine()
{
    // Runs even when the engine is already gone, so no debugger controller or wait timer is left
    // behind.
    stopRemoteDebugger();
    if (!m_context.engine)
        return;
    m_stages.engineGoing();
    // A script value must not be kept beyond its engine, so the owner's configuration object is
    // emptied before the engine is deleted.
    m_parts.configObject = QScriptValue();
    m_parts.engineSetup.deleteJSengine(m_context.engine.data());
}

void VornPostLifecycle::stopForDestruction(QObject* sender)
{
    if (m_status == VornStatus::Initialized) {
        abrt();
        end(false, sender);
    }
    // A post caught while Initializing gets no end handler: it goes straight through finished() to
    // halt().
    if (m_status != VornStatus::Stopped && m_status != VornStatus::StopBegun) {
        finished();
        halt();
    }
}

bool VornPostLifecycle::processEvents(ushort ms, bool e)
{
    // A single pass runs as an event loop's turn, in which the glib
    // dispatcher may keep timers at idle priority.
    VornEventSteps::run(ms, e, e ? QEventLoop::AllEvents : QEventLoop::EventLoopExec);
    // Read after the events have run, since one of them may have begun the stop. The comparison
    // relies on the numeric order of VornStatus; a true result comes together with an exception
    // thrown into the script.
    if (m_status > VornStatus::Initialized) {
        m_context.throwScript(QScriptValue(tr("Пост приступил к останову.")), QScriptContext::SyntaxError);
        return true;
    }
    return false;
}

void VornPostLifecycle::collectGarbage()
{
    QScriptEngine* engine = m_context.engine.data();
    if (!engine)
        return;
    // Restarts the full interval, so a collection made after a request puts off the next timed one
    // by 60 seconds from now.
    if (m_garbageTimer)
        m_garbageTimer->start();
    VornThreadEngine::collectGarbageInTurn(engine);
    // Started by the first collection and not reset by halt(), so the pacer's times keep rising
    // across restarts of the post.
    if (!m_clock.isValid())
        m_clock.start();
    m_garbagePacer.collected(m_clock.elapsed());
}

void VornPostLifecycle::collectGarbageAfterRequest()
{
    // An unstarted clock means that nothing has been collected yet. The first request then
    // collects at once and starts the clock; from there on the pacer decides.
    if (!m_clock.isValid() || m_garbagePacer.dueAfterRequest(m_clock.elapsed()))
        collectGarbage();
}
