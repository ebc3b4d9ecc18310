/*
 * Sets up the SQL plug-in for an engine and keeps the state that its connections share across the
 * process. install() puts the counter listing and the tag on the plug-in's wrapper and then
 * registers the VORN_SQL constructor. The listing walks the connection registry in VORN_SQL, while
 * the tag lives here as a QVariant, tied to no engine. Both are guarded by mutexes, because they
 * are static and reachable from more than one engine.
 */
#include "plugin_sql.h"

#include <QScriptEngine>
#include <QSqlQuery>

#include "funcwrapper.h"
#include "structthrsql.h"
#include "vorn_sql.h"
#include "vornvaluenesting.h"

QVariant Plugin_SQL::s_tag;
QMutex Plugin_SQL::m_mutexTag;
// Held for a whole listing and taken before the registry's mutex; keep that order.
QMutex Plugin_SQL::m_mutexCntrs;

Q_DECLARE_METATYPE(QSqlQuery*)

Plugin_SQL::Plugin_SQL(QObject* parent, QScriptEngine* engine)
    : Plugin_base(parent, engine)
{
    setObjectName(QStringLiteral("plugin_SQL"));
    const QString className = QStringLiteral("VORN_SQL");
    if (!m_ctorNames.contains(className))
        m_ctorNames << className;
    m_ctorNames.sort(Qt::CaseSensitive);
    // Queued signals look up their argument types by name, so the spellings with & and const are
    // registered as well.
    qRegisterMetaType<QSqlQuery*>("QSqlQuery*");
    qRegisterMetaType<QSqlQuery>("QSqlQuery&");
    qRegisterMetaType<QString>("QString&");
    qRegisterMetaType<QString>("const QString&");
    qRegisterMetaType<structThrSql*>("structThrSql*");
    // Workers report from their own thread through queued s_msg signals.
    qRegisterMetaType<const char*>("const char*");
}

Plugin_SQL::~Plugin_SQL()
{
    QMutexLocker lock(&VORN_SQL::m_mutexSqlConns);
    // Empties the registry of pointers only; the connections themselves are not deleted here.
    VORN_SQL::m_listSqlConns.clear();
}

QScriptValue Plugin_SQL::install(const QScriptValue& obj)
{
    QScriptEngine* engine = installEngine(obj);
    if (!engine)
        return QScriptValue(false);
    // The script calls install() on the plug-in's wrapper, so `this` is the object that receives
    // the shared members.
    const QScriptValue self = engine->currentContext()->thisObject();
    defineShared(engine, self, QStringLiteral("counters"));
    VORN_SQLWrapper::registerWrapper(engine);
    return self;
}

QString Plugin_SQL::objects() const
{
    return m_ctorNames.join(QStringLiteral(", "));
}

void Plugin_SQL::defineShared(QScriptEngine* engine, const QScriptValue& target, const QString& countersName)
{
    // A QScriptValue copy refers to the same script object, so setting properties on it changes
    // `target`.
    QScriptValue object = target;
    object.setProperty(countersName, engine->newFunction(counters), FuncWrapper::s_hiddenConst);
    FuncWrapper::defineAccessor(engine, object, QStringLiteral("tag"), engine->newFunction(js_tag));
}

QScriptValue Plugin_SQL::counters(QScriptContext* context, QScriptEngine* engine)
{
    Q_UNUSED(context)
    if (!engine)
        return QScriptValue(false);
    QMutexLocker listing(&m_mutexCntrs);
    QMutexLocker registry(&VORN_SQL::m_mutexSqlConns);
    QScriptValue list = engine->newArray(uint(VORN_SQL::m_listSqlConns.size()));
    quint32 index = 0;
    for (VORN_SQL* connection : qAsConst(VORN_SQL::m_listSqlConns))
        list.setProperty(index++, connection->counters(engine));
    return list;
}

// Getter and setter in one: called with an argument it first stores the converted value, and
// either way it returns the tag as a new script value.
QScriptValue Plugin_SQL::js_tag(QScriptContext* context, QScriptEngine* engine)
{
    if (!context || !engine)
        return QScriptValue(false);
    QMutexLocker lock(&m_mutexTag);
    if (context->argumentCount() > 0 && !VornValueNesting::convertWithin(context->argument(0), &s_tag, context))
        return engine->uncaughtException();
    return engine->toScriptValue(s_tag);
}
