/*
 * Ties a plug-in object to its host at run time through object names, class names and methods
 * invoked by name. Reports leave as s_msg signals, which connect_msg routes to the nearest post
 * among the object's parents or else to the application's server. The object's script wrapper is
 * made on demand and reused, and the answer whether the program has a GUI is cached in a static
 * member.
 */
#include "plugin_base.h"

#include <QCoreApplication>
#include <QScriptEngine>
#include <QThread>

#include "vornnestingguard.h"
#include "vornscriptobjects.h"
#include "vorntrace.h"

// -1 means not known yet; 0 and above is the cached answer for the whole class.
int Plugin_base::m_isGuiApp = -1;

Plugin_base::Plugin_base(QObject* parent, QScriptEngine* engine)
    : QObject(parent)
    , m_engine(engine)
{
    if (m_engine)
        isGuiApp();
}

void Plugin_base::setTraceLog(bool on)
{
    // Setting the state it already has sends no message.
    if (on == m_traceLog)
        return;
    m_traceLog = on;
    const QString state = on ? QObject::tr("включена") : QObject::tr("выключена");
    emit s_msg(__FILE__, __LINE__, "setTraceLog", QObject::tr("трассировка %1").arg(state), 1);
}

void Plugin_base::disableTraceLog() { setTraceLog(false); }
void Plugin_base::enableTraceLog(bool trace) { setTraceLog(trace); }
void Plugin_base::enableTraceLog() { setTraceLog(true); }

QObject* Plugin_base::findServer()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app ? app->findChild<QObject*>(QStringLiteral("server")) : nullptr;
}

void Plugin_base::connect_msg(QObject* obj)
{
    if (!obj)
        return;
    // The walk starts at obj itself, and the nearest post wins over the server.
    for (QObject* o = obj; o; o = o->parent()) {
        if (vornClassIs(o, "VornPost")) {
            connect_msg(obj, o);
            return;
        }
    }
    QObject* server = findServer();
    if (vornClassIs(server, "VornServer"))
        connect_msg(obj, server);
}

void Plugin_base::connect_msg(QObject* sender, QObject* receiver)
{
    // A repeated connect of the same pair is refused by UniqueConnection, so messages don't arrive
    // twice; c is then false and the attempt is traced like a failure.
    const QMetaObject::Connection c = QObject::connect(
        sender, SIGNAL(s_msg(const char*,int,const char*,const QString&,int)),
        receiver, SLOT(plugin_msg(const char*,int,const char*,const QString&,int)),
        Qt::UniqueConnection);
    if (!c) {
        VORN_TRACE << "err conn sender" << sender;
        VORN_TRACE_PLAIN << "post" << receiver;
    }
}

bool Plugin_base::setScriptValueThis(const QScriptValue& scriptValue)
{
    // A wrapper of another object is refused, since getScriptValueThis would hand it out as this
    // one.
    if (!scriptValue.isQObject() || scriptValue.toQObject() != this)
        return false;
    m_scriptThis = scriptValue;
    return true;
}

QScriptValue Plugin_base::getScriptValueThis(QScriptEngine* engine)
{
    if (engine && !m_scriptThis.isQObject()) {
        // QtOwnership keeps the script's garbage collector from deleting this object. The wrapper
        // is stored, so later calls return the same one.
        m_scriptThis = engine->newQObject(this, QScriptEngine::QtOwnership, QScriptEngine::ExcludeChildObjects);
        VornNestingGuard::guardMethods(engine, m_scriptThis);
    }
    return m_scriptThis;
}

QScriptValue Plugin_base::throwScript(const QString& text, QScriptContext::Error kind)
{
    QScriptContext* context = m_engine ? m_engine->currentContext() : nullptr;
    // Without an engine there is no script to throw in, and the caller gets a plain false.
    if (!context)
        return QScriptValue(false);
    return context->throwError(kind, text);
}

bool Plugin_base::loadLib(QObject* server, const QString& name)
{
    if (!server)
        return false;
    const bool invoked = QMetaObject::invokeMethod(server, "loadLib", Qt::AutoConnection,
                                                   Q_RETURN_ARG(bool, m_libLoaded), Q_ARG(QString, name));
    // A failed invocation leaves an earlier result in m_libLoaded, so both have to hold.
    return invoked && m_libLoaded;
}

bool Plugin_base::isGuiApp()
{
    if (m_isGuiApp >= 0)
        return m_isGuiApp > 0;
    if (m_engine) {
        const QScriptValue server = m_engine->globalObject().property(QStringLiteral("server"));
        // A missing server or gui property counts as no GUI, and that answer is cached too.
        m_isGuiApp = server.property(QStringLiteral("gui")).toBool() ? 1 : 0;
        return m_isGuiApp > 0;
    }
    QObject* server = findServer();
    // Nothing is cached here, so a later call asks again once a server exists.
    if (!server)
        return false;
    // A call from another thread would have to be queued and cannot return.
    const bool invoked = server->thread() == QThread::currentThread()
        && QMetaObject::invokeMethod(server, "isGuiApp", Qt::DirectConnection, Q_RETURN_ARG(int, m_isGuiApp));
    // The invoked method's result went straight into the cache.
    if (invoked)
        return m_isGuiApp > 0;
    emit s_msg(__FILE__, __LINE__, "isGuiApp",
               QStringLiteral("no invokeMethod VornServer::isGuiApp: %1").arg(QLatin1String(metaObject()->className())), 0);
    VORN_TRACE << m_isGuiApp;
    return false;
}

QScriptEngine* Plugin_base::installEngine(const QScriptValue& arg)
{
    auto* engine = qobject_cast<QScriptEngine*>(arg.toQObject());
    if (!engine)
        emit s_msg(__FILE__, __LINE__, "install",
                   tr("вызвать можно только как install(scriptEngine)  - отмена"), -1);
    return engine;
}

void Plugin_base::msg(const char* fl, int ln, const char* fn, const QString& msg, int val)
{
    emit s_msg(fl, ln, fn, msg, val);
}
