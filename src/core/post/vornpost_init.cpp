/*
 * Brings a stopped post to its running state. init() builds the engine, installs the global
 * objects, applies the configuration to the post object and runs the init script, in that order,
 * because each step uses what the one before it made. Start-up is then completed whether or not
 * the script succeeded; m_initialized keeps the outcome. A reset tears the post down and goes
 * through the same path again.
 */
#include "vornpost.h"

#include <QDomDocument>
#include <QFile>
#include <QTimer>

#include "vornconstructortable.h"
#include "vornlog.h"
#include "vornstatus.h"
#include "vornconsole.h"
#include "vornpostmenufunctions.h"
#include "vornposthost.h"
#include "vornscriptwrappers.h"
#include "vorntext.h"
#include "vornthreadengine.h"

namespace {

constexpr int kGarbageIntervalMs = 60000;
constexpr int kInitializedDelayMs = 25;
constexpr int kSeparatorLength = 130;

} // namespace

void VornPost::init()
{
    // An existing engine means start-up has already been through here, so nothing below may run a
    // second time.
    if (engine) {
        if (!refuseFromScript("init()"))
            VLOG(tr("пост уже инициализирован"), 0);
        return;
    }
    logMsg(this, __FILE__, __LINE__, __FUNCTION__, QString(kSeparatorLength, QLatin1Char('*')), 1, false);
    VLOG(tr("инициализация поста"), 1);
    if (m_status == VornStatus::Initializing) {
        VLOG(tr("повторный вызов %1: %2").arg(QStringLiteral("init()"), tr("отмена")), 0);
        return;
    }
    if (m_status != VornStatus::Stopped) {
        VLOG(tr("нельзя делать %1 не остановленному посту: %2").arg(QStringLiteral("init()"), tr("отмена")), 0);
        return;
    }
    // Set before the engine exists, so that another init() arriving in between is turned away by
    // the check above.
    setStatus(VornStatus::Initializing);
    // The timer is made once and merely restarted on later starts; connecting it again would run
    // garbageCollection twice per tick.
    if (!m_garbageTimer) {
        m_garbageTimer = new QTimer(this);
        m_garbageTimer->setObjectName(QStringLiteral("garbageTimer"));
        connect(m_garbageTimer, &QTimer::timeout, this, &VornPost::garbageCollection);
    }
    m_garbageTimer->start(kGarbageIntervalMs);

    createEngine();
    installGlobals();
    applyConfiguration();
    // Settled before the init script runs, because the script search starts in m_defDirsText. Any
    // other value is left as it is.
    if (m_defDirsText == QLatin1String("stuff@"))
        calcDefDirs();
    // Only "1" and "true", in lower case, switch debugging on; a missing attribute switches it
    // off.
    const QString debug = m_configElement.attribute(QStringLiteral("debug"));
    debuger(debug == QLatin1String("1") || debug == QLatin1String("true"));

    VLOG(tr("выполнить скрипт %1").arg(QStringLiteral("init")), 1);
    m_initialized = runHandlerScript("init", property(QStringLiteral("handlers"), QStringLiteral("init")));
    resetCmdCache();
    completeStartUp();
}

void VornPost::reset()
{
    // A script must not tear down the engine that is running it.
    if (refuseFromScript("reset()"))
        return;
    // init() goes ahead only without an engine and in the Stopped state, so ending and halting
    // have to come first.
    end(true);
    halt();
    init();
}

void VornPost::createEngine()
{
    auto* scriptEngine = new VornThreadEngine(this);
    engine = scriptEngine;
    // The engine's own global object ignores the read-only and undeletable
    // flags of its properties; a plain object in front of it keeps them, so
    // scripts cannot replace `post`, `server` or the constructors.
    QScriptValue global = scriptEngine->newObject();
    // The built-in objects stay reachable through the prototype, which is how JSON is found below.
    global.setPrototype(scriptEngine->globalObject());
    scriptEngine->setGlobalObject(global);
    m_globalObjectValue = scriptEngine->globalObject();
    // Both functions are kept here, so stringifyArgs() and jsonParse() go on using them even if a
    // script later assigns something else to JSON.
    const QScriptValue json = m_globalObjectValue.property(QStringLiteral("JSON"));
    m_jsonParse = json.property(QStringLiteral("parse"));
    m_jsonStringify = json.property(QStringLiteral("stringify"));
    scriptEngine->setObjectName(QStringLiteral("scriptEngine"));
    connect(scriptEngine, &QScriptEngine::signalHandlerException, this, &VornPost::scriptException);
    VornConstructorTable::installAll(scriptEngine);
}

void VornPost::installGlobals()
{
    const bool verbose = logThreshold() > 2;
    if (verbose)
        VLOG(tr("установка обязательных объектов в скриптовую машину"), 2);
    auto installed = [this, verbose](const char* name) {
        if (verbose)
            VLOG(tr("в scriptEngine размещен объект '%1'").arg(QLatin1String(name)), 2);
    };
    m_scriptEngineObject = VornScriptWrappers::installScriptEngineObject(engine);
    installed("scriptEngine");
    consoleObject = new VornConsole(engine);
    installed("console");
    // With a host the server object comes from it; a post without one still gets a `server`, built
    // with a null host.
    m_serverObject = host() ? host()->installServerObject(engine)
                             : VornScriptWrappers::installServerObject(engine, nullptr);
    installed("server");
    // The menu functions are added to this object, and the configuration is written to it later,
    // so it has to exist before both.
    configObject = VornScriptWrappers::installPostObject(engine, this);
    VornPostMenuFunctions::install(engine.data(), configObject);
    installed("post");
}

void VornPost::applyConfiguration()
{
    applyExternalSettings();
    extendByXmlElement(configObject, m_configElement, getRelPath(m_configFile));
}

// The file named by `nodexml` is applied before the post element itself, so
// the element's own values win.
void VornPost::applyExternalSettings()
{
    const QString name = m_configElement.attribute(QStringLiteral("nodexml"));
    if (name.isEmpty())
        return;
    VLOG(tr("попытка открыть файл внешних настроек %1").arg(name), 1);
    bool found = false;
    const QString path = findSpecialFileName(name, &found);
    QFile file(path);
    // Missing settings do not stop the start: the failure is logged and the post element alone is
    // applied. The log gives the full path from level 4 on and the configured name below it.
    if (!found || path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        VLOG(tr("невозможно открыть файл внешних настроек %1 - пропуск").arg(logThreshold() < 4 ? name : path), -1);
        return;
    }
    QDomDocument document;
    QString error;
    int line = 0;
    int column = 0;
    // Nothing from a document with a syntax error is applied; its line and column go into the
    // report.
    if (!document.setContent(VornText::utf8UpToZero(file.readAll()), &error, &line, &column)) {
        const QString text = VornText::syntaxErrorText(VornText::shortFileName(path), error, line, column,
                                                         tr("пропуск"));
        if (host() && host()->isGuiApp())
            host()->dialogCritical(text, objectName());
        VLOG(text, -1);
        return;
    }
    extendByXmlElement(configObject, document.documentElement(), getRelPath(path));
}

bool VornPost::runHandlerScript(const char* handler, const QString& name)
{
    bool ok = false;
    // A value made from a plain string belongs to no engine, so evalScript falls back to the
    // post's own.
    evalScript(QScriptValue(name), &ok);
    // A missing or blank handler is thrown into the idle engine, where no
    // script catches it; it must not linger into the next evaluation.
    if (engine && !engine->isEvaluating())
        engine->clearExceptions();
    if (ok)
        VLOG(tr("выполнен скрипт %1: %2").arg(QLatin1String(handler), tr("успеx")), 1);
    else
        VLOG(tr("выполнен скрипт %1: %2").arg(QLatin1String(handler), tr("с ошибкой")), -1);
    return ok;
}

void VornPost::resetCmdCache()
{
    // Forgets the command script's location, text and handler state, so that nothing learned under
    // an earlier engine is used with the new one.
    m_cmdScriptModified = -1;
    m_cmdScriptFile = QFileInfo();
    m_cmdScriptText.clear();
    m_cmdFunctionState = 0;
}

void VornPost::completeStartUp()
{
    m_startTime = QDateTime::currentDateTime();
    setStatus(VornStatus::Initialized);
    // Puts back the object saved by createEngine(), whatever the init script may have left in its
    // place.
    if (engine)
        engine->setGlobalObject(m_globalObjectValue);
    VLOG(tr("инициализация завершена"), 1);
    // Runs from the event loop, after init() has returned and the status is Initialized. With the
    // post as context, the call is dropped if the post is destroyed within those 25 ms.
    QTimer::singleShot(kInitializedDelayMs, this, &VornPost::initialized);
}
