#include "vornevalaborter.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMutexLocker>
#include <QScriptContext>
#include <QScriptEngine>
#include <QThread>
#include <QTimerEvent>

#include "vornabortwatch.h"
#include "vornlog.h"

namespace {

const QEvent::Type kAbortEvent = QEvent::Type(QEvent::registerEventType());
// How often an engine looks for an abort; the check itself costs a clock read.
constexpr int kCheckIntervalMs = 50;
// While an abort is due, the engines process events this often.
constexpr int kAbortPollMs = 20;
// And nested evaluations are looked for again this often.
constexpr int kTickMs = 20;

bool inOwnThread(const QScriptEngine* engine)
{
    return engine->thread() == QThread::currentThread();
}

} // namespace

VornEvalAborter& VornEvalAborter::instance()
{
    static VornEvalAborter aborter;
    return aborter;
}

VornEvalAborter::VornEvalAborter()
{
    setObjectName(QStringLiteral("evalAborter"));
    // The events that abort must be handled where the engines evaluate.
    if (QCoreApplication::instance())
        moveToThread(QCoreApplication::instance()->thread());
}

VornEvalAborter::~VornEvalAborter() = default;

VornAbortWatch& VornEvalAborter::watch()
{
    if (!m_watch)
        m_watch = std::make_unique<VornAbortWatch>(
            [this](const QString& reason, bool persistent, QObject* receiver, const char* member) {
                request(reason, persistent, receiver, member);
            });
    return *m_watch;
}

void VornEvalAborter::addEngine(QScriptEngine* engine)
{
    // Setting an interval and taking it back leaves the short check interval
    // without processing events.
    engine->setProcessEventsInterval(kCheckIntervalMs);
    engine->setProcessEventsInterval(-1);
    QMutexLocker lock(&m_mutex);
    m_engines.append(engine);
}

void VornEvalAborter::removeEngine(QScriptEngine* engine)
{
    QMutexLocker lock(&m_mutex);
    m_engines.removeAll(engine);
    m_marked.remove(engine);
}

void VornEvalAborter::request(const QString& reason, bool persistent, QObject* receiver, const char* member)
{
    {
        QMutexLocker lock(&m_mutex);
        m_reason = reason;
        if (receiver && member)
            m_followUps.append({QPointer<QObject>(receiver), QByteArray(member)});
        // Plain stores: the engine reads them at its next check and then
        // processes the event below in its own thread.
        for (QScriptEngine* engine : qAsConst(m_engines))
            engine->setProcessEventsInterval(kAbortPollMs);
    }
    if (persistent)
        m_expired = true;
    m_pending = true;
    QCoreApplication::postEvent(this, new QEvent(kAbortEvent), Qt::HighEventPriority);
}

bool VornEvalAborter::event(QEvent* event)
{
    if (event->type() != kAbortEvent)
        return QObject::event(event);
    abortRunning();
    return true;
}

void VornEvalAborter::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_tickTimer)
        abortRunning();
}

QScriptValue VornEvalAborter::abortHere(QScriptContext*, QScriptEngine* engine)
{
    engine->abortEvaluation();
    return QScriptValue();
}

// abortEvaluation acts only inside an evaluation: one is opened in a
// context of its own. The mark stays until the engine runs the next
// evaluation, so a function called into it stops at its next check.
// A script that waits in a native call running the event loop (as
// post.processEvents does) reaches that check only after many seconds of
// sleeping turns: its engine counts as evaluating there, and the abort is
// thrown into that call, so the script unwinds as soon as it returns.
void VornEvalAborter::markForAbort(QScriptEngine* engine)
{
    if (engine->isEvaluating()) {
        engine->abortEvaluation();
        return;
    }
    QScriptContext* context = engine->pushContext();
    context->activationObject().setProperty(QStringLiteral("abortHere"), engine->newFunction(abortHere));
    engine->evaluate(QStringLiteral("abortHere()"));
    engine->popContext();
}

void VornEvalAborter::abortRunning()
{
    if (!m_pending)
        return;
    QString reason;
    {
        QMutexLocker lock(&m_mutex);
        reason = m_reason;
    }
    // Why the stop came. No error: a stop that finds nothing running aborts
    // nothing, and the post whose script it stops says so as one.
    if (m_marked.isEmpty())
        VLOG_NS(tr("прерывание выполнения скриптов: %1").arg(reason), LogWarning);
    const QList<QScriptEngine*> engines = m_engines;
    for (QScriptEngine* engine : engines) {
        if (!inOwnThread(engine))
            continue;
        markForAbort(engine);
        m_marked.insert(engine);
    }
    // Past a stop's deadline every later script is cut short as well, so the
    // engines go on looking; otherwise nothing more may run under the script.
    setEnginePolling(m_expired);
    if (m_expired) {
        if (!m_tickTimer)
            m_tickTimer = startTimer(kTickMs);
    } else {
        m_pending = false;
    }
    postFollowUps();
}

void VornEvalAborter::postFollowUps()
{
    QList<FollowUp> followUps;
    {
        QMutexLocker lock(&m_mutex);
        followUps.swap(m_followUps);
    }
    // Posted from here they wait for the next round of the event loop, which
    // the aborted script no longer holds.
    for (const FollowUp& followUp : qAsConst(followUps)) {
        if (followUp.receiver)
            QMetaObject::invokeMethod(followUp.receiver.data(), followUp.member.constData(), Qt::QueuedConnection);
    }
}

void VornEvalAborter::setEnginePolling(bool on)
{
    QMutexLocker lock(&m_mutex);
    for (QScriptEngine* engine : qAsConst(m_engines))
        engine->setProcessEventsInterval(on ? kAbortPollMs : -1);
}

// Clears the marks of engines that ran nothing: an evaluation of its own
// takes the mark away.
void VornEvalAborter::settle()
{
    if (m_expired)
        return;
    const QSet<QScriptEngine*> marked = m_marked;
    m_marked.clear();
    for (QScriptEngine* engine : marked) {
        if (m_engines.contains(engine) && inOwnThread(engine) && !engine->isEvaluating())
            engine->evaluate(QString());
    }
}

void VornEvalAborter::armDeadline(int ms, const QString& reason)
{
    watch().setDeadline(ms, reason);
}

void VornEvalAborter::disarm()
{
    if (m_watch)
        m_watch->clearDeadline();
    if (!m_expired)
        return;
    m_expired = false;
    m_pending = false;
    if (m_tickTimer)
        killTimer(m_tickTimer);
    m_tickTimer = 0;
    setEnginePolling(false);
    settle();
}

void VornEvalAborter::watchReadable(int fd, const QString& reason, QObject* receiver, const char* member)
{
    watch().watch(fd, reason, receiver, member);
}

void VornEvalAborter::unwatch()
{
    if (m_watch)
        m_watch->unwatch();
}

bool VornEvalAborter::anyEvaluating() const
{
    for (const QScriptEngine* engine : m_engines) {
        if (inOwnThread(engine) && engine->isEvaluating())
            return true;
    }
    return false;
}

QString VornEvalAborter::abortReason(const QScriptEngine* engine) const
{
    if (!m_marked.contains(const_cast<QScriptEngine*>(engine)))
        return QString();
    QMutexLocker lock(&m_mutex);
    return m_reason;
}
