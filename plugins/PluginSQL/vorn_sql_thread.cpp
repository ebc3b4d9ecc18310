/*
 * Runs the connection behind a VORN_SQL object: it opens and closes it, answers direct queries and
 * feeds queued tasks to its own thread. A task goes from appendSqlTask into the queue, is worked
 * on under run(), and returns through handBack, which posts it to completeAsyncTask in the script
 * thread. m_state is shared by both threads; m_life tells whether tasks are still accepted and
 * whether an end is waiting for hand-backs. Both ways to end, shutDown and finishAndClose, let the
 * work finish within a deadline, then cancel and drop the rest.
 */
#include "vorn_sql_thread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScriptEngine>
#include <QScriptValueIterator>
#include <QSqlQuery>
#include <QTextCodec>

#include <algorithm>

#include "funcwrapper.h"
#include "plugin_base.h"
#include "vorn_sql.h"
#include "vornsqlcompletion.h"
#include "vornsqlnames.h"
#include "vornsqlresultconverter.h"
#include "vornsqlresultreader.h"
#include "vornsqlstatementtext.h"
#include "vornsqlsyncstatement.h"
#include "vornsqlthreadsession.h"
#include "vorntrace.h"

QAtomicInt VORN_sqlThr::s_conCounter;
int VORN_sqlThr::s_typeFloat = 0;

namespace {

constexpr int kDefaultTimeNotUseMs = 720000;
// Of the time a connection has at its end, the last quarter, at most this
// much, is kept for the running statement to take the cancel; one that
// runs on past it keeps its worker alive, not its owner.
constexpr qint64 kCancelReserveMs = 1000;
// Even past the deadline a statement gets this long to take the cancel.
constexpr qint64 kLeastCancelWaitMs = 100;
// While it waits for the thread, the end delivers completions this often.
constexpr qint64 kDeliverSliceMs = 20;
// What the completion of a task handed back undone is taken to cost until
// some have been measured; one that was done costs more, building its
// result, and tells little.
constexpr qint64 kDefaultUndoneNs = 20000;
// A close waits this long for a statement that does not take the cancel,
// and never longer than timeout_end: the close holds the script thread,
// which posts share, and a stop of the host waits behind it.
constexpr int kCloseStopWaitMs = 90000;
// The start of a thread is awaited in rounds, each ending early on a stop.
constexpr int kStartWaitMs = 299;
constexpr int kStartRoundMs = 9;
constexpr int kStartPollMs = 3;

// The script object's property that holds the result. clearSqlResult and tables must use the same
// name, or an old result would stay visible.
const char* const kQueryResult = "queryResult";

using NotificationSignature = void (QSqlDriver::*)(const QString&, QSqlDriver::NotificationSource, const QVariant&);
using WorkerNotification = void (VORN_sqlThr::*)(const QString&, QSqlDriver::NotificationSource, const QVariant&);
// The type picks one of the overloads of QSqlDriver::notification. Connecting and disconnecting
// use the same pair of constants, since a disconnect with another overload would leave the
// connection in place.
const NotificationSignature kDriverNotification = &QSqlDriver::notification;
const WorkerNotification kWorkerNotification = &VORN_sqlThr::event;

} // namespace

VORN_sqlThr::VORN_sqlThr(VORN_SQL* owner, QScriptEngine* engine)
    : QThread(owner)
    , m_state(owner, engine)
    , m_timeNotUse(kDefaultTimeNotUseMs)
    , m_stopClock(owner)
{
    // Runs once per process, however many workers there are. Registering the types lets Qt carry
    // them through queued signals.
    static const bool registered = [] {
        s_typeFloat = qRegisterMetaType<float>("float");
        qRegisterMetaType<QSqlDriver::NotificationSource>("QSqlDriver::NotificationSource");
        return true;
    }();
    Q_UNUSED(registered)
    Plugin_base::connect_msg(this);
    // In the script thread, after the hand-backs of the thread's end.
    connect(this, &QThread::finished, this, [this] { threadEnded(); });
    // Seeds the samples, so dropCostMs has a median before any task has been handed back undone.
    m_undoneNs.fill(kDefaultUndoneNs);
    m_state.queue.restartIdleTimer();
    // fetchAndAddRelaxed returns the old value, so the first worker gets number 1.
    m_conNumber = s_conCounter.fetchAndAddRelaxed(1) + 1;
    // An empty name yields a generated one. This has to follow the line above, because the number
    // goes into it.
    setConnectionName(QString());
}

// The owner is gone by now: what is still handed back is only released.
VORN_sqlThr::~VORN_sqlThr()
{
    releaseOwner();
    shutDown();
}

// Ends the connection for good. The connection is closed in either case, and the result tells
// whether the thread ended too; on false the owner must let the worker outlive it.
bool VORN_sqlThr::shutDown()
{
    // Set before the wait: from here appendSqlTask refuses, so callbacks run below cannot add
    // work, and handBack starts to signal the semaphore.
    m_life = Life::Ending;
    // A connection whose engine has gone has no one to finish the work for.
    const QDeadlineTimer end = m_state.sql && m_state.engine ? m_stopClock.deadline() : QDeadlineTimer(0);
    const bool ended = finishTasks(end);
    if (isOpen())
        close(ended);
    return ended;
}

// The close a script asks for. Tasks that callbacks add meanwhile are still accepted and waited
// for, until the deadline turns m_life to Ending.
bool VORN_sqlThr::finishAndClose()
{
    // Completions run inside the wait below, and a callback may call close() again; that nested
    // call ends here.
    if (m_life != Life::Serving)
        return false;
    m_life = Life::Finishing;
    const bool ended = finishTasks(m_stopClock.deadline());
    // Makes the worker usable for a later open(), also after finishTasks has set Ending.
    m_life = Life::Serving;
    return close(ended);
}

// Waits for the unfinished tasks, then cancels and drops what is left, then waits for the thread,
// and returns whether it has ended. The calling thread's event loop stands still meanwhile, so
// completions are delivered by hand.
bool VORN_sqlThr::finishTasks(const QDeadlineTimer& end)
{
    // Takes away permits left from an earlier end, which would make the first waits return early.
    m_handedBack.tryAcquire(m_handedBack.available());
    // With 10000 ms left the reserve is 1000 ms, as 2500 is cut to the cap; with 2000 ms left it
    // is 500 ms.
    const qint64 cancelMs = qMin(kCancelReserveMs, end.remainingTime() / 4);
    // The callbacks of what still waits must run before the end too.
    deliverCompletions();
    // Stops early enough to leave time for the cancel and for the callbacks of the tasks that will
    // be dropped. Each completion lowers m_unfinished.
    while (m_unfinished > 0 && end.remainingTime() > cancelMs + dropCostMs())
        deliverFor(kDeliverSliceMs);
    if (m_unfinished > 0) {
        // Comes before the drop, so that the callbacks of dropped tasks cannot queue new ones.
        m_life = Life::Ending;
        m_state.stop.storeRelaxed(VornSqlTaskQueue::kStopRequested);
        requestCancelQuery();
        dropQueued(stoppedText());
    }
    if (isRunning()) {
        // Also reached with all tasks done, when the thread merely waits in take(). The flag is
        // set before the wake so that the woken thread finds it.
        m_state.stop.storeRelaxed(VornSqlTaskQueue::kStopRequested);
        m_state.queue.wakeAll();
        deliverCompletions();
        // With 40 ms left this still waits up to 100 ms, so the deadline can be passed by a
        // little.
        const QDeadlineTimer cancelBy(qMax(end.remainingTime(), kLeastCancelWaitMs));
        while (isRunning() && !cancelBy.hasExpired())
            deliverFor(qMin(cancelBy.remainingTime(), kDeliverSliceMs));
    }
    // The thread may have handed back a task after the last delivery in the loop.
    deliverCompletions();
    reportDropped();
    return !isRunning();
}

// Waits up to ms for one hand-back, then takes the other permits too, because one delivery handles
// every completion posted so far.
void VORN_sqlThr::deliverFor(qint64 ms)
{
    if (m_handedBack.tryAcquire(1, int(ms)))
        m_handedBack.tryAcquire(m_handedBack.available());
    deliverCompletions();
}

// Sends just the queued calls to this object, not other events or other receivers. Script
// callbacks run inside this call, so members may have changed when it returns. It has to be called
// in the thread this object lives in.
void VORN_sqlThr::deliverCompletions()
{
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

// Estimates the time for the callbacks if the whole queue were dropped now: twice the median cost
// per task. With 100 tasks and 20000 ns that is 4000000 ns, or 4 ms; with 10 tasks the division
// gives 0.
qint64 VORN_sqlThr::dropCostMs() const
{
    // The median: the first call of a callback costs many times the rest.
    CompletionCosts costs = m_undoneNs;
    const auto middle = costs.begin() + costs.size() / 2;
    // Reorders the array, which is why it works on a copy: m_undoneNs is a ring and its order
    // matters.
    std::nth_element(costs.begin(), middle, costs.end());
    return 2 * m_state.queue.count() * *middle / 1000000;
}

// Stores a free name built from the driver, the wanted name and this worker's number, so the
// result may differ from the name given. An empty name falls back to "sql".
void VORN_sqlThr::setConnectionName(const QString& name)
{
    if (isOpen()) {
        VORN_SQL::throwScript(m_state.engine ? m_state.engine->currentContext() : nullptr,
                              tr("нельзя менять имя соединения если %1").arg(QStringLiteral("isOpen == true")),
                              QScriptContext::TypeError);
        return;
    }
    const QString base = name.isEmpty() ? QStringLiteral("sql") : name;
    const QString driver = m_state.params.text(&VornSqlParamValues::driverName);
    const QString candidate = VornSqlConnectionParams::freeConnectionName(driver, base, m_conNumber);
    m_state.params.setText(&VornSqlParamValues::connectionName, candidate);
    setObjectName(candidate);
}

// Opens the connection that the script thread uses. If it is already open, the answer is true and
// nothing changes, even if parameters have been set since.
bool VORN_sqlThr::open()
{
    if (m_state.db.isOpen()) {
        if (m_state.trace)
            PLUGIN_MSG(tr("перед открытием БД, закройте соединение с '%1'").arg(VornSqlConnectionParams::openPlace(m_state.db)),
                       LogError);
        return true;
    }
    m_state.counters.open.ref();
    const VornSqlParamValues v = m_state.params.values();
    QString name = v.connectionName;
    // Qt's addDatabase replaces an existing connection of the same name, so a name in use is
    // exchanged for a free one.
    if (name.isEmpty() || QSqlDatabase::contains(name))
        name = VornSqlConnectionParams::freeOpenName(v.driverName, m_conNumber);
    m_state.params.setText(&VornSqlParamValues::connectionName, name);
    setObjectName(name);
    m_state.db = QSqlDatabase::addDatabase(v.driverName, name);
    setParamToDb(m_state.db);
    if (!m_state.db.open()) {
        reportOpenFailure();
        // The handle has to go before removeDatabase, or Qt reports the connection as still in
        // use. The error is read before that, while the handle exists.
        m_state.db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        return false;
    }
    QSqlDriver* driver = m_state.db.driver();
    if (driver->hasFeature(QSqlDriver::CancelQuery))
        connect(this, &VORN_sqlThr::cancelQuery, driver, &QSqlDriver::cancelQuery);
    const bool events = driver->hasFeature(QSqlDriver::EventNotifications);
    const QString line = tr("драйвер %1 поддерживает события").arg(v.driverName);
    const int level = m_state.trace ? (events ? LogInfo : LogError) : LogVerbose;
    PLUGIN_MSG(events ? line : tr("драйвер %1 не поддерживает события").arg(v.driverName), level);
    // Names added while the connection was closed are passed to the driver here.
    if (events)
        bindNotifications();
    if (m_state.params.dbmsKind() == VornSqlConnectionParams::KindPostgres)
        m_state.params.setPostgresAppName(m_state.db, QString());
    // Kept apart from db.isOpen(), so close() still has something to go by when the driver has
    // closed itself.
    m_state.counters.isOpened.storeRelaxed(1);
    m_state.counters.opened.ref();
    emit opened();
    return m_state.db.isOpen();
}

// The error is stored in any case, the details are printed just with trace on. The password line
// is fixed text, and the database goes through maskedDatabase.
void VORN_sqlThr::reportOpenFailure()
{
    setLastError(m_state.db.lastError());
    if (!m_state.trace)
        return;
    const VornSqlParamValues v = m_state.params.values();
    PLUGIN_MSG(tr("не смог подключиться к БД '%1'").arg(m_state.db.lastError().text()), LogFailure);
    PLUGIN_MSG(QStringLiteral("driverName    = '%1'").arg(v.driverName), LogWarning);
    PLUGIN_MSG(QStringLiteral("hostName      = '%1%2'").arg(v.hostName, v.port > 0 ? QStringLiteral(":%1").arg(v.port) : QString()), LogWarning);
    PLUGIN_MSG(QStringLiteral("databaseName  = '%1'").arg(VornSqlConnectionParams::maskedDatabase(v)), LogWarning);
    PLUGIN_MSG(QStringLiteral("userName      = '%1'").arg(v.userName), LogWarning);
    PLUGIN_MSG(QStringLiteral("password      = '****'"), LogWarning);
    if (!v.connectOptions.isEmpty())
        PLUGIN_MSG(QStringLiteral("connectOptions= '%2'").arg(v.connectOptions), LogWarning);
    if (!v.connectionName.isEmpty())
        PLUGIN_MSG(QStringLiteral("connectionName= '%2'").arg(v.connectionName), LogWarning);
}

void VORN_sqlThr::bindNotifications()
{
    QSqlDriver* driver = m_state.db.driver();
    connect(driver, kDriverNotification, this, kWorkerNotification, Qt::DirectConnection);
    m_events.subscribeAll(driver, m_state.trace);
}

void VORN_sqlThr::unbindNotifications()
{
    // Needs the driver still in place, so close() calls this before it closes the database.
    QSqlDriver* driver = m_state.db.driver();
    disconnect(driver, kDriverNotification, this, kWorkerNotification);
    m_events.unsubscribeAll(driver, m_state.trace);
}

bool VORN_sqlThr::close(bool stopThread)
{
    // While the connection goes, its end stops the thread in its own time.
    if (stopThread && isRunning() && m_life == Life::Serving)
        stop_thread(qMin(kCloseStopWaitMs, m_stopClock.timeoutEndMs()));
    clearSqlResult();
    // A driver that lost its server closes itself; the connection is still
    // ours to take down.
    if (!m_state.db.isValid() || !m_state.counters.isOpened.loadRelaxed())
        return false;
    emit cancelQuery();
    if (m_state.db.driver()->hasFeature(QSqlDriver::EventNotifications))
        unbindNotifications();
    // Copied first, because the handle that knows the name is dropped before removeDatabase needs
    // it.
    const QString name = m_state.db.connectionName();
    m_state.db.close();
    m_state.db = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
    m_state.counters.isOpened.storeRelaxed(0);
    {
        // The worker thread may be writing these through setLast, hence the lock. After a close
        // lastError and lastQuery are empty.
        QMutexLocker lock(&m_state.mutexLast);
        m_state.lastError = QSqlError();
        m_state.lastQuery = QString();
    }
    m_state.stop.storeRelaxed(VornSqlTaskQueue::kStopRequested);
    m_state.counters.closed.ref();
    emit closed();
    return true;
}

bool VORN_sqlThr::start_thread()
{
    if (isRunning())
        return true;
    // A flag left from the last stop would end the new thread at its first take().
    m_state.stop.storeRelaxed(0);
    m_state.queue.resetRun();
    start(QThread::InheritPriority);
    waitStart();
    return isRunning();
}

bool VORN_sqlThr::waitStart()
{
    m_state.stop.storeRelaxed(0);
    QElapsedTimer total;
    total.start();
    while (!isRunning() && total.elapsed() <= kStartWaitMs) {
        QElapsedTimer round;
        round.start();
        while (round.elapsed() <= kStartRoundMs && m_state.stop.loadRelaxed() != VornSqlTaskQueue::kStopRequested
               && !isRunning())
            QThread::msleep(kStartPollMs);
    }
    return isRunning();
}

// Asks the thread to end and waits up to ms. The order matters: flag first, so that a thread freed
// by the cancel or the wake finds it. Completions are not delivered during the wait; they stay
// posted until the event loop runs again.
void VORN_sqlThr::stop_thread(int ms)
{
    if (!isRunning())
        return;
    m_state.stop.storeRelaxed(VornSqlTaskQueue::kStopRequested);
    requestCancelQuery();
    m_state.queue.wakeAll();
    if (m_state.trace)
        VORN_TRACE << "step 1: all count " << m_state.queue.count();
    if (!wait(ulong(qMax(0, ms))) && m_state.trace) {
        PLUGIN_MSG(tr("SQL поток не остановился за %1 мс; запрос мог не поддержать отмену").arg(ms), LogError);
        VORN_TRACE << "step 2: all count " << m_state.queue.count();
    }
    m_state.stop.storeRelaxed(VornSqlTaskQueue::kStopRequested);
    m_state.queue.resetRun();
    if (m_state.trace)
        VORN_TRACE << "step 3: all count " << m_state.queue.count();
}

// Called from outside the worker thread to break off its statement. A driver that can cancel is
// told directly; otherwise, with a backend number above 0, the cancel goes over the script
// thread's own connection, which must be open.
void VORN_sqlThr::requestCancelQuery()
{
    QMutexLocker lock(&m_mutexCancel);
    if (!m_thrDriver)
        return;
    if (m_thrDriver->hasFeature(QSqlDriver::CancelQuery))
        m_thrDriver->cancelQuery();
    else if (m_thrBackend > 0 && isOpen())
        VornSqlConnectionParams::cancelPostgresBackend(m_state.db, m_thrBackend);
}

// The lock keeps the driver in place while requestCancelQuery uses it, so the thread has to set
// null here before its driver goes.
void VORN_sqlThr::setThreadDriver(QSqlDriver* driver, int backend)
{
    QMutexLocker lock(&m_mutexCancel);
    m_thrDriver = driver;
    m_thrBackend = backend;
}

void VORN_sqlThr::setLast(structThrSql* task)
{
    QMutexLocker lock(&m_state.mutexLast);
    m_state.lastQuery = task->query->lastQuery();
    // isError is raised for a failed query and left alone otherwise, so an earlier mark survives.
    m_state.lastError = task->query->lastError();
    if (m_state.lastError.type() != QSqlError::NoError)
        task->isError = true;
}

void VORN_sqlThr::setLastError(const QSqlError& error)
{
    QMutexLocker lock(&m_state.mutexLast);
    m_state.lastError = error;
}

void VORN_sqlThr::clearSqlResult()
{
    QMutexLocker lock(&m_state.mutexLast);
    m_state.affectedRows = 0;
    // Without the engine there is no script object to clean, so just the row count is reset.
    if (!m_state.engine)
        return;
    QScriptValue result = m_state.scriptThis.property(QLatin1String(kQueryResult));
    if (result.isObject()) {
        QStringList names;
        // The names are collected first, because removing properties during the walk would disturb
        // the iterator.
        for (QScriptValueIterator it(result); it.hasNext();) {
            it.next();
            names << it.name();
        }
        // Setting an invalid QScriptValue removes the property.
        for (const QString& name : names)
            result.setProperty(name, QScriptValue(), QScriptValue::KeepExistingFlags);
    }
    m_state.scriptThis.setProperty(QLatin1String(kQueryResult), QScriptValue(QScriptValue::UndefinedValue),
                             QScriptValue::SkipInEnumeration);
}

void VORN_sqlThr::setCodec(const QString& name)
{
    // Replaces the codec even for an unknown name, for which Qt returns null.
    m_state.codec = QTextCodec::codecForName(name.toLocal8Bit());
}

QString VORN_sqlThr::lastError() const
{
    QMutexLocker lock(&m_state.mutexLast);
    return m_state.lastError.isValid() ? m_state.lastError.text() : QString();
}

bool VORN_sqlThr::setScriptValueThis(const QScriptValue& scriptValue)
{
    // parent() is the owning VORN_SQL, so just its own script object is accepted.
    if (!scriptValue.isQObject() || scriptValue.toQObject() != parent())
        return false;
    m_state.scriptThis = scriptValue;
    return true;
}

bool VORN_sqlThr::connectionOpen(const char* function)
{
    if (isOpen())
        return true;
    // Emits the signal directly so that the message carries the name of the calling function.
    if (m_state.trace)
        emit s_msg(__FILE__, __LINE__, function, tr("не открыто соединение с '%1'").arg(m_state.params.placeText()), LogFailure);
    return false;
}

QScriptValue VORN_sqlThr::query(const QString& sql)
{
    return VornSqlSyncStatement(*this, m_state).query(sql);
}

QScriptValue VORN_sqlThr::exec(const QString& proc, const QScriptValue& asql)
{
    return VornSqlSyncStatement(*this, m_state).exec(proc, asql);
}

QString VORN_sqlThr::procedureSql(const QString& name, int count) const
{
    return VornSqlStatementText::procedureSql(name, count, m_state.params.dbmsKind());
}

bool VORN_sqlThr::detachSqlResult(structThrSql* task)
{
    // Just a task marked inThread gets the stop flag; for a direct statement the pointer is null,
    // so a stop of the thread does not reach its reading.
    return VornSqlResultReader::detach(task, task && task->inThread ? &m_state.stop : nullptr, m_state.params.driverKind());
}

void VORN_sqlThr::run()
{
    VornSqlThreadSession(*this, m_state).run();
    // Wakes an end that waits in deliverFor, so it need not sit out its slice.
    if (m_life != Life::Serving)
        m_handedBack.release();
}

// The last step of a task, run in the script thread by the queued call from handBack. It counts
// the task off before the completion runs, and times the completion of undone tasks for
// dropCostMs.
void VORN_sqlThr::completeAsyncTask(structThrSql* sqlTask)
{
    // Read now, since the task may be gone once its completion has run.
    const bool undone = sqlTask && !sqlTask->failText.isEmpty();
    if (sqlTask && m_unfinished > 0)
        --m_unfinished;
    QElapsedTimer spent;
    spent.start();
    VornSqlCompletion(*this, m_state).completeAsync(sqlTask);
    if (!undone)
        return;
    m_undoneNs[m_nextUndone] = spent.nsecsElapsed();
    // Walks round the array, so the newest sample replaces the oldest.
    m_nextUndone = (m_nextUndone + 1) % m_undoneNs.size();
}

void VORN_sqlThr::handBack(structThrSql* sqlTask)
{
    // Posted before the release below: a waiter woken by the permit has to find the call in the
    // event queue.
    QMetaObject::invokeMethod(this, "completeAsyncTask", Qt::QueuedConnection, Q_ARG(structThrSql*, sqlTask));
    if (m_life != Life::Serving)
        m_handedBack.release();
}

// Empties the queue without running it. The tasks are handed back with a failure text instead of
// being deleted, so their completions still run and m_unfinished still comes down.
void VORN_sqlThr::dropQueued(const QString& reason)
{
    const QList<structThrSql*> tasks = m_state.queue.takeAll();
    for (structThrSql* task : tasks) {
        task->isError = true;
        task->isOk = false;
        task->failText = reason;
        handBack(task);
    }
    m_dropped.fetchAndAddRelaxed(tasks.size());
}

QString VORN_sqlThr::stoppedText()
{
    return tr("SQL запрос не выполнен: поток остановлен");
}

// A task can arrive when the thread has already decided to end, for example at its idle limit.
// Such a task would wait for the next append, so the thread is started again, unless the
// connection is ending.
void VORN_sqlThr::threadEnded()
{
    reportDropped();
    if (m_life != Life::Ending && m_state.queue.count() > 0)
        start_thread();
}

void VORN_sqlThr::reportDropped()
{
    // Reads and clears in one step, so finishTasks and threadEnded do not report the same tasks
    // twice.
    const int dropped = m_dropped.fetchAndStoreRelaxed(0);
    if (dropped > 0)
        PLUGIN_MSG(tr("SQL поток соединения '%1' остановлен, не выполнено задач: %2")
                       .arg(m_state.sql ? m_state.sql->objectName() : connectionName())
                       .arg(dropped),
                   LogFailure);
}

// Deletes the task, keeps the text as lastError and returns false, so a caller can return its
// result directly.
bool VORN_sqlThr::refuseTask(structThrSql* task, const QString& text)
{
    delete task;
    setLastError(QSqlError(text, QString(), QSqlError::UnknownError));
    return false;
}

// The entry for queued work, and from here on the task belongs to the worker. Each path that
// returns false has deleted it.
bool VORN_sqlThr::appendSqlTask(structThrSql* task)
{
    if (!connectionOpen("appendSqlTask")) {
        delete task;
        return false;
    }
    if (m_life == Life::Ending)
        return refuseTask(task, tr("соединение закрывается: SQL запрос не принят"));
    // The queue calls start_thread itself, and a full queue refuses before doing so.
    switch (m_state.queue.append(task, [this] { return start_thread(); }, m_state.trace)) {
    case VornSqlTaskQueue::Append::Queued:
        m_fullReported = false;
        // The completion runs in this same thread later, so even a fast worker cannot count the
        // task off before it is counted here.
        ++m_unfinished;
        return true;
    case VornSqlTaskQueue::Append::NotRunning:
        delete task;
        return false;
    case VornSqlTaskQueue::Append::Full:
        break;
    }
    const QString text = tr("очередь SQL запросов заполнена (taskLimit = %1): запрос не принят").arg(m_state.queue.limit());
    // One message for a run of refusals: the mark stays until a task is accepted again, while
    // lastError is set each time.
    if (!m_fullReported)
        PLUGIN_MSG(text, LogFailure);
    m_fullReported = true;
    return refuseTask(task, text);
}

bool VORN_sqlThr::appendSqlTaskType(taskSqlType type)
{
    // A transaction step does not start a thread; with none running there is no worker transaction
    // to follow it.
    if (!isRunning())
        return false;
    auto* task = new structThrSql;
    task->type = type;
    return appendSqlTask(task);
}

// Does the step on the script thread's connection first, and queues it for the worker just if that
// worked. In the queue it keeps its place among the statements before and after it.
bool VORN_sqlThr::transactionStep(bool (QSqlDatabase::*step)(), taskSqlType type)
{
    if (!isOpen() || !m_state.db.driver()->hasFeature(QSqlDriver::Transactions))
        return false;
    if (!(m_state.db.*step)())
        return false;
    if (isRunning()) {
        appendSqlTaskType(type);
        return true;
    }
    // Without a thread no queued step reports a worker transaction that
    // ended with its thread; the commit itself does.
    const bool lost = m_state.transactionLost.fetchAndStoreRelaxed(0);
    // Beginning or rolling back merely clears the mark; a commit has to fail, because the worker's
    // share of the work is gone.
    if (lost && type == sqlTaskCommit) {
        setLastError(VornSqlThreadSession::lostTransactionError());
        return false;
    }
    return true;
}

bool VORN_sqlThr::transaction()
{
    return transactionStep(&QSqlDatabase::transaction, sqlTaskTransaction);
}

bool VORN_sqlThr::commit()
{
    return transactionStep(&QSqlDatabase::commit, sqlTaskCommit);
}

bool VORN_sqlThr::rollback()
{
    return transactionStep(&QSqlDatabase::rollback, sqlTaskRollback);
}

// Open, the driver's own list counts; closed, the names kept for the next open.
QStringList VORN_sqlThr::events() const
{
    return isOpen() ? m_state.db.driver()->subscribedToNotifications() : m_events.names();
}

// Records the name with the script place that asked for it. If the connection is closed or has no
// events, the driver passed is null and the name is just kept; bindNotifications subscribes it at
// the next open.
bool VORN_sqlThr::add_event(const QString& name)
{
    if (m_events.contains(name))
        return false;
    if (!VornSqlEvents::isSafeName(name)) {
        PLUGIN_MSG(tr("недопустимое имя события '%1'").arg(name), LogFailure);
        return false;
    }
    QScriptContext* context = m_state.engine ? m_state.engine->currentContext() : nullptr;
    // Climbs at most two contexts from the current one to reach the calling script code, and gives
    // up with an empty caller if the chain is shorter.
    for (int level = 0; context && level < 2; ++level)
        context = context->parentContext();
    const QString caller = context ? FuncWrapper::getCallee(context, m_state.engine).section(QLatin1Char(' '), 0, 0) : QString();
    return m_events.subscribe(name, caller, isSupportEvent() && isOpen() ? m_state.db.driver() : nullptr, m_state.trace);
}

bool VORN_sqlThr::rem_event(const QString& name)
{
    return m_events.unsubscribe(name, isSupportEvent() && isOpen() ? m_state.db.driver() : nullptr);
}

// Puts the sorted table names into queryResult. Success is judged by the error and not by the
// list, so a database without tables gives true.
bool VORN_sqlThr::tables(int type)
{
    if (!connectionOpen("tables"))
        return false;
    QStringList names = m_state.db.tables(QSql::TableType(type));
    std::sort(names.begin(), names.end());
    const QSqlError error = m_state.db.lastError();
    setLastError(error);
    // Clears the old queryResult first; the error stored above is not touched by this.
    clearSqlResult();
    m_state.scriptThis.setProperty(QLatin1String(kQueryResult), VornSqlResultConverter::tableList(m_state.engine, names),
                             QScriptValue::SkipInEnumeration);
    return !error.isValid();
}

QVariant VORN_sqlThr::hasFeature() const
{
    return vornSqlFeatureMap(isOpen() ? m_state.db.driver() : nullptr);
}

QVariantMap VORN_sqlThr::lastErrors() const
{
    QMutexLocker lock(&m_state.mutexLast);
    return vornSqlErrorMap(m_state.lastError);
}

// Collects the figures into an object of the given engine, or of the worker's own if none is
// given. The engine matters because a script value cannot be used in another engine. With neither
// present the result is false.
QScriptValue VORN_sqlThr::counters(QScriptEngine* engine)
{
    QScriptEngine* target = engine ? engine : m_state.engine.data();
    if (!target)
        return QScriptValue(false);
    const VornSqlParamValues v = m_state.params.values();
    const QScriptValue::PropertyFlags fixed = FuncWrapper::s_const;
    QScriptValue map = target->newObject();
    // A caller that brings its own engine also gets the name of the post the connection belongs
    // to.
    if (engine) {
        QObject* post = m_state.engine ? m_state.engine->parent() : nullptr;
        map.setProperty(QStringLiteral("postName"), post ? post->objectName() : QString(), fixed);
    }
    map.setProperty(QStringLiteral("connectionName"), v.connectionName, fixed);
    m_state.counters.putInto(map);
    VornSqlCounters::putParams(map, v);
    map.setProperty(QStringLiteral("subscribeEvents"), target->toScriptValue(m_events.subscriberLines()), fixed);
    map.setProperty(QStringLiteral("dbObjectName"), m_state.sql ? m_state.sql->objectName() : QString(), FuncWrapper::s_hiddenConst);
    // The queue's figures describe a running thread, so they are left out when there is none.
    if (isRunning())
        VornSqlCounters::putThread(map, m_state.queue.stats());
    return map;
}
