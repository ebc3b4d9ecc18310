/*
 * Declares the object a script holds for a database connection, and the wrapper that makes its
 * constructor known to a script engine. Properties, slots and Q_INVOKABLE methods are reached
 * through Qt's meta-object, so renaming one or changing its arguments changes the script
 * interface. Calls are forwarded to the worker, whose signals return as signals of this class. The
 * static registry is shared by the whole process and has its own mutex.
 */
#ifndef VORN_SQL_H
#define VORN_SQL_H

#include <QList>
#include <QMutex>
#include <QScriptContext>
#include <QScriptValue>
#include <QSqlDriver>
#include <QStringList>
#include <QVariant>

#include "plugin_base.h"

class QScriptEngine;
struct structThrSql;
class VORN_sqlThr;

// The script face of one database connection: its properties are the
// connection's parameters and state, its slots the operations, its signals
// the events. The work is done by its worker, VORN_sqlThr.
class VORN_SQL : public Plugin_base
{
    Q_OBJECT
    Q_PROPERTY(bool traceLog READ traceLog WRITE setTraceLog)
    Q_PROPERTY(int affectedRows READ affectedRows)
    Q_PROPERTY(QStringList drivers READ drivers)
    Q_PROPERTY(QString app_name READ app_name WRITE setApp_name)
    Q_PROPERTY(QString driverName READ driverName WRITE setDriverName)
    Q_PROPERTY(QString databaseName READ databaseName WRITE setDatabaseName)
    Q_PROPERTY(QString userName READ userName WRITE setUserName)
    Q_PROPERTY(QString password READ password WRITE setPassword)
    Q_PROPERTY(QString hostName READ hostName WRITE setHostName)
    Q_PROPERTY(int port READ port WRITE setPort)
    Q_PROPERTY(QString connectOptions READ connectOptions WRITE setConnectOptions)
    Q_PROPERTY(QString connectionName READ connectionName WRITE setConnectionName)
    Q_PROPERTY(int timeNotUse READ timeNotUse WRITE setTimeNotUse)
    Q_PROPERTY(bool enableNull READ enableNull WRITE setEnableNull)
    Q_PROPERTY(bool isValid READ isValid)
    Q_PROPERTY(bool isOpen READ isOpen)
    Q_PROPERTY(bool isRunning READ isRunning)
    Q_PROPERTY(bool isOpenError READ isOpenError)
    Q_PROPERTY(QString lastQuery READ lastQuery)
    Q_PROPERTY(QString lastError READ lastError)
    Q_PROPERTY(QVariantMap lastErrors READ lastErrors)
    Q_PROPERTY(bool isSupportEvent READ isSupportEvent)
    Q_PROPERTY(QStringList events READ events)
    Q_PROPERTY(int taskLimit READ taskLimit WRITE setTaskLimit)

public:
    VORN_SQL(QObject* parent, QScriptEngine* engine);
    ~VORN_SQL() override;
    using Plugin_base::event;

    // Takes over the task whatever the result: on false it has already been deleted, so the caller
    // must not touch it again.
    bool appendSqlTask(structThrSql* task);
    // "host:port:database" of the messages about a closed connection.
    QString placeText() const;
    // The return value is false in script terms, also when ctx is null and nothing is thrown.
    static QScriptValue throwScript(QScriptContext* ctx, const QString& text, QScriptContext::Error kind);
    static QScriptValue js_exec_thread(QScriptContext* context, QScriptEngine* engine);
    static QScriptValue js_query_thread(QScriptContext* context, QScriptEngine* engine);

    // Hides the base class's setter, because the worker has a trace flag of its own that must
    // follow.
    void setTraceLog(bool on);
    int affectedRows() const;
    QStringList drivers() const;
    QString app_name() const;
    void setApp_name(const QString& value);
    QString driverName() const;
    void setDriverName(const QString& value);
    QString databaseName() const;
    void setDatabaseName(const QString& value);
    QString userName() const;
    void setUserName(const QString& value);
    QString password() const;
    void setPassword(const QString& value);
    QString hostName() const;
    void setHostName(const QString& value);
    int port() const;
    void setPort(int value);
    QString connectOptions() const;
    void setConnectOptions(const QString& value);
    QString connectionName() const;
    void setConnectionName(const QString& value);
    // Idle limit of the worker thread in milliseconds. It starts at 720000, which is 12 minutes.
    int timeNotUse() const;
    void setTimeNotUse(int ms);
    bool enableNull() const;
    void setEnableNull(bool on);
    bool isValid() const;
    bool isOpen() const;
    // Tells of the worker thread, not of the connection: a connection can be open with no thread
    // running, since the thread starts with the first queued task or start_thread().
    bool isRunning() const;
    bool isOpenError() const;
    QString lastQuery() const;
    QString lastError() const;
    QVariantMap lastErrors() const;
    bool isSupportEvent();
    QStringList events() const;
    // The most tasks that may wait in the queue; a task beyond it is refused and its text goes to
    // lastError.
    int taskLimit() const;
    void setTaskLimit(int tasks);

    // The connection registry: every live connection, in creation order.
    static QList<VORN_SQL*> m_listSqlConns;
    // Hold it while using a pointer from m_listSqlConns, not just while reading the list: the
    // destructor has to take it to leave the list, so the object stays alive that long.
    static QMutex m_mutexSqlConns;

signals:
    void started();
    void finished();
    void opened();
    void closed();
    void query_finish(QScriptValue a1, QScriptValue a2, QScriptValue a3, QScriptValue a4);
    // source carries the value of QSqlDriver::NotificationSource as an int.
    void event(QString name, QVariant payload, int source);

public slots:
    int taskSize();
    bool add_event(QString evnt);
    bool rem_event(QString evnt);
    bool isDriverAvailable(QString name);
    // Steps the connection at once and, if the thread runs, queues the same step for it. True
    // therefore does not mean that the worker has already done its part; commit and rollback work
    // alike.
    bool transaction();
    bool commit();
    bool rollback();
    bool open();
    // False when there was nothing to close, or when called from a callback that runs while a
    // close is already finishing the tasks.
    bool close();
    QScriptValue query(QString sql);
    QScriptValue exec(QString sql);
    QScriptValue exec(QString proc, QScriptValue asql);
    bool start_thread();
    // Waits at most tout_ms, and the thread may still be running afterwards; a negative value
    // counts as 0.
    void stop_thread(int tout_ms);
    void stop_thread();
    bool tables(int ttype);
    bool tables();
    void clear();
    // Also empties the fields of the last queryResult object, so a script variable still holding
    // that object sees them vanish.
    void clearSqlResult();
    QVariant hasFeature();
    QScriptValue counters(QScriptEngine* eng);
    QScriptValue counters();
    bool setScriptValueThis(QScriptValue scriptValue);

private slots:
    void s_event(const QString& name, QSqlDriver::NotificationSource source, const QVariant& payload);

public:
    Q_INVOKABLE void disableTraceLog();
    Q_INVOKABLE void enableTraceLog(bool trace);
    Q_INVOKABLE void enableTraceLog();
    Q_INVOKABLE void setCodec(QString codec);

private:
    // Child of this object, until the destructor detaches a worker whose thread has not ended.
    VORN_sqlThr* m_worker;
};

// Has no state: registerWrapper gives the engine the constructor under the name VORN_SQL, and ctor
// is what the engine calls to build the object.
class VORN_SQLWrapper
{
public:
    static void registerWrapper(QScriptEngine* engine);
    static QScriptValue ctor(QScriptContext* context, QScriptEngine* engine);
};

#endif
