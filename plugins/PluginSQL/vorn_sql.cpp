/*
 * Connects the script-facing object to its worker: the constructor creates the worker and relays
 * its signals, and properties and slots forward to it almost one for one. Connection parameters
 * are kept in the worker's params(), where open() reads them. The asynchronous calls are native
 * script functions, attached to the script object by setScriptValueThis and passed to
 * VornSqlAsyncCall. Construction and destruction also keep a registry under a mutex. The
 * destructor first gives the worker time to finish and, if its thread will not end, lets it live
 * on alone.
 */
#include "vorn_sql.h"

#include <QScriptEngine>
#include <QSqlDatabase>

#include "funcwrapper.h"
#include "plugin_sql.h"
#include "vorn_sql_thread.h"
#include "vornscriptobjects.h"
#include "vornsqlasynccall.h"
#include "vornsqlnames.h"

QList<VORN_SQL*> VORN_SQL::m_listSqlConns;
// Guards m_listSqlConns in the constructor and the destructor.
QMutex VORN_SQL::m_mutexSqlConns;

namespace {

constexpr int kDefaultStopMs = 1000;
// The value of QSql::Tables, which leaves out views and system tables.
constexpr int kOrdinaryTables = 1;

} // namespace

// The worker is created as a child of this object, so normally it is deleted with it. The
// destructor breaks that tie when the thread is still running.
VORN_SQL::VORN_SQL(QObject* parent, QScriptEngine* engine)
    : Plugin_base(parent, engine)
    , m_worker(new VORN_sqlThr(this, engine))
{
    Plugin_base::connect_msg(this);
    connect(m_worker, &VORN_sqlThr::opened, this, &VORN_SQL::opened);
    connect(m_worker, &VORN_sqlThr::closed, this, &VORN_SQL::closed);
    connect(m_worker, &QThread::started, this, &VORN_SQL::started);
    connect(m_worker, &QThread::finished, this, &VORN_SQL::finished);
    connect(m_worker, &VORN_sqlThr::query_finish, this, &VORN_SQL::query_finish);
    // QThread already has an event(QEvent*) handler, so the signal has to be picked by its full
    // argument list.
    connect(m_worker, QOverload<const QString&, QSqlDriver::NotificationSource, const QVariant&>::of(&VORN_sqlThr::event),
            this, &VORN_SQL::s_event);
    // Registered last, so whoever finds the object in the list finds its worker connected.
    QMutexLocker lock(&m_mutexSqlConns);
    m_listSqlConns.append(this);
}

VORN_SQL::~VORN_SQL()
{
    {
        // Leaving the registry comes first and in its own scope: nobody finds the object there
        // while it shuts down, and the lock is not held during a wait that may be long.
        QMutexLocker lock(&m_mutexSqlConns);
        m_listSqlConns.removeOne(this);
    }
    // True means the thread has ended, so the worker can be deleted as an ordinary child.
    if (m_worker->shutDown())
        return;
    // A statement that neither ends nor takes the cancel would hold this
    // object's end without bound; its worker ends with it instead.
    PLUGIN_MSG(tr("SQL поток не остановился; соединение '%1' будет освобождено после завершения запроса")
                   .arg(m_worker->connectionName()),
               LogFailure);
    m_worker->releaseOwner();
    // As a child the worker would be deleted with this object, and destroying a QThread that still
    // runs aborts the program.
    m_worker->setParent(nullptr);
    connect(m_worker, &QThread::finished, m_worker, &QObject::deleteLater);
    // The thread may end between shutDown() and the connect above, and then the signal has been
    // missed. If both paths fire, a second deleteLater() does no harm.
    if (m_worker->isFinished())
        m_worker->deleteLater();
}

bool VORN_SQL::appendSqlTask(structThrSql* task)
{
    return m_worker->appendSqlTask(task);
}

QString VORN_SQL::placeText() const
{
    return m_worker->params().placeText();
}

// Returns false as a script value with or without a context, so a native function can return the
// result directly. With a null context no exception is raised; setConnectionName in the worker
// relies on that when the engine is gone.
QScriptValue VORN_SQL::throwScript(QScriptContext* ctx, const QString& text, QScriptContext::Error kind)
{
    if (ctx)
        ctx->throwError(kind, text);
    return QScriptValue(false);
}

QScriptValue VORN_SQL::js_exec_thread(QScriptContext* context, QScriptEngine* engine)
{
    return VornSqlAsyncCall::call(context, engine, VornSqlAsyncCall::Exec);
}

QScriptValue VORN_SQL::js_query_thread(QScriptContext* context, QScriptEngine* engine)
{
    return VornSqlAsyncCall::call(context, engine, VornSqlAsyncCall::Query);
}

// Keeps two flags in step, the worker's and the base class's. The early return compares with the
// base flag alone, so both must change through here.
void VORN_SQL::setTraceLog(bool on)
{
    if (on == traceLog())
        return;
    m_worker->setTrace(on);
    Plugin_base::setTraceLog(on);
}

void VORN_SQL::disableTraceLog() { setTraceLog(false); }
void VORN_SQL::enableTraceLog(bool trace) { setTraceLog(trace); }
void VORN_SQL::enableTraceLog() { setTraceLog(true); }
void VORN_SQL::setCodec(QString codec) { m_worker->setCodec(codec); }

int VORN_SQL::affectedRows() const { return m_worker->affectedRows(); }
QStringList VORN_SQL::drivers() const { return QSqlDatabase::drivers(); }

// The text properties from here on share one pattern: a member pointer into VornSqlParamValues
// picks the field.
QString VORN_SQL::app_name() const { return m_worker->params().text(&VornSqlParamValues::appName); }
void VORN_SQL::setApp_name(const QString& value) { m_worker->params().setText(&VornSqlParamValues::appName, value); }
QString VORN_SQL::driverName() const { return m_worker->params().text(&VornSqlParamValues::driverName); }
void VORN_SQL::setDriverName(const QString& value) { m_worker->params().setText(&VornSqlParamValues::driverName, value); }
QString VORN_SQL::databaseName() const { return m_worker->params().text(&VornSqlParamValues::databaseName); }
void VORN_SQL::setDatabaseName(const QString& value) { m_worker->params().setText(&VornSqlParamValues::databaseName, value); }
QString VORN_SQL::userName() const { return m_worker->params().text(&VornSqlParamValues::userName); }
void VORN_SQL::setUserName(const QString& value) { m_worker->params().setText(&VornSqlParamValues::userName, value); }
QString VORN_SQL::password() const { return m_worker->params().text(&VornSqlParamValues::password); }
void VORN_SQL::setPassword(const QString& value) { m_worker->params().setText(&VornSqlParamValues::password, value); }
QString VORN_SQL::hostName() const { return m_worker->params().text(&VornSqlParamValues::hostName); }
void VORN_SQL::setHostName(const QString& value) { m_worker->params().setText(&VornSqlParamValues::hostName, value); }
int VORN_SQL::port() const { return m_worker->params().port(); }
void VORN_SQL::setPort(int value) { m_worker->params().setPort(value); }
QString VORN_SQL::connectOptions() const { return m_worker->params().text(&VornSqlParamValues::connectOptions); }
void VORN_SQL::setConnectOptions(const QString& value) { m_worker->params().setText(&VornSqlParamValues::connectOptions, value); }
QString VORN_SQL::connectionName() const { return m_worker->connectionName(); }
// While the connection is open, the worker refuses the change and raises a TypeError in the
// script.
void VORN_SQL::setConnectionName(const QString& value) { m_worker->setConnectionName(value); }
int VORN_SQL::timeNotUse() const { return m_worker->timeNotUse(); }
void VORN_SQL::setTimeNotUse(int ms) { m_worker->setTimeNotUse(ms); }
bool VORN_SQL::enableNull() const { return m_worker->enableNull(); }
void VORN_SQL::setEnableNull(bool on) { m_worker->setEnableNull(on); }
bool VORN_SQL::isValid() const { return m_worker->isValid(); }
bool VORN_SQL::isOpen() const { return m_worker->isOpen(); }
bool VORN_SQL::isRunning() const { return m_worker->isRunning(); }
bool VORN_SQL::isOpenError() const { return m_worker->isOpenError(); }
QString VORN_SQL::lastQuery() const { return m_worker->lastQuery(); }
QString VORN_SQL::lastError() const { return m_worker->lastError(); }
QVariantMap VORN_SQL::lastErrors() const { return m_worker->lastErrors(); }
QStringList VORN_SQL::events() const { return m_worker->events(); }
int VORN_SQL::taskLimit() const { return m_worker->taskLimit(); }
void VORN_SQL::setTaskLimit(int tasks) { m_worker->setTaskLimit(tasks); }

// The message is just a hint for a traced script; the worker is asked in either case.
bool VORN_SQL::isSupportEvent()
{
    if (!isOpen() && traceLog())
        PLUGIN_MSG(tr("Проверить isSupportEvent можно только после открытия соединения с БД"), LogError);
    return m_worker->isSupportEvent();
}

int VORN_SQL::taskSize() { return m_worker->taskSize(); }
bool VORN_SQL::add_event(QString evnt) { return m_worker->add_event(evnt); }
bool VORN_SQL::rem_event(QString evnt) { return m_worker->rem_event(evnt); }
bool VORN_SQL::transaction() { return m_worker->transaction(); }
bool VORN_SQL::commit() { return m_worker->commit(); }
bool VORN_SQL::rollback() { return m_worker->rollback(); }
bool VORN_SQL::open() { return m_worker->open(); }
// Goes through finishAndClose, not the worker's close(), so that queued tasks get time to finish.
// This can hold the script thread.
bool VORN_SQL::close() { return m_worker->finishAndClose(); }
QScriptValue VORN_SQL::query(QString sql) { return m_worker->query(sql); }
// With one argument exec is the same as query; the overload with a second argument takes a
// procedure and its values.
QScriptValue VORN_SQL::exec(QString sql) { return query(sql); }
QScriptValue VORN_SQL::exec(QString proc, QScriptValue asql) { return m_worker->exec(proc, asql); }
bool VORN_SQL::start_thread() { return m_worker->start_thread(); }
void VORN_SQL::stop_thread(int tout_ms) { m_worker->stop_thread(tout_ms); }
void VORN_SQL::stop_thread() { stop_thread(kDefaultStopMs); }
bool VORN_SQL::tables(int ttype) { return m_worker->tables(ttype); }
bool VORN_SQL::tables() { return tables(kOrdinaryTables); }
void VORN_SQL::clear() { m_worker->clearSqlResult(); }
void VORN_SQL::clearSqlResult() { m_worker->clearSqlResult(); }
QVariant VORN_SQL::hasFeature() { return m_worker->hasFeature(); }
QScriptValue VORN_SQL::counters(QScriptEngine* eng) { return m_worker->counters(eng); }
// Without an engine the worker uses its own and leaves out postName.
QScriptValue VORN_SQL::counters() { return m_worker->counters(nullptr); }

// As long as the worker is not valid, the answer is false even for a driver that Qt has.
bool VORN_SQL::isDriverAvailable(QString name)
{
    return m_worker->isValid() && QSqlDatabase::isDriverAvailable(name);
}

// Adds the script functions to the object and then gives it to the worker, which keeps it as the
// place for queryResult. The worker accepts just the wrapper of its own parent, so a foreign
// object yields false here.
bool VORN_SQL::setScriptValueThis(QScriptValue scriptValue)
{
    if (!Plugin_base::setScriptValueThis(scriptValue))
        return false;
    QScriptEngine* scriptEngine = engine();
    // A copy of a QScriptValue refers to the same script object, so what is set on self shows on
    // scriptValue as well.
    QScriptValue self = scriptValue;
    Plugin_SQL::defineShared(scriptEngine, self, QStringLiteral("countersAll"));
    // A native function receives the context of the call, which VornSqlAsyncCall::call needs.
    self.setProperty(QStringLiteral("query_thread"), scriptEngine->newFunction(js_query_thread), FuncWrapper::s_hiddenConst);
    self.setProperty(QStringLiteral("exec_thread"), scriptEngine->newFunction(js_exec_thread), FuncWrapper::s_hiddenConst);
    return m_worker->setScriptValueThis(scriptValue);
}

// Passes the source on as a plain int, a type that scripts can handle without registering the
// enum.
void VORN_SQL::s_event(const QString& name, QSqlDriver::NotificationSource source, const QVariant& payload)
{
    emit event(name, payload, int(source));
}

void VORN_SQLWrapper::registerWrapper(QScriptEngine* engine)
{
    vornRegisterConstructor(engine, QStringLiteral("VORN_SQL"), ctor);
}

QScriptValue VORN_SQLWrapper::ctor(QScriptContext* context, QScriptEngine* engine)
{
    return vornConstructScriptObject<VORN_SQL>(context, engine);
}
