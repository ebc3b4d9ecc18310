#include "vornthreadworker.h"

#include <QEventLoop>
#include <QScriptContext>
#include <QThread>

#include "funcwrapper.h"
#include "jscallfunc.h"
#include "vornlog.h"
#include "vornpost.h"
#include "vornthreadcore.h"
#include "vornthreadengine.h"
#include "vornthreadenginesetup.h"
#include "vornthreadlimits.h"
#include "vorntrace.h"

namespace {

// The worker looks at its own events at least this often while idle.
constexpr int kWaitCycleMs = 111;
constexpr int kDebugWaitCycleMs = 999;
// While a call runs the engine looks at the worker's events this often, so
// that a stop request can abort a call that would not return by itself.
constexpr int kAbortPollMs = 50;
// "в очереди нет активности" only while the rate period is younger.
constexpr qint64 kQuietPeriodMs = 240000;
// An idle queue starts a new rate period once the current one is older.
constexpr qint64 kIdleRatePeriodMs = 24000;
// A thrown call is logged from this threshold on.
constexpr int kThrowLogAbove = 4;
// At most one _exception per this many milliseconds.
constexpr int kExceptionSignalGapMs = 111;

// Calls run through evaluate(), not QScriptValue::call(): only an engine
// that evaluates can be aborted. `f` and `a` live in a context of their own.
const char kCallProgram[] = "f.apply(this, a)";

} // namespace

VornThreadWorker::VornThreadWorker(VornThreadCore& core)
    : m_core(core)
    , m_callProgram(QString::fromLatin1(kCallProgram), QStringLiteral("thread call"), 1)
{
}

// The loop first, then the engine with what the script made in it.
VornThreadWorker::~VornThreadWorker()
{
    delete m_loop;
    m_core.setWorkerEngine(nullptr);
    m_engine.reset();
}

void VornThreadWorker::serve()
{
    if (m_core.debug.load())
        VORN_TRACE << "RUN" << m_core.program.fileName();
    m_core.queue.restartIdle();
    m_core.undelivered.store(0);
    m_core.counters.reset();
    setUp();
    if (m_core.debug.load())
        VORN_TRACE << "START" << m_core.threadId();
    m_core.reportEvaluating();
    while (!m_core.queue.stopRequested()) {
        if (JSCallFunc* record = getTask())
            runCall(record);
    }
    finish();
}

void VornThreadWorker::setUp()
{
    m_engine = std::make_unique<VornThreadEngine>();
    m_loop = new QEventLoop(m_engine.get());
    m_engine->shieldGlobalObject();
    m_engine->setProcessEventsInterval(kAbortPollMs);
    // Handled here, in the engine's own thread.
    QObject::connect(m_engine.get(), &QScriptEngine::signalHandlerException, m_engine.get(),
                     [this](const QScriptValue& exception) { signalHandlerException(exception); });
    VornThreadEngineSetup::init_eng(m_core, m_engine.get(), nullptr);
    m_engine->globalObject().setProperty(
        QStringLiteral("thisThread"),
        m_engine->newQObject(m_core.scriptObject, QScriptEngine::QtOwnership,
                             QScriptEngine::ExcludeChildObjects | QScriptEngine::ExcludeDeleteLater
                                 | QScriptEngine::ExcludeSuperClassMethods));
    m_core.setWorkerEngine(m_engine.get());
    m_engine->evaluate(m_core.program);
    // The trial run has reported what the script throws at its top level.
    m_engine->clearExceptions();
    m_core.takeCallAborted();
    QString id;
    // The same text as the engine's scriptEngine.threadId().
    QDebug(&id).nospace() << static_cast<const void*>(QThread::currentThread());
    m_core.setThreadId(id);
}

JSCallFunc* VornThreadWorker::getTask()
{
    const int cycleMs = m_core.debug.load() ? kDebugWaitCycleMs : kWaitCycleMs;
    for (;;) {
        VornThreadQueue::Wait how = VornThreadQueue::Wait::Task;
        if (JSCallFunc* record = m_core.queue.take(cycleMs, &how))
            return record;
        if (how == VornThreadQueue::Wait::Woken)
            return nullptr;
        // Timers and queued signals of what the script made, outside the
        // queue's lock: a handler may queue a call itself.
        m_loop->processEvents();
        if (m_core.queue.stopRequested())
            return nullptr;
        if (m_core.queue.idleExpired(VornThreadLimits::idleLimitMs()))
            reportIdle();
        else if (m_core.debug.load())
            VORN_TRACE << "wait" << cycleMs;
    }
}

// The queue had nothing to do for the idle limit: the thread says so and
// stops.
void VornThreadWorker::reportIdle()
{
    if (logThreshold() > 3)
        m_core.log(__FILE__, __LINE__, "getTask", tr("очередь простаивает: %1").arg(QStringLiteral("clean()")), 3);
    if (m_core.counters.periodYoungerThan(kQuietPeriodMs))
        m_core.log(__FILE__, __LINE__, "getTask", tr("в очереди нет активности"), 1);
    if (m_core.debug.load())
        VORN_TRACE << "--emit jsQueue_idle()";
    m_core.reportIdle();
    m_core.counters.restartPeriodAfter(kIdleRatePeriodMs);
    m_core.queue.requestStop();
}

void VornThreadWorker::runCall(JSCallFunc* record)
{
    m_core.setEvalName(record->fnName);
    m_loop->processEvents();
    VornThreadEngine::collectGarbageInTurn(m_engine.get());
    // A stop that came meanwhile ends the thread before the next call.
    if (m_core.queue.stopRequested()) {
        m_core.answerRemoved({record}, -4);
        return;
    }
    m_core.undelivered.fetch_add(1);
    record->threadId = m_core.threadId();
    const QScriptValue function = m_engine->globalObject().property(record->fnName);
    if (function.isFunction())
        callFunction(record, function);
    else
        record->resultCode = -2;
    if (m_core.debug.load())
        VORN_TRACE << "call" << record->fnName << (record->resultCode == 0 ? " [ok]" : " [exception]\n");
    m_core.deliver(record);
}

void VornThreadWorker::callFunction(JSCallFunc* record, const QScriptValue& function)
{
    QScriptValue arguments = m_engine->newArray(uint(record->argArr.size()));
    for (int i = 0; i < record->argArr.size(); ++i)
        arguments.setProperty(quint32(i), record->argArr.at(i).give(m_engine.get()));
    QScriptContext* context = m_engine->pushContext();
    context->setThisObject(m_engine->globalObject());
    QScriptValue scope = context->activationObject();
    scope.setProperty(QStringLiteral("f"), function);
    scope.setProperty(QStringLiteral("a"), arguments);
    const QScriptValue result = m_engine->evaluate(m_callProgram);
    m_engine->popContext();
    // An aborted evaluation returns like one that ended: only the abort
    // tells the caller that the function did not finish.
    const bool aborted = m_core.takeCallAborted();
    if (m_engine->hasUncaughtException()) {
        const QString exception = m_engine->uncaughtException().toString();
        int line = -1;
        FuncWrapper::infoDebugJs(m_engine->currentContext(), m_engine.get(), line);
        m_engine->clearExceptions();
        if (logThreshold() > kThrowLogAbove)
            m_core.log(__FILE__, __LINE__, "run",
                       QStringLiteral("%1:%2: ").arg(m_core.program.fileName()).arg(line) + exception, -1);
        record->resultCode = -1;
    } else {
        record->resultCode = aborted ? -5 : 0;
    }
    record->callResult = VornValueSnapshot::take(result);
    // A getter that throws while the result is read leaves nothing behind.
    m_engine->clearExceptions();
    m_core.counters.countRun();
}

// Logged by the post at the script's position; the script hears of it at
// most once per kExceptionSignalGapMs.
void VornThreadWorker::signalHandlerException(const QScriptValue& exception)
{
    const QString text = exception.toString();
    if (VornPost* post = m_core.owningPost())
        post->logJs(m_engine.get(), text, -1);
    m_engine->clearExceptions();
    if (m_core.exceptionTimer.elapsed() > kExceptionSignalGapMs) {
        m_core.exceptionTimer.restart();
        m_core.reportException(text);
    }
}

void VornThreadWorker::finish()
{
    if (m_core.debug.load())
        VORN_TRACE << "STOP" << m_core.threadId();
    m_core.reportHalted();
    m_loop->processEvents();
    m_core.answerRemoved(m_core.queue.takeAll(), -4);
    m_core.counters.reset();
    m_core.setThreadId(QString());
}
