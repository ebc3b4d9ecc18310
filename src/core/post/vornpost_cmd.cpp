/*
 * Answers an HTTP request by running the post's script handler. cmd() reloads the handler text
 * when its file has changed, publishes the connection as the script global `http`, runs the
 * handler and settles the connection: answered, parked for later or refused with a 500.
 * currentConnection carries that decision between the steps: it is cleared before the run, and
 * finding the request's own connection in it afterwards means that the post keeps it. Parked
 * connections are found again by object name and brought back under the same global.
 */
#include "vornpost.h"

#include <QScriptContextInfo>

#include "funcwrapper.h"
#include "vornhttpconnection.h"
#include "vornlog.h"
#include "vornstatus.h"
#include "vorntrace.h"

namespace {

const char kDefaultCmdScript[] = "cmd.js";
const char kHttpGlobal[] = "http";
const int kAbsolutePathThreshold = 7;
const int kDetailThreshold = 6;
const int kDelayLogThreshold = 5;

QScriptValue httpToString(QScriptContext* context, QScriptEngine*)
{
    return context->thisObject().property(QStringLiteral("mapName"));
}

}  // namespace

QScriptValue VornPost::httpWrapper(VornHttpConnection* http)
{
    // QtOwnership keeps the engine's garbage collector from deleting the connection when the
    // script drops its last reference. The exclusions hide its child objects and deleteLater from
    // scripts.
    QScriptValue wrapper = engine->newQObject(http, QScriptEngine::QtOwnership,
                                              QScriptEngine::ExcludeChildObjects | QScriptEngine::ExcludeDeleteLater);
    wrapper.setProperty(QStringLiteral("mapName"), QStringLiteral("Http"), FuncWrapper::s_hiddenConst);
    wrapper.setProperty(QStringLiteral("toString"), engine->newFunction(httpToString), FuncWrapper::s_hiddenConst);
    return wrapper;
}

void VornPost::setHttpGlobal(const QScriptValue& value)
{
    engine->globalObject().setProperty(QLatin1String(kHttpGlobal), value, FuncWrapper::s_hiddenConst);
}

// Compares the QObject behind the global, not the script value, since httpWrapper() makes a new
// script object on each call. http must not be null: a global without a QObject also yields null
// and would count as a match.
bool VornPost::httpGlobalHolds(const QObject* http) const
{
    return engine && engine->globalObject().property(QLatin1String(kHttpGlobal)).toQObject() == http;
}

void VornPost::setCurrentConnection(QObject* http)
{
    currentConnection = http;
}

// Three cases need no further reply: the response is complete, a file is being sent, or the
// connection is the current one, which marks it as kept for later.
bool VornPost::isAnswered(const VornHttpConnection* http) const
{
    return http->isFinished() || http->isSendingFile() || currentConnection.data() == http;
}

// Leaves m_cmdScriptFile as it was when nothing is found, so readCmdScript() searches again on the
// next request. A configured name is not replaced by cmd.js when its file is missing; the default
// is tried only when no name is configured.
void VornPost::locateCmdScript()
{
    m_cmdFunction = QScriptValue(false);
    m_cmdScriptName = property(QStringLiteral("handlers"), QStringLiteral("cmd"));
    bool found = false;
    if (!m_cmdScriptName.isEmpty()) {
        const QString path = findSpecialFileName(m_cmdScriptName, &found);
        if (found && !path.isEmpty())
            m_cmdScriptFile = QFileInfo(path);
        m_cmdScriptName = getRelPath(m_cmdScriptName);
        return;
    }
    m_cmdScriptName = QLatin1String(kDefaultCmdScript);
    VLOG(tr("не объявлен %1 в конфигурации поста, будет произведен его поиск").arg(QStringLiteral("cmd")), 0);
    const QString path = findSpecialFileName(m_cmdScriptName, &found);
    if (!found || path.isEmpty()) {
        VLOG(tr("не найден %1").arg(m_cmdScriptName), -1);
        return;
    }
    m_cmdScriptFile = QFileInfo(path);
    m_cmdScriptName = getRelPath(path);
    if (logThreshold() >= kDetailThreshold)
        VLOG(tr("командный скрипт найден: %1").arg(path), 5);
    else
        VLOG(tr("командный скрипт найден: %1").arg(m_cmdScriptName), 1);
}

// The handler's text as of its last change; false when the request has
// been answered with an error instead.
bool VornPost::readCmdScript(VornHttpConnection* http)
{
    if (m_cmdScriptFile.fileName().isEmpty())
        locateCmdScript();
    // QFileInfo caches what it has read about a file. Without refresh() a script edited on disk
    // would keep its old modification time here and not be reloaded.
    m_cmdScriptFile.refresh();
    if (!m_cmdScriptFile.exists()) {
        VLOG(tr("не найден %1").arg(logThreshold() >= kAbsolutePathThreshold ? m_cmdScriptFile.absoluteFilePath()
                                                                             : m_cmdScriptName),
             -1);
        http->respError(500, tr("не найден %1").arg(m_cmdScriptName));
        return false;
    }
    const qint64 modified = m_cmdScriptFile.lastModified().toMSecsSinceEpoch();
    if (modified == m_cmdScriptModified)
        return true;
    m_cmdFunction = QScriptValue(false);
    // State 0 means that the text has not been evaluated, 1 that it gave no handler function, 2
    // that m_cmdFunction can be called. The reset makes runCmdHandler() evaluate the new text
    // instead of calling the old function.
    m_cmdFunctionState = 0;
    if (logThreshold() >= kDetailThreshold)
        VLOG(tr("чтение командного скрипта"), 5);
    m_cmdScriptText = loadScript(m_cmdScriptFile.absoluteFilePath());
    m_cmdScriptModified = modified;
    if (m_cmdScriptText.isEmpty()) {
        const QString text = tr("скрипт %1 пустой").arg(m_cmdScriptName);
        VLOG(text, -1);
        http->respError(500, text);
        return false;
    }
    return true;
}

// The first run after the text changed evaluates the whole script and looks
// for its handler function; later runs only call the function.
QScriptValue VornPost::runCmdHandler(VornHttpConnection* http, const QScriptValue& wrapper, bool* ok)
{
    const QScriptValue global = engine->globalObject();
    // A script in state 1 does not take this short way: it is evaluated in full on each request
    // and has to answer while it is being evaluated.
    if (m_cmdFunctionState == 2) {
        const QScriptValue result = m_cmdFunction.call(global, QScriptValueList{wrapper});
        *ok = !engine->hasUncaughtException();
        return result;
    }
    QScriptValue result = evalString(QScriptValue(m_cmdScriptText), m_cmdScriptName, ok);
    const QScriptValue activation = engine->currentContext()->activationObject();
    m_cmdFunction = activation.property(QStringLiteral("ans"));
    if (!m_cmdFunction.isFunction())
        m_cmdFunction = activation.property(QStringLiteral("answer"));
    m_cmdFunctionState = m_cmdFunction.isFunction() ? 2 : 1;
    if (m_cmdFunctionState == 2)
        VLOG(tr("скрипт %1 загружен и выполнен: %2").arg(m_cmdScriptName, tr("функция %1 найдена").arg(QStringLiteral("ans()"))), 3);
    else
        VLOG(tr("скрипт %1 загружен и выполнен: %2").arg(m_cmdScriptName, tr("функция %1 не найдена").arg(QStringLiteral("ans()"))), -1);
    // The script may have answered or parked the request during its evaluation; calling the
    // handler as well would serve the same request twice.
    if (isAnswered(http))
        return result;
    if (m_cmdFunctionState == 2) {
        result = m_cmdFunction.call(global, QScriptValueList{wrapper});
        *ok = !engine->hasUncaughtException();
    } else {
        *ok = false;
    }
    return result;
}

bool VornPost::cmd(VornHttpConnection* connection)
{
    if (m_status != VornStatus::Initialized) {
        VLOG(tr("нельзя делать %1 не инициализированному посту: %2").arg(QStringLiteral("cmd()"), tr("отмена")), -1);
        return connection->respError(500, QStringLiteral("post is not init"));
    }
    if (!engine) {
        VLOG(tr("не найден %1").arg(QStringLiteral("scriptEngine")), -1);
        VLOG(tr("работа поста будет завершена"), 0);
        return connection->respError(500, QString());
    }
    // The handler may process events, during which the connection can be deleted. The guarded
    // pointer then turns null and the steps that need the connection are skipped.
    QPointer<VornHttpConnection> http = connection;
    if (!readCmdScript(connection))
        return true;

    m_templateDynamic = false;
    connection->setGlobAuth(false);
    connection->setPost(this);
    if (logThreshold() >= kDetailThreshold)
        VLOG(tr("выполнить скрипт %1").arg(m_cmdScriptName), 5);
    // Has to come before setHttpGlobal(), which writes to the global object the engine has at that
    // moment; in the other order `http` would end up on the replaced object.
    if (m_globalObjectValue.isObject())
        engine->setGlobalObject(m_globalObjectValue);
    const QScriptValue wrapper = httpWrapper(connection);
    setHttpGlobal(wrapper);
    currentConnection = nullptr;

    bool ok = false;
    const QScriptValue result = runCmdHandler(connection, wrapper, &ok);
    if (!http) {
        garbageCollection();
        return true;
    }
    // The script may have put another connection under `http`, for instance through
    // removeDelayConnection(), and that one must stay reachable.
    if (httpGlobalHolds(http))
        setHttpGlobal(engine->undefinedValue());
    reportCmdRun(http, ok, result);

    // A connection marked as current stays with the post for a later answer; another one is let
    // go. The mark is cleared only here, after reportCmdRun(), because isAnswered() reads it
    // there.
    if (currentConnection.data() == http.data()) {
        currentConnection = nullptr;
    } else {
        currentConnection = nullptr;
        http->setPost(nullptr);
    }
    garbageCollection();
    return true;
}

// A run counts as good only if it raised no error and the request was answered or parked. A
// handler that returns normally without replying has ok set to false and ends in the 500 below.
void VornPost::reportCmdRun(VornHttpConnection* http, bool ok, const QScriptValue& result)
{
    if (!isAnswered(http)) {
        VLOG(QStringLiteral("%1: %2, %3")
                 .arg(tr("не выполнен ответ на запрос"), http->pathUrl(),
                      tr("в сценарии %1 нужно выполнить %2").arg(m_cmdScriptName, QStringLiteral("http.resp*()"))),
             -1);
        ok = false;
    }
    if (ok) {
        VLOG(tr("выполнен скрипт %1: %2").arg(m_cmdScriptName, tr("успеx")), 6);
        return;
    }
    VLOG(tr("выполнен скрипт %1: %2").arg(m_cmdScriptName, tr("с ошибкой")), -1);
    if (engine->hasUncaughtException()) {
        const QString text = result.toString();
        int line = -1;
        const QStringList site = FuncWrapper::infoDebugJs(engine->currentContext(), engine, line);
        VLOG(QStringLiteral("%1:%2 %3(): ").arg(site.value(0)).arg(line).arg(site.value(1)) + text, -1);
        // Left in place, the exception could be taken for one of the next run, which tests
        // hasUncaughtException() after its call.
        engine->clearExceptions();
    }
    if (!http->isFinished() && !http->isSendingFile())
        http->respError(500, tr("ошибка выполнения"));
}

// Works on the connection held by the `http` global and returns that wrapper, or false when there
// is none. The global is emptied, so the script has to keep the returned value or find the
// connection by name later.
QScriptValue VornPost::moveConnectionToDelay(QString name)
{
    if (!engine)
        return QScriptValue(false);
    const QScriptValue httpValue = engine->globalObject().property(QLatin1String(kHttpGlobal));
    if (!httpValue.isQObject()) {
        VORN_TRACE << "!httpJs.isQObject()";
        return QScriptValue(false);
    }
    auto* http = qobject_cast<VornHttpConnection*>(httpValue.toQObject());
    if (!http) {
        VORN_TRACE << "!conn";
        return QScriptValue(false);
    }
    VORN_TRACE << FuncWrapper::getCallee(engine->currentContext(), engine);
    currentConnection = http;
    if (http->parent() != this)
        http->setPost(this);
    // Without a name, a connection with id 7 becomes d_http_7, the name to pass to
    // removeDelayConnection().
    http->setObjectName(name.isEmpty() ? QStringLiteral("d_http_%1").arg(http->id()) : name);
    if (httpGlobalHolds(http))
        setHttpGlobal(engine->undefinedValue());
    else
        VORN_TRACE << "object http lost:" << httpValue.toString();
    if (logThreshold() >= kDelayLogThreshold)
        logJs(engine, tr("создано отложенное соединение %1").arg(http->objectName()), 4);
    return httpValue;
}

// Takes a name or a wrapper. The result is false for an unknown name, true for a connection
// already finished or sending a file, and otherwise a fresh wrapper that is also the `http` global
// again.
QScriptValue VornPost::removeDelayConnection(QScriptValue dconn)
{
    if (!engine)
        return QScriptValue(false);
    if (dconn.isString())
        return removeDelayConnectionNamed(dconn.toString());
    auto* http = qobject_cast<VornHttpConnection*>(dconn.toQObject());
    if (!http)
        return throwScript(QScriptValue(tr("аргументом функции %1 может выступать объект или имя соедиинения")
                                            .arg(QStringLiteral("post.removeDelayConnection(arg)"))),
                           QScriptContext::SyntaxError);
    return takeBackConnection(http);
}

QScriptValue VornPost::removeDelayConnectionNamed(const QString& name)
{
    const QList<VornHttpConnection*> parked = findChildren<VornHttpConnection*>(name);
    if (parked.isEmpty()) {
        logMsg(this, __FILE__, __LINE__, "removeDelayConnection", tr("соединение %1 не найдено").arg(name), 0, true);
        return QScriptValue(false);
    }
    return takeBackConnection(parked.first());
}

QScriptValue VornPost::takeBackConnection(VornHttpConnection* http)
{
    if (logThreshold() >= kDelayLogThreshold)
        logJs(engine, tr("отложенное соединение %1 удалено из списка").arg(http->objectName())
                          + QStringLiteral(": %1").arg(http->isFinished() ? QStringLiteral("Finished") : QStringLiteral("Ready")),
              4);
    // Giving up the delayed name keeps a second lookup from finding this connection; the log line
    // above needs that name and so comes first.
    http->setObjectName(QStringLiteral("http"));
    currentConnection = nullptr;
    if (http->isFinished() || http->isSendingFile()) {
        http->setPost(nullptr);
        return QScriptValue(true);
    }
    currentConnection = http;
    http->setPost(this);
    const QScriptValue wrapper = httpWrapper(http);
    setHttpGlobal(wrapper);
    return wrapper;
}

QScriptEngine* VornPost::httpEngine() const
{
    return engine.data();
}

void VornPost::httpSetCurrentConnection(QObject* connection)
{
    setCurrentConnection(connection);
}

void VornPost::httpLogJs(const QString& text, int level)
{
    logJs(nullptr, text, level);
}

QString VornPost::httpStringifyArgs()
{
    return stringifyArgs();
}

QScriptValue VornPost::httpJsonParse(const QString& text)
{
    return jsonParse(text);
}

QString VornPost::httpFindSpecialFileName(const QString& name, bool* found, QDateTime* lastModified)
{
    return findSpecialFileName(name, found, lastModified);
}

// Templates are not part of this build: a template file is refused, never
// sent with its expressions unevaluated.
QString VornPost::httpProcTmplFile(const QString& fileName, bool* ok)
{
    Q_UNUSED(fileName)
    *ok = false;
    return QString();
}

// cmd() clears this flag before each handler run, so a value set during one request does not carry
// over to the next.
bool VornPost::httpTemplateDynamic() const
{
    return m_templateDynamic;
}

QString VornPost::httpDefDirs() const
{
    return defDirs();
}
