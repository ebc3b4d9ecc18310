/*
 * Gives a script engine one-shot timers that scripts start, fire early, cancel and look up by id.
 * A singleShot call is parsed into a timer record, started as a Qt timer of the engine and filed
 * in m_singleShots under the Qt timer id, which is also what the script gets. When it expires,
 * timerEvent goes through singleShotCall, the same path a script uses to fire it early. Both
 * calling and killing first take the record out of the map, and whoever takes it deletes it.
 * Timers still pending when the engine is destroyed are cancelled without a call.
 */
#include "vornthreadengine.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimerEvent>

#include <mutex>

#include "funcwrapper.h"
#include "singleshottimer.h"
#include "vornevalaborter.h"
#include "vornlog.h"
#include "vornscriptobjects.h"
#include "vornstatus.h"
#include "vorntrace.h"

namespace {

// Timer log lines are written only from this level on.
constexpr int kTimerLogLevel = 6;
// A number up to this one may still give way to a later number as the delay.
constexpr int kLargestReplaceableDelay = 4;
// A call in which no delay was found keeps -1 and fails this minimum as well, so one comparison
// covers both cases.
constexpr int kShortestDelayMs = 2;

QString usageText()
{
    return QCoreApplication::translate("VornServer", "использовать как %1")
        .arg(QStringLiteral("singleShot(ms=[ > 1 ms], func)  or  singleShot(ms=[ms, ctxObj, func)  or  "
                            "singleShot(ms=[ms, func[, [arguments]])  or  singleShot(ms=[ms, ctxObj, func[, [arguments]])"));
}

// At the script position the timer was made at, which is recorded only
// when its lines are written.
void logTimer(const SingleShotTimer* timer, int id, const char* action)
{
    if (!logPasses(kTimerLogLevel))
        return;
    logMsgAs(QString::fromUtf8(timer->source), timer->file.constData(), timer->line,
             timer->functionName.constData(), timer->describe(id, action), kTimerLogLevel, true);
}

// The result is null when the global is absent or does not wrap a QObject.
QObject* globalObjectOf(QScriptEngine* engine, const char* name)
{
    return engine->globalObject().property(QLatin1String(name)).toQObject();
}

// The defaults mean "not found": a delay of -1, and values that are not valid.
struct SingleShotArgs
{
    int delay = -1;
    QScriptValue function;
    QScriptValue context;
    QScriptValueList arguments;
};

// The arguments come in any order; the first rule that applies takes each.
SingleShotArgs scanSingleShotArgs(QScriptContext* context)
{
    SingleShotArgs a;
    for (int i = 0; i < context->argumentCount(); ++i) {
        const QScriptValue v = context->argument(i);
        // With (3, 500, f) the 3 is taken first and then gives way to 500. With (500, 3, f) the
        // 500 stays, and the 3 matches no later rule and is passed over.
        if (a.delay <= kLargestReplaceableDelay) {
            if (v.isNumber()) {
                a.delay = v.toInt32();
                continue;
            }
            // A delay may also come as text: "250" counts as 250.
            if (v.isString()) {
                bool ok = false;
                a.delay = v.toString().toInt(&ok);
                if (ok)
                    continue;
            }
        }
        // The first array with elements supplies the call arguments. An empty one leaves the list
        // empty, so a later array can still fill it.
        if (a.arguments.isEmpty() && v.isArray()) {
            const quint32 length = v.property(QStringLiteral("length")).toUInt32();
            for (quint32 k = 0; k < length; ++k)
                a.arguments << v.property(k);
            continue;
        }
        if (!a.function.isValid() && v.isFunction()) {
            a.function = v;
            continue;
        }
        // Functions and arrays are objects too, so a second function, or an array after the
        // arguments are filled, can land here as the context.
        if (!a.context.isValid() && v.isObject())
            a.context = v;
    }
    return a;
}

// The four id functions act only in a post engine whose post sits under the server.
bool postEngine(QScriptEngine* engine)
{
    QObject* post = engine->parent();
    return vornClassIs(post, "VornPost") && post->parent() && vornClassIs(post->parent(), "VornServer");
}

// Only a real number is accepted: the string "7" is refused, and id is then left untouched.
bool idArgument(QScriptContext* context, int* id)
{
    if (context->argumentCount() == 0)
        return false;
    const QScriptValue arg = context->argument(0);
    if (!arg.isNumber())
        return false;
    *id = arg.toInt32();
    return true;
}

QScriptValue refuseOutsidePost(QScriptContext* context)
{
    VORN_TRACE << "!pst || !srv";
    return FuncWrapper::throwScript(context, QStringLiteral("!pst || !srv"), QScriptContext::TypeError);
}

// Needs an engine whose parent is set; actOnTimer gets here only after idCallTarget has checked
// the post.
void logNotFound(QScriptContext* context, QScriptEngine* engine, const char* function, int id)
{
    int line = -1;
    const QStringList site = FuncWrapper::infoDebugJs(context, engine, line);
    const QString text = QStringLiteral("%1 [no found singleShot timer]")
                             .arg(QStringLiteral("%1(%2)").arg(QLatin1String(function)).arg(id));
    logMsgAs(engine->parent()->objectName(), site.value(0).toUtf8().constData(), line,
             site.value(1).toUtf8().constData(), text, LogFailure, true);
}

} // namespace

VornThreadEngine::VornThreadEngine()
{
    registerForAbort();
}

VornThreadEngine::VornThreadEngine(QObject* parent)
    : QScriptEngine(parent)
{
    registerForAbort();
}

// Engines of the main thread can be aborted from outside it.
void VornThreadEngine::registerForAbort()
{
    const QCoreApplication* app = QCoreApplication::instance();
    // The outcome is remembered, so the destructor unregisters just those engines that were
    // registered. Without an application object the engine is not registered.
    m_abortable = app && QThread::currentThread() == app->thread();
    if (m_abortable)
        VornEvalAborter::instance().addEngine(this);
}

VornThreadEngine::~VornThreadEngine()
{
    // Done before the timers go, so the aborter stops tracking this engine before its teardown
    // continues.
    if (m_abortable)
        VornEvalAborter::instance().removeEngine(this);
    // Works on a copy of the ids because the loop removes entries from the map. This body runs
    // before the base class destructor, so the script values held by the timers are released while
    // the script engine still exists.
    const QList<int> ids = m_singleShots.keys();
    for (auto it = ids.crbegin(); it != ids.crend(); ++it) {
        SingleShotTimer* timer = m_singleShots.value(*it);
        if (!timer || !timer->owner)
            continue;
        killTimer(*it);
        m_singleShots.remove(*it);
        logTimer(timer, *it, "cancel");
        timer->clear();
        delete timer;
    }
}

int VornThreadEngine::singleShotExist(int id) const
{
    return m_singleShots.contains(id) ? id : 0;
}

// Stops the Qt timer, removes the entry and hands the record to the caller, who must clear and
// delete it. Null means there was nothing to take under this id; the action word only goes into
// the log line.
SingleShotTimer* VornThreadEngine::takeSingleShot(int id, const char* action)
{
    if (!m_singleShots.contains(id)) {
        VORN_TRACE << QStringLiteral("no found singleShot timer: id %1").arg(id);
        return nullptr;
    }
    // Qt timers repeat until killed, so this is what makes the timer fire just once.
    killTimer(id);
    SingleShotTimer* timer = m_singleShots.take(id);
    if (!timer) {
        VORN_TRACE << QStringLiteral("no take singleShot timer: id %1").arg(id);
        return nullptr;
    }
    logTimer(timer, id, action);
    return timer;
}

bool VornThreadEngine::singleShotCall(int id)
{
    SingleShotTimer* timer = takeSingleShot(id, "call");
    if (!timer)
        return false;
    // The id is gone before the call, so the function sees its own timer as ended.
    QScriptValue function = timer->function;
    // A record without a function ends without a call, and the result is still true because the
    // timer was found.
    if (function.isFunction())
        function.call(timer->thisObject, timer->arguments);
    // The record must last until the call is over, since the call uses its this object and
    // arguments. It is out of the map by then, so a kill of the same id from inside the function
    // finds nothing and cannot delete it twice.
    timer->clear();
    delete timer;
    return true;
}

bool VornThreadEngine::singleShotKill(int id)
{
    SingleShotTimer* timer = takeSingleShot(id, "kill");
    if (!timer)
        return false;
    timer->clear();
    delete timer;
    return true;
}

// Puts a fresh object in front of the current global object. Globals set earlier stay readable
// through the prototype, while new ones land on the front object. Each further call would add
// another layer.
void VornThreadEngine::shieldGlobalObject()
{
    QScriptValue global = newObject();
    global.setPrototype(globalObject());
    setGlobalObject(global);
}

void VornThreadEngine::collectGarbageInTurn(QScriptEngine* engine)
{
    // One lock serves the whole process, so engines collected through this function on different
    // threads wait for each other.
    static std::mutex turns;
    const std::lock_guard<std::mutex> lock(turns);
    engine->collectGarbage();
}

void VornThreadEngine::timerEvent(QTimerEvent* event)
{
    // A found timer is already killed by singleShotCall. An id without a record is killed here, or
    // it would keep firing.
    if (!singleShotCall(event->timerId()))
        killTimer(event->timerId());
}

void VornThreadEngine::abortEvaluation()
{
    // The invalid value becomes the result of the evaluation that is cut short.
    if (isEvaluating())
        QScriptEngine::abortEvaluation(QScriptValue());
}

// Takes ownership of the record. An entry left under the same id is deleted before it is replaced;
// with no entry the lookup gives null, and deleting null does nothing.
int VornThreadEngine::startSingleShot(SingleShotTimer* timer)
{
    const int id = startTimer(timer->delay, Qt::CoarseTimer);
    delete m_singleShots.value(id);
    m_singleShots.insert(id, timer);
    return id;
}

// Returns the id of the new timer, throws a TypeError with the usage text for unusable arguments
// or a missing post or server, and gives undefined when a long timer is refused.
QScriptValue VornThreadEngine::js_singleShot(QScriptContext* context, QScriptEngine* engine)
{
    auto* self = qobject_cast<VornThreadEngine*>(engine);
    if (!context || !self)
        return QScriptValue(QScriptValue::UndefinedValue);
    if (context->argumentCount() < 2)
        return FuncWrapper::throwScript(context, usageText(), QScriptContext::TypeError);

    const SingleShotArgs a = scanSingleShotArgs(context);
    // A function in the context slot does not count as a this object. A plain object without any
    // function, as in (100, obj), is refused as a usage error.
    const bool plainContext = a.context.isValid() && !a.context.isFunction();
    if (a.delay < kShortestDelayMs || (plainContext && !a.function.isValid()))
        return FuncWrapper::throwScript(context, usageText(), QScriptContext::TypeError);

    QObject* post = globalObjectOf(engine, "post");
    QObject* server = globalObjectOf(engine, "server");
    if (!vornClassIs(post, "VornPost") || !vornClassIs(server, "VornServer")) {
        VORN_TRACE << "!pst || !srv";
        return FuncWrapper::throwScript(context, usageText(), QScriptContext::TypeError);
    }

    const int limit = server->property("timeout_end").toInt();
    int status = -1;
    // The direct connection runs the call on the spot, so status is filled before the next line;
    // it stays -1 if the call cannot be made.
    QMetaObject::invokeMethod(server, "statusInt", Qt::DirectConnection, Q_RETURN_ARG(int, status));
    // Long timers are refused while the posts or the application stop.
    if (a.delay > limit && (status == VornStatus::StopBegun || status == VornStatus::AppStopBegun)) {
        VLOG_NS(QStringLiteral("singleShot timer %1 ms > timeout_end %2 ms").arg(a.delay).arg(limit), kTimerLogLevel);
        return QScriptValue(QScriptValue::UndefinedValue);
    }

    auto* timer = new SingleShotTimer;
    timer->delay = a.delay;
    // The current context belongs to this native function, so the script code that called it is
    // one level up. Its this object is used when the script passes no plain object of its own.
    QScriptContext* caller = context->parentContext() ? context->parentContext() : context;
    timer->thisObject = plainContext ? a.context : caller->thisObject();
    timer->function = a.function.isValid() ? a.function : a.context;
    timer->arguments = a.arguments;
    timer->owner = engine;
    // Finding the script position is done only when the timer's log lines will be written, as
    // nothing else here reads these fields.
    if (logPasses(kTimerLogLevel)) {
        int line = -1;
        const QStringList site = FuncWrapper::infoDebugJs(context, engine, line);
        timer->line = line;
        timer->file = site.value(0).toUtf8();
        timer->functionName = context->argumentsObject().property(QStringLiteral("callee"))
                                  .property(QStringLiteral("name")).toString().toUtf8();
        timer->source = post->objectName().toUtf8();
    }
    if (engine->thread() != QThread::currentThread())
        VORN_TRACE << "warning: eng->thread() != QThread::currentThread()" << engine->thread() << QThread::currentThread();

    const int id = self->startSingleShot(timer);
    logTimer(timer, id, "make");
    return QScriptValue(id);
}

// The common entry of the four id functions: null, with the answer to return
// in refusal, when the call is not theirs to serve.
VornThreadEngine* VornThreadEngine::idCallTarget(QScriptContext* context, QScriptEngine* engine, int* id,
                                                 QScriptValue* refusal)
{
    // The checks run in a fixed order: a missing or non-numeric id gives undefined quietly, and
    // only a proper id used outside a post's engine throws.
    auto* self = qobject_cast<VornThreadEngine*>(engine);
    *refusal = QScriptValue(QScriptValue::UndefinedValue);
    if (!context || !self || !idArgument(context, id))
        return nullptr;
    if (!postEngine(engine)) {
        *refusal = refuseOutsidePost(context);
        return nullptr;
    }
    return self;
}

// singleShotCall and singleShotKill: an id the post has no timer under is
// logged, and the script gets false.
QScriptValue VornThreadEngine::actOnTimer(QScriptContext* context, QScriptEngine* engine, const char* name,
                                          bool (VornThreadEngine::*act)(int))
{
    int id = 0;
    QScriptValue refusal;
    VornThreadEngine* self = idCallTarget(context, engine, &id, &refusal);
    if (!self)
        return refusal;
    // Calls the member function passed in, so firing and killing share the checks and the log line
    // for an unknown id.
    const bool done = (self->*act)(id);
    if (!done)
        logNotFound(context, engine, name, id);
    return QScriptValue(done);
}

QScriptValue VornThreadEngine::js_singleShotCall(QScriptContext* context, QScriptEngine* engine)
{
    return actOnTimer(context, engine, "singleShotCall", &VornThreadEngine::singleShotCall);
}

QScriptValue VornThreadEngine::js_singleShotKill(QScriptContext* context, QScriptEngine* engine)
{
    return actOnTimer(context, engine, "singleShotKill", &VornThreadEngine::singleShotKill);
}

QScriptValue VornThreadEngine::js_singleShotExist(QScriptContext* context, QScriptEngine* engine)
{
    int id = 0;
    QScriptValue refusal;
    VornThreadEngine* self = idCallTarget(context, engine, &id, &refusal);
    // The script gets the id itself when the timer is pending and 0 when it is not, so the answer
    // works as a condition.
    return self ? QScriptValue(self->singleShotExist(id)) : refusal;
}

QScriptValue VornThreadEngine::js_singleShotKillExist(QScriptContext* context, QScriptEngine* engine)
{
    int id = 0;
    QScriptValue refusal;
    VornThreadEngine* self = idCallTarget(context, engine, &id, &refusal);
    if (!self)
        return refusal;
    // Looking first keeps an unknown id quiet: the script gets undefined and no log line is
    // written, whereas singleShotKill logs it and returns false.
    if (!self->singleShotExist(id))
        return QScriptValue(QScriptValue::UndefinedValue);
    return QScriptValue(self->singleShotKill(id));
}

// The functions are put on a shared-looking target such as the server object, but each acts on the
// engine that runs the call, so ids are valid only within the engine that made them.
void VornThreadEngine::installSingleShotFunctions(QScriptEngine* engine, QScriptValue& target)
{
    FuncWrapper::createFunc(engine, target, "singleShot", js_singleShot, 3);
    FuncWrapper::createFunc(engine, target, "singleShotCall", js_singleShotCall, 1);
    FuncWrapper::createFunc(engine, target, "singleShotKill", js_singleShotKill, 1);
    FuncWrapper::createFunc(engine, target, "singleShotExist", js_singleShotExist, 1);
    FuncWrapper::createFunc(engine, target, "singleShotKillExist", js_singleShotKillExist, 1);
}
