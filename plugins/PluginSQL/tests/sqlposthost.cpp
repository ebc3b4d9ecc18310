/*
 * Runs a real server for the SQL tests and gives its posts the plug-in and a few script helpers.
 * start() brings up the server, checks that the plug-in was loaded, adds the first post and marks
 * the log, so that tests see only what follows. Script code runs through run(), in the first post
 * or a given one.
 */
#include "sqlposthost.h"

#include <QScriptEngine>

#include "vornlog.h"

const char* const SqlPostHost::kPluginName = "PluginSQL";

QObject* SqlPostHost::pluginObject() const
{
    return host.plugin(QLatin1String(kPluginName));
}

QScriptValue SqlPostHost::install(QScriptEngine* engine, const QScriptValue& argument) const
{
    return host.installPlugin(QLatin1String(kPluginName), engine, argument, QStringLiteral("sqlPlugin"));
}

bool SqlPostHost::start(const QString& pgSocketDir)
{
    setLogThreshold(2);
    if (!host.startServer() || !pluginObject())
        return false;
    m_post = addPost(QStringLiteral("p1"));
    defineHelpers(m_post, pgSocketDir);
    host.markLog();
    return m_post != nullptr;
}

void SqlPostHost::defineHelpers(VornPost* post, const QString& pgSocketDir)
{
    // Each call hands its post a block of 1000 file numbers: the first counts from t0.db, the next
    // from t1000.db. Being static, the count also goes on over restarts, so a new test does not
    // open an earlier test's database.
    static int files = 0;
    const QString dir = path(QStringLiteral("data"));
    run(post, QStringLiteral(
                  "var liteFiles = %1;"
                  "function named(name) { return name === undefined ? new VORN_SQL() : new VORN_SQL(name); }"
                  "function lite(name) { var d = named(name); d.driverName = 'QSQLITE';"
                  "  d.databaseName = '%2/t' + (liteFiles++) + '.db'; return d; }"
                  "function pg(name) { var d = named(name); d.driverName = 'QPSQL'; d.hostName = '%3';"
                  "  d.userName = 'vorn'; d.databaseName = 'postgres'; return d; }")
                  .arg(files).arg(dir, pgSocketDir));
    files += 1000;
}

VornPost* SqlPostHost::addPost(const QString& name)
{
    // The init handler named in the post's XML is this file, so it is written before the post is
    // made.
    PostHost::writeFile(QStringLiteral("stuff/%1/init.js").arg(name), "var started = true;\n");
    VornPost* post = host.makePost(QStringLiteral("<post objectName='%1' defDirs='stuff@%1'><handlers init='init.js'/></post>")
                                       .arg(name).toUtf8());
    post->init();
    QScriptEngine* engine = post->scriptEngine();
    // install() accepts only the engine's own `scriptEngine` object, which is read from the
    // globals after init().
    install(engine, engine->globalObject().property(QStringLiteral("scriptEngine")));
    return post;
}

void SqlPostHost::stop()
{
    host.stop();
    // From here engine() returns null until the next start().
    m_post = nullptr;
}

QScriptValue SqlPostHost::run(VornPost* post, const QString& code)
{
    QScriptEngine* engine = post->scriptEngine();
    const QScriptValue result = engine->evaluate(code);
    // `result` already holds the error value, so clearing the exception loses nothing and lets the
    // next evaluation start fresh.
    engine->clearExceptions();
    return result;
}

QScriptEngine* SqlPostHost::engine() const
{
    return m_post ? m_post->scriptEngine() : nullptr;
}
