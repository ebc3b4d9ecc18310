/*
 * Takes a post from running to stopped in two stages. end() announces the stop and runs the end
 * script, which is expected to call finished(); that call, a failed script or a timeout leads to
 * finish(), which schedules signalFinished. halt() then tears down the timers, the objects and,
 * after them, the engine. m_status decides which calls are accepted, while m_finishing, set from
 * the argument of end(), makes the delayed steps return early and lets halt() through at once.
 */
#include "vornpost.h"

#include <QCoreApplication>
#include <QScriptEngine>
#include <QThread>

#include "vornhttpconnection.h"
#include "vornlog.h"
#include "vornstatus.h"
#include "vornscriptobjects.h"
#include "vornposthost.h"
#include "vorntext.h"

namespace {

// After finished() the signal comes about 35 ms later, 10 for finish() and 25 for the signal
// itself; after a timeout it takes about 50, 25 for each.
constexpr int kFinishDelayMs = 10;
constexpr int kSignalFinishedDelayMs = 25;
constexpr int kForcedFinishDelayMs = 25;
constexpr int kSeparatorLength = 130;
constexpr int kObjectLogThreshold = 5;
// processEvents with e=true never sleeps longer than this between rounds.
constexpr int kLongestEventStepMs = 10;

// A QTimer that a script connected to a finishing slot goes with its signal.
QTimer* scriptTimer(QObject* sender)
{
    return qobject_cast<QTimer*>(sender);
}

} // namespace

// An initialized post gets its end handler first. If that leaves the status at StopBegun, halt()
// is passed over and the deletions below do the work.
VornPost::~VornPost()
{
    if (logThreshold() > 4)
        VLOG(QStringLiteral("destruct"), 4);
    if (m_status == VornStatus::Initialized) {
        abrt();
        end(false);
    }
    if (m_status != VornStatus::Stopped && m_status != VornStatus::StopBegun) {
        finished();
        halt();
    }
    emit sig_menu_clear(this, -1);
    const QList<QObject*> objects = postObjects();
    // Deleting one object can take others of the list with it; their guarded pointers turn null
    // and are skipped.
    QList<QPointer<QObject>> guarded(objects.cbegin(), objects.cend());
    for (auto it = guarded.crbegin(); it != guarded.crend(); ++it) {
        QObject* object = it->data();
        if (!object || qobject_cast<QScriptEngine*>(object))
            continue;
        if (logThreshold() > kObjectLogThreshold)
            VLOG(tr("удалить объект %1").arg(VornText::objectLabel(object)), 5);
        delete object;
    }
    deleteJSengine();
    if (logThreshold() > 4)
        VLOG(QStringLiteral("destruct - ok"), 4);
}

void VornPost::end(bool isReboot)
{
    if (!engine || refuseFromScript("end()"))
        return;
    // The flag is taken before the state checks, so even a repeated call changes it: end(true)
    // during a stop begun by end(false) makes a pending finish() return without scheduling
    // signalFinished.
    m_finishing = isReboot;
    if (m_status == VornStatus::StopBegun || m_status == VornStatus::Stopping) {
        VLOG(tr("повторный вызов %1: %2").arg(QStringLiteral("end()"), tr("отмена")), 0);
        return;
    }
    if (m_status == VornStatus::Stopped) {
        VLOG(tr("нельзя делать %1 не инициализированному посту: %2").arg(QStringLiteral("end()"), tr("отмена")), 0);
        return;
    }
    setStatus(VornStatus::StopBegun);
    emit stop();
    runEndHandler();
}

void VornPost::runEndHandler()
{
    QString name = property(QStringLiteral("handlers"), QStringLiteral("end"));
    VLOG(tr("выполнить скрипт %1").arg(QStringLiteral("end")), 1);
    if (name.isEmpty()) {
        VLOG(tr("не объявлен %1 в конфигурации поста, будет произведен его поиск").arg(QStringLiteral("end")), 0);
        name = QStringLiteral("end.js");
    }
    if (!existScript(name)) {
        if (logThreshold() > 3)
            VLOG(tr("финальный скрипт %1 отсутствует").arg(name), 0);
        setStatus(VornStatus::Stopping);
        finished();
        VLOG(tr("скрипт %1 завершен").arg(QStringLiteral("end")), 1);
        return;
    }
    const bool ok = runHandlerScript("end", name);
    // After a failure the script cannot be relied on to call finished(), and a stopping service
    // does not wait for it, so both cases go on at once.
    if (!ok || (host() && host()->serviceStopping())) {
        finish();
        return;
    }
    // Without a host the timeout is 0, so finish_timeout() runs as soon as control is back in the
    // event loop.
    const int timeout = host() ? host()->timeout_end() : 0;
    QTimer::singleShot(timeout, this, &VornPost::finish_timeout);
}

void VornPost::finished()
{
    if (m_finishing)
        return;
    // Leaving StopBegun also disarms a pending finish_timeout(), which acts only in that state.
    setStatus(VornStatus::Stopping);
    QTimer::singleShot(kFinishDelayMs, this, &VornPost::finish);
}

void VornPost::finish()
{
    if (QTimer* timer = scriptTimer(sender())) {
        VLOG(QStringLiteral("delete %1: %2").arg(timer->interval()).arg(timer->objectName()), 6);
        timer->stop();
        timer->deleteLater();
    }
    if (m_finishing)
        return;
    VLOG(tr("завершил работу"), 1);
    setStatus(VornStatus::Stopping);
    QTimer::singleShot(kSignalFinishedDelayMs, this, &VornPost::signalFinished);
}

void VornPost::finish_timeout()
{
    if (QTimer* timer = scriptTimer(sender())) {
        VLOG(QStringLiteral("TTTTTTTTTTTTTTTTTTT %1: %2").arg(timer->interval()).arg(timer->objectName()), 1);
        timer->stop();
        timer->deleteLater();
    }
    if (m_finishing || m_status != VornStatus::StopBegun)
        return;
    VLOG(QString(kSeparatorLength, QLatin1Char('-')), -1);
    VLOG(tr("в финальном скрипте не вызвана функция post.finished();"), -1);
    VLOG(tr("время ожидания закончено. Принудительный останов"), -1);
    QTimer::singleShot(kForcedFinishDelayMs, this, &VornPost::finish);
}

void VornPost::abrt()
{
    int timers = 0;
    if (m_garbageTimer && m_garbageTimer->isActive()) {
        delete m_garbageTimer.data();
        ++timers;
    }
    // The timers are stopped but not deleted, as a deletion would change the child list under the
    // loop.
    for (QObject* child : children()) {
        auto* timer = qobject_cast<QTimer*>(child);
        if (timer && timer->isActive()) {
            timer->stop();
            ++timers;
        }
    }
    if (timers > 0)
        VLOG(tr("остановка всех таймеров") + QStringLiteral(": %1 %2").arg(timers).arg(0), 1);
}

// After end(false) the call is refused while the status is StopBegun, until finished() or finish()
// has set Stopping. After end(true) it passes without that wait.
void VornPost::halt()
{
    if (refuseFromScript("halt()"))
        return;
    if (!m_finishing && (m_status == VornStatus::Stopped || m_status == VornStatus::StopBegun)) {
        VLOG(tr("повторный вызов %1: %2").arg(QStringLiteral("halt()"), tr("отмена")), 0);
        return;
    }
    abrt();
    releaseChildren();
    VLOG(tr("очистка поста"), 2);
    setStatus(VornStatus::StopBegun);
    detachDebugger();
    VLOG(tr("удалить объекты поста"), 1);
    deleteObjects();
    deleteJSengine();
    m_initialized = false;
    VLOG(tr("очистка завершена"), 2);
    setStatus(VornStatus::Stopped);
}

// Plug-in objects and HTTP connections outlive the post's objects.
void VornPost::releaseChildren()
{
    for (QObject* child : children()) {
        if (child == engine.data())
            continue;
        if (QByteArray(child->metaObject()->className()).contains("Plugin")) {
            child->setParent(serverRef.data());
        } else if (auto* connection = qobject_cast<VornHttpConnection*>(child)) {
            currentConnection = nullptr;
            connection->setObjectName(QStringLiteral("http"));
            connection->setPost(nullptr);
        }
    }
}

void VornPost::destroyObject(QObject* object)
{
    if (logThreshold() > kObjectLogThreshold)
        VLOG(tr("удалить объект %1").arg(VornText::objectLabel(object)), 5);
    // A widget cannot have a plain QObject as its parent, so it is taken out of m_objects instead;
    // other objects leave the post's child list by moving to the application just before deletion.
    if (object->isWidgetType())
        m_objects.removeAll(object);
    else
        object->setParent(QCoreApplication::instance());
    delete object;
}

// Configuration objects go last: script objects may still refer to them.
void VornPost::deleteObjects()
{
    const QList<QObject*> objects = postObjects();
    QList<QPointer<QObject>> guarded(objects.cbegin(), objects.cend());
    QList<QPointer<QObject>> configurationObjects;
    for (auto it = guarded.crbegin(); it != guarded.crend(); ++it) {
        QObject* object = it->data();
        if (!object || object == engine.data() || vornClassIs(object, "VornExtention"))
            continue;
        if (qobject_cast<VornXmlExtendableObject*>(object)) {
            configurationObjects << object;
            continue;
        }
        destroyObject(object);
    }
    for (const QPointer<QObject>& object : configurationObjects) {
        if (object)
            destroyObject(object.data());
    }
}

void VornPost::deleteJSengine()
{
    if (!engine)
        return;
    delete consoleObject.data();
    // The list is read afresh on each turn because deleting one child may remove others.
    while (!engine->children().isEmpty())
        delete engine->children().first();
    VLOG(tr("удалить объект %1").arg(engine->objectName()), 3);
    engine->setAgent(nullptr);
    if (engine->isEvaluating())
        engine->abortEvaluation();
    engine->clearExceptions();
    disconnect(engine.data(), nullptr, nullptr, nullptr);
    disconnect(this, nullptr, engine.data(), nullptr);
    engine->collectGarbage();
    // These values belong to the engine about to be deleted; emptying them keeps them from
    // referring to it afterwards.
    configObject = QScriptValue();
    m_jsonParse = QScriptValue();
    m_jsonStringify = QScriptValue();
    m_globalObjectValue = QScriptValue();
    m_serverObject = QScriptValue();
    m_scriptEngineObject = QScriptValue();
    delete engine.data();
}

// Without e the call returns as soon as no events are left, even before ms is over; with e it
// keeps going for the whole time. Once the post is stopping it raises a script exception and
// returns true, so a script that waits in a loop is broken off.
bool VornPost::processEvents(ushort ms, bool e)
{
    if (QCoreApplication::instance()) {
        if (!e) {
            QCoreApplication::processEvents(QEventLoop::EventLoopExec, ms);
        } else {
            // The division would give 0 for an ms of 2 or less, hence the 1. An ms of 5 gives 1,
            // 20 gives 6, and 100 gives 33, cut to 10.
            const int step = ms <= 2 ? 1 : qMin(ms / 3, kLongestEventStepMs);
            QElapsedTimer clock;
            clock.start();
            while (clock.elapsed() < ms) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, step);
                QThread::msleep(step);
            }
        }
    }
    if (m_status > VornStatus::Initialized) {
        throwScript(QScriptValue(tr("Пост приступил к останову.")), QScriptContext::SyntaxError);
        return true;
    }
    return false;
}
