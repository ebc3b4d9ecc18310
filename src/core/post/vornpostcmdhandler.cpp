/*
 * Answers HTTP requests by running the post's command script. answer() makes sure the script text
 * is current, publishes the request's wrapper in the global object, runs the script or its ans()
 * function, and sends an error if that produced no reply. A script can park its connection for a
 * later reply and take it back by name or object. m_currentConnection links the two sides: parking
 * sets it during the run, and answer() reads it afterwards to decide whether the connection stays
 * with the post. It must therefore be reset before and after each run.
 */
#include "vornpostcmdhandler.h"

#include <QScriptEngine>

#include "funcwrapper.h"
#include "vornevalaborter.h"
#include "vornhttpconnection.h"
#include "vornlog.h"
#include "vornpostcontext.h"
#include "vornpostenginesetup.h"
#include "vornpostscriptloader.h"
#include "vornpostscriptlog.h"
#include "vornposttemplates.h"
#include "vornxmlextendableobject.h"

namespace {

const char kDefaultCmdScript[] = "cmd.js";
// The not-found report names the absolute path from this level on.
constexpr int kAbsolutePathLevel = 7;
constexpr int kDetailLevel = 6;
constexpr int kDelayLogLevel = 5;
constexpr int kDebugLevel = 3;

} // namespace

VornPostCmdHandler::VornPostCmdHandler(const VornPostContext& context, const Parts& parts)
    : m_context(context)
    , m_parts(parts)
{
}

QScriptValue VornPostCmdHandler::httpWrapper(VornHttpConnection* http)
{
    return m_httpObject.wrap(m_context.engine.data(), http);
}

// A parked connection has sent nothing yet but counts as answered, because the script has taken on
// the reply.
bool VornPostCmdHandler::isAnswered(const VornHttpConnection* http) const
{
    return http->isFinished() || http->isSendingFile() || m_currentConnection.data() == http;
}

// The name configured under handlers/cmd comes first; only when none is declared is the default
// name searched for.
void VornPostCmdHandler::locateCmdScript()
{
    m_cmdScriptName = m_context.object.property(QStringLiteral("handlers"), QStringLiteral("cmd"));
    bool found = false;
    if (!m_cmdScriptName.isEmpty()) {
        const QString path = m_parts.scripts.findSpecialFileName(m_cmdScriptName, &found, nullptr);
        // A configured script that is not found is stored as an empty path, while its name is kept
        // for the error text.
        m_script.locate(found ? path : QString());
        // A special name ("stuff@acc/cmd.js") has no relative form of its own.
        m_cmdScriptName = m_context.object.getRelPath(found ? path : m_cmdScriptName);
        return;
    }
    // Clears any earlier location, so a failed search below leaves no old path behind.
    m_script.locate(QString());
    m_cmdScriptName = QLatin1String(kDefaultCmdScript);
    VLOG_FROM(&m_context.object, __FILE__, __FUNCTION__,
              tr("не объявлен %1 в конфигурации поста, будет произведен его поиск").arg(QStringLiteral("cmd")), LogError);
    const QString path = m_parts.scripts.findSpecialFileName(m_cmdScriptName, &found, nullptr);
    if (!found || path.isEmpty()) {
        VLOG_FROM(&m_context.object, __FILE__, __FUNCTION__, tr("не найден %1").arg(m_cmdScriptName), LogFailure);
        return;
    }
    m_script.locate(path);
    m_cmdScriptName = m_context.object.getRelPath(path);
    // The absolute path appears only at the detailed level; otherwise the relative name is logged.
    if (logPasses(kDetailLevel))
        VLOG_FROM(&m_context.object, __FILE__, __FUNCTION__, tr("командный скрипт найден: %1").arg(path), LogVerbose);
    else
        VLOG_FROM(&m_context.object, __FILE__, __FUNCTION__, tr("командный скрипт найден: %1").arg(m_cmdScriptName), LogWarning);
}

// The handler's text as of its last change; false when the request has
// been answered with an error instead.
bool VornPostCmdHandler::readCmdScript(VornHttpConnection* http)
{
    if (!m_script.isLocated())
        locateCmdScript();
    // Missing answers the request with an error, Unchanged keeps the stored text, and Changed
    // leaves the switch to read the file again.
    switch (m_script.check(http->headNumber(), VornHttpConnection::headsRead())) {
    case VornCmdScriptCache::Freshness::Missing:
        VLOG_FROM(&m_context.object, __FILE__, __FUNCTION__,
                  tr("не найден %1").arg(logPasses(kAbsolutePathLevel) ? m_script.absoluteFilePath() : m_cmdScriptName),
                  LogFailure);
        http->respError(kFailureStatus, tr("не найден %1").arg(m_cmdScriptName));
        return false;
    case VornCmdScriptCache::Freshness::Unchanged:
        return true;
    case VornCmdScriptCache::Freshness::Changed:
        break;
    }
    VLOG_FROM(&m_context.object, __FILE__, __FUNCTION__, tr("чтение командного скрипта"), kDetailLevel);
    // A text that the cache does not accept is reported as an empty script, and the request is
    // answered here, so the caller must not reply again.
    if (!m_script.store(m_parts.scripts.loadScript(m_script.absoluteFilePath(), nullptr, nullptr, nullptr))) {
        const QString text = tr("скрипт %1 пустой").arg(m_cmdScriptName);
        VLOG_FROM(&m_context.object, __FILE__, __FUNCTION__, text, LogFailure);
        http->respError(kFailureStatus, text);
        return false;
    }
    m_httpObject.noteHandlerText(m_script.text());
    return true;
}

QScriptValue VornPostCmdHandler::callHandler(const QScriptValue& wrapper, bool* ok) const
{
    QScriptEngine* engine = m_context.engine.data();
    // The handler runs with the global object as `this` and the wrapper as its one argument. An
    // exception stays in the engine, because reportCmdRun() reads its details there.
    const QScriptValue result = m_script.function().call(engine->globalObject(), QScriptValueList{wrapper});
    *ok = !engine->hasUncaughtException();
    return result;
}

// The first run after the text changed evaluates the whole script and looks
// for its handler function; later runs only call the function.
QScriptValue VornPostCmdHandler::runCmdHandler(VornHttpConnection* http, const QScriptValue& wrapper, bool* ok)
{
    using Handler = VornCmdScriptCache::Handler;
    if (m_script.handler() == Handler::Found)
        return callHandler(wrapper, ok);
    const QScriptValue result = m_parts.scripts.evalString(QScriptValue(m_script.text()), m_cmdScriptName, ok);
    // The lookup has to follow the evaluation, since running the script is what defines ans().
    const Handler handler = m_script.takeHandler(m_context.engine.data()->currentContext()->activationObject());
    const QString function = QStringLiteral("ans()");
    if (handler == Handler::Found)
        VLOG_FROM(&m_context.object, __FILE__, __FUNCTION__,
                  tr("скрипт %1 загружен и выполнен: %2").arg(m_cmdScriptName, tr("функция %1 найдена").arg(function)), LogDebug);
    else
        VLOG_FROM(&m_context.object, __FILE__, __FUNCTION__,
                  tr("скрипт %1 загружен и выполнен: %2").arg(m_cmdScriptName, tr("функция %1 не найдена").arg(function)),
                  LogFailure);
    // The script's top-level code may already have replied or parked the connection; calling ans()
    // then would handle the same request twice. If it did neither and has no ans(), the run counts
    // as failed.
    if (isAnswered(http))
        return result;
    if (handler == Handler::Found)
        return callHandler(wrapper, ok);
    *ok = false;
    return result;
}

// Returns false only when readCmdScript() has already replied with an error. A failed script still
// gives true, since its error reply is sent from here.
bool VornPostCmdHandler::answer(VornHttpConnection* connection)
{
    // The script may cause the connection to be deleted. The guarded pointer then turns null, so
    // code after the run uses it in place of the raw one.
    QPointer<VornHttpConnection> http = connection;
    if (!readCmdScript(connection))
        return false;

    // Dynamic templates and the authorization flag belong to one request and must not carry over
    // from the last.
    m_parts.templates.clearDynamic();
    connection->setGlobAuth(false);
    connection->setPost(&m_context.object);
    VLOG_FROM(&m_context.object, __FILE__, __FUNCTION__, tr("выполнить скрипт %1").arg(m_cmdScriptName), kDetailLevel);
    QScriptEngine* engine = m_context.engine.data();
    // Has to come before the wrapper is set: the wrapper is a property of the global object, and
    // swapping that object afterwards would hide it from the script.
    if (m_parts.engineSetup.globalObject().isObject())
        engine->setGlobalObject(m_parts.engineSetup.globalObject());
    const QScriptValue wrapper = httpWrapper(connection);
    m_httpGlobal.set(engine, wrapper, connection);
    // Cleared just before the run, so that a match afterwards proves that this run claimed the
    // connection.
    m_currentConnection = nullptr;

    bool ok = false;
    const QScriptValue result = runCmdHandler(connection, wrapper, &ok);
    // With the connection gone there is nobody to reply to and nothing to detach.
    if (!http)
        return true;
    // The script may have taken back another connection meanwhile, and its wrapper then sits in
    // the global object; only this request's own is cleared.
    if (m_httpGlobal.holds(http))
        m_httpGlobal.clear();
    // Has to run before m_currentConnection is reset, because isAnswered() needs it to recognise a
    // parked request.
    reportCmdRun(http, ok, result);

    // A connection the script parked or answers itself stays with the post.
    const bool keep = m_currentConnection.data() == http.data();
    m_currentConnection = nullptr;
    if (!keep)
        http->setPost(nullptr);
    return true;
}

void VornPostCmdHandler::reportCmdRun(VornHttpConnection* http, bool ok, const QScriptValue& result)
{
    QScriptEngine* engine = m_context.engine.data();
    // A refused body is recognised by identity: the uncaught exception must be the very object in
    // m_refusedBody, not one with the same text. The message is copied out before the object is
    // dropped, and dropping it on each run keeps it from matching a later request.
    const bool bodyRefused = engine->hasUncaughtException() && m_refusedBody.isValid()
        && engine->uncaughtException().strictlyEquals(m_refusedBody);
    const QString refusal = bodyRefused ? m_refusedBody.property(QStringLiteral("message")).toString() : QString();
    m_refusedBody = QScriptValue();
    // A script that ends without an error but never replied is still a failure, so ok is
    // overridden and the client gets an error below.
    if (!isAnswered(http)) {
        VLOG_FROM(&m_context.object, __FILE__, __FUNCTION__,
                  QStringLiteral("%1: %2, %3")
                      .arg(tr("не выполнен ответ на запрос"), http->pathUrl(),
                           tr("в сценарии %1 нужно выполнить %2").arg(m_cmdScriptName, QStringLiteral("http.resp*()"))),
                  LogFailure);
        ok = false;
    }
    if (ok) {
        VLOG_FROM(&m_context.object, __FILE__, __FUNCTION__, tr("выполнен скрипт %1: %2").arg(m_cmdScriptName, tr("успеx")), LogDump);
        return;
    }
    VLOG_FROM(&m_context.object, __FILE__, __FUNCTION__, tr("выполнен скрипт %1: %2").arg(m_cmdScriptName, tr("с ошибкой")), LogFailure);
    // Checked before the ordinary exception branch, so a run that was cut short is logged with the
    // reason for the abort and not as a script error. Both branches clear the engine for the next
    // request.
    const QString aborted = VornEvalAborter::instance().abortReason(engine);
    if (!aborted.isEmpty()) {
        VLOG_FROM(&m_context.object, __FILE__, __FUNCTION__,
                  tr("прервано выполнение скрипта %1 поста '%2': %3").arg(m_cmdScriptName, m_context.object.objectName(), aborted),
                  LogFailure);
        engine->clearExceptions();
    } else if (engine->hasUncaughtException()) {
        const QString text = result.toString();
        int line = -1;
        const QStringList site = FuncWrapper::infoDebugJs(engine->currentContext(), engine, line);
        VLOG_FROM(&m_context.object, __FILE__, __FUNCTION__,
                  QStringLiteral("%1:%2 %3(): ").arg(site.value(0)).arg(line).arg(site.value(1)) + text, LogFailure);
        engine->clearExceptions();
    }
    // A reply may have gone out before the script failed, and a second one must not follow.
    // Parking does not count here: a script that parks its connection and then throws gets the
    // error sent at once.
    if (http->isFinished() || http->isSendingFile())
        return;
    // A refused body has its own status and passes its message to the client; other failures send
    // a general text and leave the details in the log.
    if (bodyRefused)
        http->respError(kRefusedBodyStatus, refusal);
    else
        http->respError(kFailureStatus, tr("ошибка выполнения"));
}

// Parks the request being handled so that a script can reply later. The connection is taken from
// the global object, so this works only while a wrapper is set there; otherwise the script gets
// false.
QScriptValue VornPostCmdHandler::moveConnectionToDelay(const QString& name)
{
    QScriptEngine* engine = m_context.engine.data();
    if (!engine)
        return QScriptValue(false);
    const QScriptValue httpValue = engine->globalObject().property(QLatin1String(VornPostHttpGlobal::kName));
    auto* http = qobject_cast<VornHttpConnection*>(httpValue.toQObject());
    if (!http) {
        if (logPasses(kDebugLevel))
            VLOG_FROM(&m_context.object, __FILE__, __FUNCTION__, tr("нет HTTP-соединения для отложенного ответа"), kDebugLevel);
        return QScriptValue(false);
    }
    // Tells answer() that the request is taken care of and that the connection is to stay with the
    // post.
    m_currentConnection = http;
    // A parked connection has to be a child of the post object, because
    // removeDelayConnectionNamed() searches among its children.
    if (http->parent() != &m_context.object)
        http->setPost(&m_context.object);
    // The name is the key for taking the connection back. Without one, a connection with id 17 is
    // called "d_http_17".
    http->setObjectName(name.isEmpty() ? QStringLiteral("d_http_%1").arg(http->id()) : name);
    // Once parked, the connection is no longer offered to scripts as the current request; the
    // caller keeps the returned value instead.
    if (m_httpGlobal.holds(http))
        m_httpGlobal.clear();
    else if (logPasses(kDebugLevel))
        VLOG_FROM(&m_context.object, __FILE__, __FUNCTION__, tr("объект http потерян: %1").arg(httpValue.toString()), kDebugLevel);
    if (logPasses(kDelayLogLevel))
        m_parts.scriptLog.logJs(engine, tr("создано отложенное соединение %1").arg(http->objectName()), kDelayLogLevel);
    return httpValue;
}

// Accepts a parked connection's name or the connection itself; any other argument raises a syntax
// error in the script. The script gets false for an unknown name, true for a connection that is
// already finished or sending a file, and otherwise a wrapper to reply with.
QScriptValue VornPostCmdHandler::removeDelayConnection(const QScriptValue& dconn)
{
    if (!m_context.engine.data())
        return QScriptValue(false);
    if (dconn.isString())
        return removeDelayConnectionNamed(dconn.toString());
    auto* http = qobject_cast<VornHttpConnection*>(dconn.toQObject());
    if (!http)
        return m_context.throwScript(QScriptValue(tr("аргументом функции %1 может выступать объект или имя соедиинения")
                                                      .arg(QStringLiteral("post.removeDelayConnection(arg)"))),
                                     QScriptContext::SyntaxError);
    return takeBackConnection(http);
}

QScriptValue VornPostCmdHandler::removeDelayConnectionNamed(const QString& name)
{
    const QList<VornHttpConnection*> parked = m_context.object.findChildren<VornHttpConnection*>(name);
    if (parked.isEmpty()) {
        VLOG_FROM(&m_context.object, __FILE__, "removeDelayConnection", tr("соединение %1 не найдено").arg(name), LogError);
        return QScriptValue(false);
    }
    // Names are not checked for uniqueness when parking, so among several connections with the
    // same name the first child found is taken.
    return takeBackConnection(parked.first());
}

QScriptValue VornPostCmdHandler::takeBackConnection(VornHttpConnection* http)
{
    // Logged before the renaming below, while the connection still has its parked name.
    if (logPasses(kDelayLogLevel))
        m_parts.scriptLog.logJs(m_context.engine.data(),
                     tr("отложенное соединение %1 удалено из списка").arg(http->objectName())
                         + QStringLiteral(": %1").arg(http->isFinished() ? QStringLiteral("Finished") : QStringLiteral("Ready")),
                     kDelayLogLevel);
    // Dropping the parked name keeps a second removal by that name from finding this connection.
    http->setObjectName(QStringLiteral("http"));
    m_currentConnection = nullptr;
    // There is nothing left to reply to, so the connection is detached and no wrapper is made.
    if (http->isFinished() || http->isSendingFile()) {
        http->setPost(nullptr);
        return QScriptValue(true);
    }
    // Makes this the current request again: with its wrapper back in the global object, the script
    // can reply to it or park it once more.
    m_currentConnection = http;
    http->setPost(&m_context.object);
    const QScriptValue wrapper = httpWrapper(http);
    m_httpGlobal.set(m_context.engine.data(), wrapper, http);
    return wrapper;
}

void VornPostCmdHandler::releaseConnection(VornHttpConnection* connection)
{
    // The marker, the parked name and the tie to the post are all undone before the reply, so the
    // connection no longer depends on a post that is going away.
    m_currentConnection = nullptr;
    connection->setObjectName(QStringLiteral("http"));
    connection->setPost(nullptr);
    // Its post goes: a request it parked gets an answer all the same.
    connection->answerUnavailable(false);
}
