/*
 * Carries messages between a script thread's worker and its owner without either holding on to the
 * other. News and call outcomes go through post(), which queues them to the application object and
 * drops them if the owner has gone; aborts travel the opposite way, queued to the worker's engine.
 * One mutex guards the engine pointer and another the names.
 */
#include "vornthreadcore.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QObject>
#include <QScriptEngine>

#include "jscallfunc.h"
#include "vornlog.h"
#include "vornpost.h"
#include "vornthread.h"

VornThreadCore::VornThreadCore(VornThread* owner)
    : scriptObject(owner)
    , m_owner(owner)
{
    exceptionTimer.start();
}

void VornThreadCore::post(std::function<void(VornThread*)> what)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return;
    // The shared pointer keeps the core alive until the queued call has run, even if owner and
    // worker have both let go. It requires the core to be held by a shared_ptr already.
    std::shared_ptr<VornThreadCore> self = shared_from_this();
    QMetaObject::invokeMethod(
        application,
        [self, what] {
            if (self->m_owner)
                what(self->m_owner.data());
        },
        Qt::QueuedConnection);
}

void VornThreadCore::reportEvaluating()
{
    post([](VornThread* owner) { emit owner->isEval(owner); });
}

void VornThreadCore::reportIdle()
{
    post([](VornThread* owner) { emit owner->jsQueue_idle(owner); });
}

void VornThreadCore::reportException(const QString& text)
{
    post([text](VornThread* owner) { emit owner->_exception(text); });
}

void VornThreadCore::reportHalted()
{
    post([](VornThread* owner) { emit owner->halt(owner); });
}

void VornThreadCore::deliver(JSCallFunc* record)
{
    // Shared ownership because std::function needs a copyable callable. The record is freed with
    // the last copy, whether or not setPerformed() ran.
    const std::shared_ptr<JSCallFunc> owned(record);
    post([owned](VornThread* owner) { owner->setPerformed(owned.get()); });
}

void VornThreadCore::answerRemoved(const QList<JSCallFunc*>& records, int code)
{
    for (JSCallFunc* record : records) {
        record->resultCode = code;
        counters.countFailed();
        deliver(record);
    }
}

void VornThreadCore::forgetOwner()
{
    m_owner = nullptr;
}

void VornThreadCore::setWorkerEngine(QScriptEngine* engine)
{
    QMutexLocker lock(&m_engineMutex);
    m_workerEngine = engine;
}

// Queued, so that the engine aborts in its own thread; only a running call
// is aborted, and it then reports so.
void VornThreadCore::abortWorker()
{
    // Held until the call is queued, so setWorkerEngine() cannot withdraw the engine between the
    // null check and invokeMethod().
    QMutexLocker lock(&m_engineMutex);
    QScriptEngine* engine = m_workerEngine;
    if (!engine)
        return;
    std::shared_ptr<VornThreadCore> self = shared_from_this();
    QMetaObject::invokeMethod(
        engine,
        [self, engine] {
            if (!engine->isEvaluating())
                return;
            // Set before aborting, so the flag is already there when the evaluation returns.
            self->m_callAborted.store(true);
            engine->abortEvaluation();
        },
        Qt::QueuedConnection);
}

bool VornThreadCore::takeCallAborted()
{
    // Reading also clears the flag, so one abort is not charged to the next call as well.
    return m_callAborted.exchange(false);
}

VornPost* VornThreadCore::owningPost() const
{
    return qobject_cast<VornPost*>(postObject.data());
}

QString VornThreadCore::guarded(const QString& field) const
{
    // The field arrives by reference, so its copy is made while the lock is held.
    QMutexLocker lock(&m_nameMutex);
    return field;
}

void VornThreadCore::setGuarded(QString& field, const QString& value)
{
    QMutexLocker lock(&m_nameMutex);
    field = value;
}

void VornThreadCore::log(const char* file, int line, const char* function, const QString& text, int level) const
{
    if (!logPasses(level))
        return;
    const QString source = name();
    logMsgAs(source.isEmpty() ? QStringLiteral("VornThread") : source, file, line, function, text, level, true);
}
