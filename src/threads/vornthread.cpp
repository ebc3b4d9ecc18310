#include "vornthread.h"

#include <QCoreApplication>
#include <QScriptContext>
#include <QScriptEngine>
#include <QThread>
#include <QTimer>

#include "funcwrapper.h"
#include "qfileinfojs.h"
#include "vornlog.h"
#include "vornpost.h"
#include "vornposthost.h"
#include "vornthreadcore.h"
#include "vornthreadevalargs.h"
#include "vornthreadlimits.h"
#include "vornthreadrunner.h"
#include "vornthreadscript.h"
#include "vorntrace.h"

namespace {

// The worker is asked again this often while stop() waits for it.
constexpr int kStopPollMs = 25;
// The first start of the worker follows construction by this much.
constexpr int kStartDelayMs = 5;
// Call sites are recorded and logged only above this threshold.
constexpr int kCallSiteLogAbove = 5;

} // namespace

VornThread::VornThread(QObject* server, QObject* post, QScriptEngine* creator)
    : QObject(creator)
    , m_core(std::make_shared<VornThreadCore>(this))
    , m_runner(new VornThreadRunner(m_core, this))
    , m_creator(creator)
{
    m_core->server = server;
    m_core->postObject = post;
    connect(this, &QObject::objectNameChanged, this, [this](const QString& name) { m_core->setName(name); });
    connect(this, &VornThread::abortEval, this, [this] { m_core->abortWorker(); });
    if (VornPost* owner = this->post())
        connect(owner, &VornPost::stop, this, &VornThread::stop);
    if (!creator)
        return;
    VornThreadScript script(*this, creator->currentContext(), creator);
    QFileInfoJs file;
    if (!script.findFile(&file))
        return;
    m_core->nativeCtorNames = script.nativeConstructors();
    capturePlugins();
    if (!script.tryOut(file))
        return;
    m_core->program = script.program();
    m_entryFunction = script.entryFunction();
    m_core->debug.store(script.debug());
    m_start = Start::Pending;
    QTimer::singleShot(kStartDelayMs, this, &VornThread::start);
}

// A worker that does not stop in time is left behind: it ends by itself
// once its call returns, and its runner goes then.
VornThread::~VornThread()
{
    if (debug())
        VORN_TRACE << "--destroy()";
    emit destroy(this);
    stop();
    m_core->forgetOwner();
    if (m_runner->isRunning()) {
        m_runner->setParent(nullptr);
        connect(m_runner, &QThread::finished, m_runner, &QObject::deleteLater);
        if (m_runner->isFinished())
            m_runner->deleteLater();
    }
}

VornPost* VornThread::post() const
{
    return m_core->owningPost();
}

bool VornThread::isFinished() const
{
    return m_runner->isFinished();
}

bool VornThread::isRunning() const
{
    return m_runner->isRunning();
}

QVariant VornThread::isEvaluate() const
{
    return m_core->undelivered.load() > 0 ? QVariant(m_core->evalName()) : QVariant(false);
}

QString VornThread::threadId() const
{
    return m_core->threadId();
}

bool VornThread::debug() const
{
    return m_core->debug.load();
}

void VornThread::setDebug(bool on)
{
    m_core->debug.store(on);
}

QString VornThread::fileName() const
{
    return m_core->program.fileName();
}

void VornThread::capturePlugins()
{
    m_core->plugins.clear();
    VornPost* owner = post();
    VornPostHost* host = owner ? owner->host() : nullptr;
    if (!host)
        return;
    for (const QString& name : host->loadedPlugins())
        m_core->plugins.append(qMakePair(name, QPointer<QObject>(host->pluginObject(name))));
}

bool VornThread::setScriptValueThis(QScriptValue scriptValue)
{
    if (scriptValue.toQObject() != this || scriptValue.engine() != m_creator.data())
        return false;
    m_scriptValueThis = scriptValue;
    return true;
}

// Only the main thread deletes the object: the worker's script must not
// take the thread away under its own feet.
void VornThread::deleteLater()
{
    const QCoreApplication* application = QCoreApplication::instance();
    if (application && QThread::currentThread() == application->thread())
        QObject::deleteLater();
}

void VornThread::start()
{
    if (m_start == Start::Refused || m_runner->isRunning() || QThread::currentThread() != thread())
        return;
    m_start = Start::Done;
    // The plug-ins loaded by now install into the worker's engine.
    capturePlugins();
    m_core->queue.clearStop();
    m_runner->start(QThread::LowPriority);
    if (m_runner->isRunning())
        VLOG(tr("запуск обмена") + QStringLiteral(": ") + tr("успешно"), LogDebug);
    else
        VLOG(tr("запуск обмена") + QStringLiteral(": ") + tr("с ошибкой"), LogFailure);
}

// Asks, aborts the running call and waits with a bound. A worker held up
// in a native call past the bound is not terminated: that would end the
// thread inside the script engine, with whatever locks it holds there. It
// is left to end once the call returns; the queue stays closed until then.
// Called by the thread's own script, stop() only asks.
void VornThread::stop()
{
    if (QThread::currentThread() != thread()) {
        go_stop();
        return;
    }
    if (!m_runner->isRunning())
        return;
    m_core->queue.requestStop();
    emit abortEval();
    removeAllTasks();
    QElapsedTimer waited;
    waited.start();
    // A call may start just after an abort came in: ask again every cycle.
    while (!m_runner->wait(kStopPollMs) && waited.elapsed() < VornThreadLimits::stopWaitMs()) {
        m_core->queue.requestStop();
        emit abortEval();
    }
    if (m_runner->isRunning()) {
        VLOG(tr("остановка обмена") + QStringLiteral(": ") + tr("принудительно"), LogError);
        m_core->counters.reset();
        removeAllTasks();
        m_core->undelivered.store(0);
    } else {
        VLOG(tr("остановка обмена"), LogDebug);
    }
    m_core->setThreadId(QString());
}

void VornThread::go_stop()
{
    if (debug())
        VORN_TRACE << "--go_stop()";
    m_core->queue.requestStop();
}

int VornThread::tasksSize()
{
    return !m_core->queue.isEmpty() || m_core->undelivered.load() > 0 ? 1 : 0;
}

QVariant VornThread::all_counters()
{
    return m_core->counters.toMap();
}

void VornThread::abortEvaluation()
{
    emit abortEval();
}

bool VornThread::appendTask(JSCallFunc* record)
{
    QList<JSCallFunc*> dropped;
    const bool queued = m_core->queue.append(record, &dropped);
    m_core->answerRemoved(dropped, -3);
    if (queued && debug())
        VORN_TRACE << "new task: " << QStringLiteral("%1(%2)").arg(record->fnName).arg(record->argArr.size());
    return queued;
}

void VornThread::removeAllTasks()
{
    m_core->answerRemoved(m_core->queue.takeAll(), -4);
}

void VornThread::logCallSite(const JSCallFunc* record, const QString& verb, const QString& step) const
{
    const VornPost* owner = post();
    const QString call = QStringLiteral("%1 %2(%3)").arg(verb, record->fnName).arg(record->argArr.size());
    logMsgAs(owner ? owner->objectName() : QString(), record->callerFile.constData(), record->callerLine,
             record->callerFunction.constData(), QStringLiteral("%1 [%2]").arg(call, step), LogFailure, true);
}

bool VornThread::takesCalls() const
{
    return (m_start == Start::Pending || m_runner->isRunning()) && !m_core->queue.stopRequested();
}

QScriptValue VornThread::eval()
{
    QScriptContext* caller = context();
    // Only the creating engine queues calls: the outcome comes back into it.
    if (!caller || !m_creator || engine() != m_creator.data())
        return QScriptValue(false);
    VornThreadEvalArgs request(caller);
    if (!request.read(m_entryFunction))
        return request.error();
    if (!takesCalls()) {
        VLOG(tr("вызов %1() не принят: поток не работает").arg(request.fnName), LogFailure);
        return QScriptValue(false);
    }

    auto* record = new JSCallFunc;
    record->fnName = request.fnName;
    for (const QScriptValue& argument : qAsConst(request.arguments))
        record->argArr << VornValueSnapshot::take(argument);
    if (logThreshold() > kCallSiteLogAbove) {
        const QStringList site = FuncWrapper::infoDebugJs(caller, m_creator.data(), record->callerLine);
        record->callerFile = site.value(0).toUtf8();
        record->callerFunction = site.value(1).toUtf8();
        logCallSite(record, QStringLiteral("append"), QStringLiteral("run"));
    }
    record->callbackId = ++m_nextCallbackId;
    m_callbacks.insert(record->callbackId, Callback{request.ctxObj, request.callBackFn});
    if (appendTask(record))
        return QScriptValue(true);
    m_callbacks.remove(record->callbackId);
    delete record;
    return QScriptValue(false);
}

QString VornThread::errorText(const JSCallFunc* record)
{
    const QString call = QStringLiteral("%1(): ").arg(record->fnName);
    switch (record->resultCode) {
    case -2:
        return tr("функция %1 не найдена").arg(record->fnName + QStringLiteral("()"));
    case -3:
        return call + tr("переполнение очереди");
    case -4:
        return call + tr("задание прервано");
    case -5:
        return call + tr("выполнение прервано");
    default:
        return QStringLiteral("%1(): unknown error (%2)").arg(record->fnName).arg(record->resultCode);
    }
}

// The outcome reaches the callback as (copy of the result, info) or
// (false, error, info).
void VornThread::setPerformed(JSCallFunc* record)
{
    if (!record)
        return;
    // Dropped and removed calls were counted when they left the queue.
    if (record->resultCode != -3 && record->resultCode != -4) {
        int undelivered = m_core->undelivered.load();
        while (undelivered > 0 && !m_core->undelivered.compare_exchange_weak(undelivered, undelivered - 1)) {
        }
        m_core->counters.countDelivered(record->resultCode == 0);
    }
    Callback callback = m_callbacks.take(record->callbackId);
    QScriptEngine* creator = m_creator.data();
    if (!creator || !callback.callBackFn.isFunction())
        return;
    QScriptValueList arguments;
    if (record->resultCode >= -1) {
        arguments << record->callResult.give(creator);
    } else {
        const QScriptValue error = FuncWrapper::throwScript(
            creator->currentContext(), QStringLiteral("%1: ").arg(fileName()) + errorText(record), QScriptContext::ReferenceError);
        creator->clearExceptions();
        arguments << QScriptValue(false) << error;
    }
    QScriptValue info = creator->newObject();
    info.setProperty(QStringLiteral("error"), record->resultCode);
    info.setProperty(QStringLiteral("file"), fileName());
    info.setProperty(QStringLiteral("fn"), record->fnName);
    info.setProperty(QStringLiteral("thread"), record->threadId);
    arguments << info;
    if (logThreshold() > kCallSiteLogAbove)
        logCallSite(record, QStringLiteral("eval"), QStringLiteral("finish"));
    const QScriptValue result = callback.callBackFn.call(callback.ctxObj, arguments);
    // What the callback throws is reported now, not by the next script the
    // creating engine runs.
    if (creator->hasUncaughtException()) {
        if (VornPost* owner = post())
            owner->hasUncaughtException(fileName(), result);
        creator->clearExceptions();
    }
}
