/*
 * Writes a connection's counters, its settings and its worker's queue figures into a script map,
 * with the same property flags for every key. The counters come from the object's own atomics, the
 * rest from structures the caller passes in, so nothing is locked here.
 */
#include "vornsqlcounters.h"

#include <QScriptValue>

#include "funcwrapper.h"
#include "vornsqlconnectionparams.h"

void VornSqlCounters::putInto(QScriptValue& map) const
{
    const QScriptValue::PropertyFlags fixed = FuncWrapper::s_const;
    // The counters are loaded one after another while other threads may go on counting, so the map
    // is not a snapshot of a single moment.
    map.setProperty(QStringLiteral("is_opened"), isOpened.loadRelaxed(), fixed);
    map.setProperty(QStringLiteral("cnt_open"), open.loadRelaxed(), fixed);
    map.setProperty(QStringLiteral("cnt_opened"), opened.loadRelaxed(), fixed);
    map.setProperty(QStringLiteral("cnt_closed"), closed.loadRelaxed(), fixed);
    map.setProperty(QStringLiteral("cnt_sql_ok"), sqlOk.loadRelaxed(), fixed);
    map.setProperty(QStringLiteral("cnt_sql_er"), sqlEr.loadRelaxed(), fixed);
}

void VornSqlCounters::putParams(QScriptValue& map, const VornSqlParamValues& v)
{
    const QScriptValue::PropertyFlags fixed = FuncWrapper::s_const;
    map.setProperty(QStringLiteral("driver"), v.driverName, fixed);
    // Drivers may take a whole connection string as the database, so the name goes through the
    // mask first.
    map.setProperty(QStringLiteral("database"), VornSqlConnectionParams::maskedDatabase(v), fixed);
    map.setProperty(QStringLiteral("user"), v.userName, fixed);
    // Holds the port as well when one is set, hence no key of its own for it.
    map.setProperty(QStringLiteral("host"), VornSqlConnectionParams::hostText(v), fixed);
}

void VornSqlCounters::putThread(QScriptValue& map, const VornSqlTaskQueue::Stats& stats)
{
    const QScriptValue::PropertyFlags fixed = FuncWrapper::s_const;
    map.setProperty(QStringLiteral("thr_sql_queue"), stats.queued, fixed);
    map.setProperty(QStringLiteral("thr_sql_finish"), stats.finished, fixed);
    map.setProperty(QStringLiteral("thr_notUsedMs"), double(stats.notUsedMs), fixed);
    map.setProperty(QStringLiteral("thr_sql_currMs"), double(stats.currentMs), fixed);
}
