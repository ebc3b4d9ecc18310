/*
 * Joins the parts of one post: calls from scripts, the server and HTTP connections arrive here and
 * go on to collaborators built around one shared context. The constructor creates these parts in
 * order of dependence. This object holds the script engine, the default directory and the
 * profiling level, and most script work needs the engine that engineTaken() stores. Results meant
 * for other objects, such as messages, menu changes, status and exceptions, leave as signals.
 */
#include "vornpost.h"

#include <QCoreApplication>
#include <QScriptEngine>

#include <functional>

#include "funcwrapper.h"
#include "vorndebugcontroller.h"
#include "vornhttpconnection.h"
#include "vornlog.h"
#include "vornpaths.h"
#include "vornpostcmdhandler.h"
#include "vornpostenginesetup.h"
#include "vornposterrorreport.h"
#include "vornposthost.h"
#include "vornpostinstaller.h"
#include "vornpostlifecycle.h"
#include "vornpostmenufunctions.h"
#include "vornpostobjectregistry.h"
#include "vornpostplugins.h"
#include "vornpostprofiling.h"
#include "vornpostscriptloader.h"
#include "vornpostscriptlog.h"
#include "vornposttemplates.h"
#include "vornscriptnatives.h"
#include "vornsourcepositions.h"
#include "vorntext.h"

namespace {

QString relativeToProgramDir(const QString& path)
{
    return relativePathInDir(path, QDir(QCoreApplication::applicationDirPath()));
}

} // namespace

// C++ initializes members in the order the class declares them, so m_context has to be declared
// before the parts that take it, m_scriptLog before m_errors, and m_objects before m_plugins.
VornPost::VornPost(QObject* server, const QDomElement& element, const QDir& postDir, const QString& configFile)
    : VornXmlExtendableObject(server, nullptr, postDir)
    , serverRef(server)
    , m_host(dynamic_cast<VornPostHost*>(server))
    , m_configElement(element)
    , m_configFile(configFile)
    , m_context{*this, engine, serverRef, m_host, m_defDirsText, m_profilingLevel}
    , m_scriptLog(std::make_unique<VornPostScriptLog>(m_context))
    , m_errors(std::make_unique<VornPostErrorReport>(m_context, *m_scriptLog))
    , m_objects(std::make_unique<VornPostObjectRegistry>(m_context))
    , m_plugins(std::make_unique<VornPostPlugins>(m_context, *m_objects))
    , m_profiling(std::make_unique<VornPostProfiling>(m_context))
{
    const QString name = VornText::nonWordRunsToUnderscore(m_configElement.attribute(QStringLiteral("objectName")));
    setObjectName(name);
    // The cleaned name goes back into the element, so that the configuration and the object name
    // agree.
    m_configElement.setAttribute(QStringLiteral("objectName"), name);
    VLOG(tr("создан объект поста %1").arg(name), LogWarning);

    const QString dirs = VornText::withoutTrailingSlashes(m_configElement.attribute(QStringLiteral("defDirs")));
    if (!dirs.isEmpty()) {
        // Unlike setDefDirs(), this sets the text alone and leaves postDir as the caller passed
        // it.
        m_defDirsText = specialDirText(dirs);
        VLOG(tr("дефолтный каталог '%1'").arg(relativeToProgramDir(m_defDirsText)), LogWarning);
    }
    // The loader starts in the default directory, known only now; the
    // collaborators that read scripts come after it.
    m_scripts = std::make_unique<VornPostScriptLoader>(m_context, *this, m_defDirsText);
    // From here each part is built from dereferenced earlier ones, so the order is fixed: the
    // command handler needs the templates and the engine setup, and the lifecycle needs the
    // command handler.
    m_templates = std::make_unique<VornPostTemplates>(m_context, *m_scripts);
    m_engineSetup = std::make_unique<VornPostEngineSetup>(m_context, *m_scripts);
    m_cmd = std::make_unique<VornPostCmdHandler>(
        m_context, VornPostCmdHandler::Parts{*m_engineSetup, *m_scripts, *m_scriptLog, *m_templates});
    m_lifecycle = std::make_unique<VornPostLifecycle>(
        m_context,
        VornPostLifecycle::Parts{m_configElement, m_configFile, configObject, *m_engineSetup, *m_objects, *m_cmd,
                                 *m_scripts, *m_profiling},
        *this);
}

VornPost::~VornPost()
{
    VLOG(QStringLiteral("destruct"), LogVerbose);
    // The work is stopped while objects and engine still exist, then the objects go, and the
    // engine goes last. The parts themselves are members, destroyed after this body, so they can
    // still be called here.
    m_lifecycle->stopForDestruction(sender());
    emit sig_menu_clear(this, VornPostMenuFunctions::kNoIndex);
    m_objects->deleteAll();
    m_lifecycle->deleteJSengine();
    VLOG(QStringLiteral("destruct - ok"), LogVerbose);
}

VornPostHost* VornPost::host() const
{
    return m_context.host();
}

QScriptEngine* VornPost::engineOf(const QScriptValue& value) const
{
    return m_context.engineOf(value);
}

bool VornPost::isInitialized() const
{
    return m_lifecycle->isInitialized();
}

QString VornPost::specialDirText(const QString& dirs) const
{
    // Without a host the text is taken literally.
    return host() ? host()->parseSpecialFileName(dirs) : dirs;
}

void VornPost::setDefDirs(QString dirs)
{
    dirs = VornText::withoutTrailingSlashes(dirs);
    // The text held is already expanded, so a special form of the current directory does not
    // compare equal and is simply applied again.
    if (dirs == m_defDirsText)
        return;
    m_defDirsText = specialDirText(dirs);
    postDir = QDir(m_defDirsText);
    VLOG(tr("установлен дефолтный каталог '%1'").arg(relativeToProgramDir(m_defDirsText)), LogWarning);
}

void VornPost::calcDefDirs()
{
    const QString initName = property(QStringLiteral("handlers"), QStringLiteral("init"));
    if (!initName.contains(QLatin1Char('@')))
        return;
    const int slash = initName.lastIndexOf(QLatin1Char('/'));
    const QString candidate = slash >= 0 ? initName.left(slash) : initName.left(initName.lastIndexOf(QLatin1Char('@')));
    // Only a directory the host confirms replaces the one in use; with no host the configured one
    // stays.
    if (candidate == m_defDirsText || !host() || !host()->specialFileNameIsDir(candidate))
        return;
    VLOG(tr("найден каталог '%1'").arg(relativeToProgramDir(candidate)), LogVerbose);
    setDefDirs(candidate);
}

void VornPost::init()
{
    m_lifecycle->init();
}

void VornPost::reset()
{
    // sender() tells who emitted the signal only inside a slot of this very object, so it is read
    // here and handed on. After a direct call it is null.
    m_lifecycle->reset(sender());
}

void VornPost::end(bool isReboot)
{
    m_lifecycle->end(isReboot, sender());
}

void VornPost::finished()
{
    m_lifecycle->finished();
}

void VornPost::finish()
{
    m_lifecycle->finish(sender());
}

void VornPost::finish_timeout()
{
    m_lifecycle->finishTimeout(sender());
}

void VornPost::halt()
{
    m_lifecycle->halt();
}

bool VornPost::processEvents(ushort ms, bool e)
{
    return m_lifecycle->processEvents(ms, e);
}

void VornPost::garbageCollection()
{
    m_lifecycle->collectGarbage();
}

QString VornPost::status()
{
    return VornStatus::text(m_lifecycle->status());
}

int VornPost::statusInt()
{
    return m_lifecycle->status();
}

void VornPost::send_toPost(QVariant data, QString resiverPostName)
{
    // The message leaves with the recipient's name only, and a signal returns nothing, so the
    // caller does not learn whether it was delivered. In mess_fromSrv() the name is the sender's.
    emit mess_toServer(data, resiverPostName);
}

void VornPost::mess_fromSrv(QVariant data, QString senderPostName)
{
    emit message(data, senderPostName);
}

void VornPost::scriptException(QScriptValue exception)
{
    // The engine is taken from the signal rather than from the member, so an exception is reported
    // against the engine that raised it. A direct call has no sender and is ignored.
    auto* sourceEngine = qobject_cast<QScriptEngine*>(sender());
    if (!sourceEngine)
        return;
    if (const std::optional<QString> raised = m_errors->signalHandlerException(sourceEngine, exception))
        emit _exception(*raised);
}

void VornPost::plugin_msg(const char* file, int line, const char* func, QString text, int level)
{
    logMsg(sender(), file, line, func, text, level, true);
}

QVariant VornPost::info(QString ask)
{
    const QDateTime startTime = m_lifecycle->startTime();
    // Wall clock time: setting the system clock shifts it. A post without a valid start time
    // reports 0.
    const qint64 seconds = startTime.isValid() ? startTime.secsTo(QDateTime::currentDateTime()) : 0;
    // The answers are functions, so only the one asked for is computed. The entry for "ask" holds
    // an empty function, which would throw if called; it has to be handled before the search
    // below.
    const QList<QPair<QString, std::function<QVariant()>>> answers = {
        {QStringLiteral("ask"), nullptr},
        {QStringLiteral("status"), [this] { return QVariant(status()); }},
        {QStringLiteral("scripts"), [this] { return engine ? QVariant(m_engineSetup->loadedScripts()) : QVariant(false); }},
        {QStringLiteral("timeStart"), [startTime] { return QVariant(startTime.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"))); }},
        {QStringLiteral("timeWork"), [seconds] { return QVariant(QString::number(seconds)); }},
        {QStringLiteral("timeWorkStr"), [this, seconds] {
             return QVariant(host() ? host()->upTime_format(uint(seconds), false) : QString());
         }},
    };
    if (ask == answers.first().first) {
        QStringList keys;
        for (const auto& answer : answers)
            keys << answer.first;
        // The result is "ask scripts status timeStart timeWork timeWorkStr".
        keys.sort(Qt::CaseSensitive);
        return keys.join(QLatin1Char(' '));
    }
    for (const auto& answer : answers) {
        if (answer.first == ask)
            return answer.second();
    }
    VLOG(tr("запрос '%1' не распознан").arg(ask), LogFailure);
    return tr("запрос '%1' не распознан. Команда post.info('ask') выведет все поддерживаемые запросы").arg(ask);
}

QString VornPost::type(QScriptValue v)
{
    return VornScriptNatives::typeName(v);
}

bool VornPost::install(QScriptValue varClassName, bool forse)
{
    switch (VornPostInstaller(m_context).install(varClassName, forse)) {
    case VornPostInstaller::Outcome::Installed:
        return true;
    case VornPostInstaller::Outcome::LeftToEdition:
        return installGuiClass(varClassName);
    case VornPostInstaller::Outcome::Refused:
        break;
    }
    return false;
}

void VornPost::logJs(QScriptEngine* eng, QString text, int level)
{
    m_scriptLog->logJs(eng, text, level);
}

QScriptValue VornPost::log(QScriptValue varLvl, QScriptValue varMsg)
{
    return m_scriptLog->log(varLvl, varMsg);
}

QScriptValue VornPost::hasUncaughtException(QString fileName, QScriptValue result)
{
    const VornPostErrorReport::Outcome outcome = m_errors->hasUncaughtException(fileName, result, statusInt());
    if (outcome.exception)
        emit _exception(*outcome.exception);
    return outcome.value;
}

QScriptValue VornPost::throwScript(QScriptValue var, QScriptContext::Error err)
{
    return m_errors->throwScript(var, err);
}

QScriptValue VornPost::throwScript(QScriptValue var, QScriptValue how)
{
    // A boolean selects another overload of the report, so it is tested before the error kinds. A
    // number is the QScriptContext::Error value itself, so 3 raises a TypeError; other values,
    // undefined included, give a SyntaxError.
    if (how.isBool())
        return m_errors->throwScript(var, how.toBool());
    return throwScript(var, how.isNumber() ? QScriptContext::Error(how.toInt32()) : QScriptContext::SyntaxError);
}

QString VornPost::findSpecialFileName(QString sname, bool* ok, QDateTime* dt)
{
    return m_scripts->findSpecialFileName(sname, ok, dt);
}

bool VornPost::existScript(QString sname, bool* ok, QDateTime* dt)
{
    return m_scripts->existScript(sname, ok, dt);
}

QString VornPost::loadScript(QString sname, bool* ok, QDateTime* dt, QString* realFileName)
{
    return m_scripts->loadScript(sname, ok, dt, realFileName);
}

QScriptValue VornPost::evalScript(QScriptValue varSname, bool* ok, QDateTime* dt)
{
    return m_scripts->evalScript(varSname, ok, dt);
}

QScriptValue VornPost::evalString(QScriptValue varProgram, QString sname, bool* ok)
{
    return m_scripts->evalString(varProgram, sname, ok);
}

// The debugger's agent sees nothing of the host's own evaluations. A call
// made while nothing runs in the engine comes from the event loop (a page
// over the web channel) and gets data it can carry; inside a script, the
// script engine takes the value back out of the variant unchanged.
QVariant VornPost::eval(QString scr, QString fileName)
{
    if (!engine)
        return QVariant();
    // The engine's outermost context has no parent; a parent means that a script or native
    // function is being run.
    const bool engineAtRest = !engine->currentContext()->parentContext();
    VornDebugController* debugger = m_lifecycle->debugController();
    if (debugger)
        debugger->disconnectAgent();
    const QScriptValue result = engine->evaluate(VornSourcePositions::expand(scr, fileName, 1), fileName, 1);
    // This is reached after a script exception too, since evaluate() returns the exception as its
    // result instead of throwing in C++.
    if (debugger)
        debugger->connectAgent();
    return engineAtRest ? result.toVariant() : QVariant::fromValue(result);
}

QVariantList VornPost::pushLoadedScript(QScriptEngine* eng, const QString& fullPath)
{
    return m_scripts->pushLoadedScript(eng, fullPath);
}

void VornPost::popLoadedScript(QScriptEngine* eng, QVariantList& list)
{
    m_scripts->popLoadedScript(eng, list);
}

QString VornPost::stringify(QVariant value, QScriptValue replacer, uint space)
{
    // The value has already been converted to a QVariant here, so the parameters serve only to
    // make the method callable with these arguments.
    Q_UNUSED(value)
    Q_UNUSED(replacer)
    Q_UNUSED(space)
    return stringifyArgs();
}

// The script's own arguments, with their script types, go to JSON.stringify.
QString VornPost::stringifyArgs()
{
    return m_engineSetup->stringifyArgs(engine.data());
}

void VornPost::updSysTime(qint64 msecs)
{
    if (!engine)
        return;
    // Spins in the engine until the script's own Date reaches msecs, counted from the epoch, so
    // the script that runs next does not see an earlier time. The thread is blocked meanwhile; for
    // a time already reached, the loop ends at its first test.
    engine->evaluate(QStringLiteral("(function(){while(new Date().valueOf()<%1);})()").arg(msecs),
                     QStringLiteral("updSysTime(%1)").arg(msecs), 1);
}

bool VornPost::isEvaluating() const
{
    return engine && engine->isEvaluating();
}

// Both refusals answer the connection before returning, so the client is not left waiting, and
// their result is that of respError().
bool VornPost::cmd(VornHttpConnection* connection)
{
    if (m_lifecycle->status() != VornStatus::Initialized) {
        VLOG(tr("нельзя делать %1 не инициализированному посту: %2").arg(QStringLiteral("cmd()"), tr("отмена")), LogFailure);
        return connection->respError(VornPostCmdHandler::kFailureStatus, QStringLiteral("post is not init"));
    }
    if (!engine) {
        VLOG(tr("не найден %1").arg(QStringLiteral("scriptEngine")), LogFailure);
        VLOG(tr("работа поста будет завершена"), LogError);
        return connection->respError(VornPostCmdHandler::kFailureStatus, QString());
    }
    // A false from answer() only skips the collection; the request still counts as taken.
    if (m_cmd->answer(connection))
        m_lifecycle->collectGarbageAfterRequest();
    return true;
}

void VornPost::setCurrentConnection(QObject* http)
{
    m_cmd->setCurrentConnection(http);
}

QScriptValue VornPost::moveConnectionToDelay(QString name)
{
    return m_cmd->moveConnectionToDelay(name);
}

QScriptValue VornPost::removeDelayConnection(QScriptValue dconn)
{
    return m_cmd->removeDelayConnection(dconn);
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
    // Starts as false, so text counts as accepted unless jsonParse() says otherwise. For refused
    // text the command handler is told of the value, and the caller still receives it.
    bool refused = false;
    const QScriptValue value = m_engineSetup->jsonParse(engine.data(), text, &refused);
    if (refused)
        m_cmd->noteRefusedBody(value);
    return value;
}

QString VornPost::httpFindSpecialFileName(const QString& name, bool* found, QDateTime* lastModified)
{
    return findSpecialFileName(name, found, lastModified);
}

QString VornPost::httpProcTmplFile(const QString& fileName, bool* ok)
{
    return procTmplFile(fileName, ok);
}

bool VornPost::httpTemplateDynamic() const
{
    return m_templates->isDynamic();
}

void VornPost::setProfilingLevel(qint8 level)
{
    // Only a step between zero and nonzero is announced: going from 1 to 3 is stored silently,
    // from 3 to 0 emits false. The signal follows the assignment, so its receivers find the new
    // level in place.
    const bool changed = (level != 0) != (m_profilingLevel != 0);
    m_profilingLevel = level;
    if (changed)
        emit isProfilingChanged(level != 0);
}

void VornPost::profilingEnable(qint8 level)
{
    // A negative level means off: -1 is stored and applied as 0.
    setProfilingLevel(qMax<qint8>(level, 0));
    m_profiling->applyLevel(m_profilingLevel);
}

void VornPost::logProfilerReport()
{
    // The rows are fetched before profiling is switched off and written out after it. With no rows
    // the level stays as it is.
    const QStringList rows = m_profiling->finalReport();
    if (rows.isEmpty())
        return;
    profilingEnable(0);
    m_profiling->logReport(rows);
}

QStringList VornPost::profilingResultsGetList(int sortBy, bool full)
{
    return m_profiling->resultsList(sortBy, full);
}

QString VornPost::profilingResultsGetStrn(int sortBy, bool full)
{
    return profilingResultsGetList(sortBy, full).join(QLatin1Char('\n'));
}

QString VornPost::templateProc(QScriptValue templateByteArr, QString sname)
{
    return m_templates->templateProc(templateByteArr, sname);
}

QString VornPost::procTmplFile(QString sname, bool* ok)
{
    return m_templates->procTmplFile(sname, ok);
}

QString VornPost::processTemplate(QString& text, const QString& fileName)
{
    return m_templates->processTemplate(text, fileName);
}

void VornPost::clearTemplateDynamic()
{
    m_templates->clearDynamic();
}

QString VornPost::httpDefDirs() const
{
    return defDirs();
}

void VornPost::menuClear(int index)
{
    emit sig_menu_clear(this, index);
}

void VornPost::menuSeparator(int index)
{
    emit sig_menu_sep(this, index);
}

void VornPost::menuAdd(const QString& icoFile, const QString& text, const QScriptValue& func)
{
    emit sig_menu_add(this, icoFile, text, func);
}

QScriptValue VornPost::reportUncaught(const QString& fileName, const QScriptValue& result)
{
    return hasUncaughtException(fileName, result);
}

void VornPost::debuggerRequested()
{
    debuger(true);
}

void VornPost::statusChanged(int status)
{
    emit sig_status(status);
}

void VornPost::stopBegun()
{
    emit stop();
}

void VornPost::startedUp()
{
    emit initialized();
}

void VornPost::workEnded()
{
    emit signalFinished();
}

void VornPost::profilingLevelTaken(qint8 level)
{
    // The level is stored and announced but not applied to the profiler, which is what
    // profilingEnable() adds.
    setProfilingLevel(level);
}

void VornPost::engineTaken(QScriptEngine* newEngine)
{
    engine = newEngine;
    // This signal brings exceptions from script functions connected to Qt signals. Such functions
    // have no evaluating caller that could look at the result. Qt drops the connection when the
    // engine is destroyed.
    connect(newEngine, &QScriptEngine::signalHandlerException, this, &VornPost::scriptException);
}

void VornPost::defaultDirsOpen()
{
    calcDefDirs();
}

void VornPost::debuggerConfigured(bool on)
{
    debuger(on);
}

void VornPost::debuggerDetaching()
{
    detachDebugger();
}

void VornPost::engineGoing()
{
    logProfilerReport();
}

QScriptEngine* VornPost::guiInstallEngine(const QScriptValue& varClassName, bool& present)
{
    // Set first, so that the early returns leave a defined answer. A null result means that
    // nothing can be installed; an engine with present false means that the class is still lacking
    // there.
    present = false;
    QScriptEngine* eng = varClassName.engine();
    // A value built in C++ without an engine carries none, so a named post falls back on
    // scriptEngine().
    if (!eng && !objectName().isEmpty())
        eng = scriptEngine();
    if (!eng)
        return nullptr;
    const QString name = varClassName.toString();
    if (name.isEmpty()) {
        VLOG(tr("не указано имя устанавливаемого объекта"), LogFailure);
        return nullptr;
    }
    const auto installed = [eng, &name] { return eng->globalObject().property(name).isFunction(); };
    // The related functions are set up only when the name is not yet a global function. This may
    // define it, hence the second lookup.
    if (!installed())
        setRelatedFunc(eng);
    present = installed();
    return eng;
}

// The post's objects, its global object and the plug-ins its scripts load.

bool VornPost::isExistObject(QString name)
{
    return m_objects->find(name) != nullptr;
}

QString VornPost::genName(QString prefix)
{
    return m_objects->genName(prefix);
}

void VornPost::insertObject(QString objName, QObject* obj)
{
    if (!m_objects->insertObject(objName, obj))
        return;
    // An object inserted again would otherwise be connected twice and reported to del() twice.
    // Disconnecting what was not connected does no harm.
    disconnect(obj, &QObject::destroyed, this, &VornPost::del);
    connect(obj, &QObject::destroyed, this, &VornPost::del);
}

void VornPost::del(QObject* object)
{
    // destroyed() comes from the QObject destructor: the derived part is already gone, so the
    // pointer must not be cast down or used for its members.
    m_objects->forget(object);
}

int VornPost::deleteObject(QScriptValue name1, QScriptValue name2, QScriptValue name3, QScriptValue name4)
{
    int count = 0;
    for (const QScriptValue& names : {name1, name2, name3, name4})
        count += m_objects->deleteNamed(names);
    return count;
}

bool VornPost::removeObject(QObject* obj)
{
    return m_objects->removeObject(obj);
}

QScriptValue VornPost::setGlobalObject(QScriptValue varName, QScriptValue var)
{
    QScriptEngine* eng = engineOf(varName);
    if (!eng)
        return QScriptValue(false);
    if (!varName.isString())
        throwScript(QScriptValue(tr("ожидается строка")), QScriptContext::SyntaxError);
    QScriptValue global = eng->globalObject();
    // Storing the global object in itself is skipped.
    if (var.strictlyEquals(global))
        return global;
    const QString name = varName.toString();
    // Undefined passed by a script is a valid value and gets stored; only an invalid QScriptValue
    // asks for removal.
    if (!var.isValid()) {
        // Explicit flags replace the fixed property, which a plain removal
        // would leave in place.
        global.setProperty(name, eng->undefinedValue(), QScriptValue::PropertyFlags());
        // Setting an invalid value is how QtScript removes a property.
        global.setProperty(name, QScriptValue());
        return global;
    }
    // Giving flags here as well lets a later call replace a value that was fixed earlier.
    global.setProperty(name, var, FuncWrapper::s_hiddenConst);
    return global;
}

QScriptValue VornPost::globalObject()
{
    // Without an engine the result is an invalid value, not undefined.
    return engine ? m_engineSetup->globalObject() : QScriptValue();
}

QScriptValue VornPost::loadPlugin(QScriptValue varPluginName)
{
    return m_plugins->loadPlugin(varPluginName);
}

bool VornPost::unloadPlugin(QString pluginName)
{
    return m_plugins->unloadPlugin(pluginName);
}

bool VornPost::isLoadedPlugin(QString pluginName)
{
    return m_plugins->isLoadedPlugin(pluginName);
}

void VornPost::deletePluginObjects(QString pluginName)
{
    m_plugins->deletePluginObjects(pluginName);
}
