/*
 * Makes the script engine a post runs in, fills its global scope, applies the post's settings and
 * takes the engine down again. createEngine comes first, installGlobals then returns the post
 * object that applyConfiguration extends, and deleteJSengine ends the cycle. The members keep
 * values of one engine at a time, the last one created. In between, the kept JSON functions serve
 * jsonParse and stringifyArgs, which return empty results without an engine or a kept function.
 */
#include "vornpostenginesetup.h"

#include <QDomDocument>
#include <QFile>

#include "vornconsole.h"
#include "vornconstructortable.h"
#include "vornlog.h"
#include "vornpostcontext.h"
#include "vornposthost.h"
#include "vornpostmenufunctions.h"
#include "vornpostscriptloader.h"
#include "vornpostxml.h"
#include "vornscriptwrappers.h"
#include "vorntext.h"
#include "vornthreadengine.h"
#include "vornvaluenesting.h"
#include "vornxmlextendableobject.h"

VornPostEngineSetup::VornPostEngineSetup(const VornPostContext& context, const VornPostScriptLoader& scripts)
    : m_context(context)
    , m_scripts(scripts)
{
}

VornThreadEngine* VornPostEngineSetup::createEngine()
{
    // Scripts hand engines to post methods (setRelatedFunc(scriptEngine)),
    // null included.
    qRegisterMetaType<QScriptEngine*>("QScriptEngine*");
    auto* engine = new VornThreadEngine(&m_context.object);
    engine->shieldGlobalObject();
    m_globalObjectValue = engine->globalObject();
    // Both functions are fetched while the engine is new, so a script that later assigns its own
    // JSON.parse does not change how jsonParse reads a body.
    const QScriptValue json = m_globalObjectValue.property(QStringLiteral("JSON"));
    m_jsonParse = json.property(QStringLiteral("parse"));
    m_jsonStringify = json.property(QStringLiteral("stringify"));
    engine->setObjectName(QStringLiteral("scriptEngine"));
    return engine;
}

QScriptValue VornPostEngineSetup::installGlobals(QScriptEngine* engine)
{
    VornConstructorTable::installAll(engine);
    VLOG_FROM(&m_context.object, __FILE__, __FUNCTION__, tr("установка обязательных объектов в скриптовую машину"), LogDebug);
    const auto installed = [this](const char* name) {
        VLOG_FROM(&m_context.object, __FILE__, __FUNCTION__, tr("в scriptEngine размещен объект '%1'").arg(QLatin1String(name)), LogDebug);
    };
    m_scriptEngineObject = VornScriptWrappers::installScriptEngineObject(engine);
    installed("scriptEngine");
    m_console = new VornConsole(engine);
    installed("console");
    // host() is null once the server is gone; the server global is then built from a null server
    // instead of by the host.
    VornPostHost* host = m_context.host();
    m_serverObject = host ? host->installServerObject(engine) : VornScriptWrappers::installServerObject(engine, nullptr);
    installed("server");
    QScriptValue postObject = VornScriptWrappers::installPostObject(engine, &m_context.object, [engine](QScriptValue& members) {
        VornPostMenuFunctions::install(engine, members);
        VornPostXml::install(engine, members);
    });
    installed("post");
    return postObject;
}

void VornPostEngineSetup::applyConfiguration(QScriptValue& postObject, const QDomElement& element,
                                             const QString& configFile)
{
    applyExternalSettings(postObject, element);
    m_context.object.extendByXmlElement(postObject, element, m_context.object.getRelPath(configFile));
}

void VornPostEngineSetup::applyExternalSettings(QScriptValue& postObject, const QDomElement& element)
{
    const QString name = element.attribute(QStringLiteral("nodexml"));
    if (name.isEmpty())
        return;
    VLOG_FROM(&m_context.object, __FILE__, __FUNCTION__, tr("попытка открыть файл внешних настроек %1").arg(name), LogWarning);
    bool found = false;
    const QString path = m_scripts.findSpecialFileName(name, &found, nullptr);
    QFile file(path);
    // A file that is not found or cannot be opened is logged and skipped; applyConfiguration still
    // goes on to the post element.
    if (!found || path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        VLOG_FROM(&m_context.object, __FILE__, __FUNCTION__,
                  tr("невозможно открыть файл внешних настроек %1 - пропуск").arg(logPasses(4) ? path : name), LogFailure);
        return;
    }
    QDomDocument document;
    QString error;
    int line = 0;
    int column = 0;
    if (!document.setContent(VornText::utf8UpToZero(file.readAll()), &error, &line, &column)) {
        const QString text = VornText::syntaxErrorText(VornText::shortFileName(path), error, line, column,
                                                         tr("пропуск"));
        VornPostHost* host = m_context.host();
        if (host && host->isGuiApp())
            host->dialogCritical(text, m_context.object.objectName());
        VLOG_FROM(&m_context.object, __FILE__, __FUNCTION__, text, LogFailure);
        return;
    }
    m_context.object.extendByXmlElement(postObject, document.documentElement(), m_context.object.getRelPath(path));
}

void VornPostEngineSetup::deleteJSengine(QScriptEngine* engine)
{
    delete m_console.data();
    // Deleting a child takes it out of the engine's list, so the loop asks for the first one anew
    // each time until none is left.
    while (!engine->children().isEmpty())
        delete engine->children().first();
    VLOG_FROM(&m_context.object, __FILE__, __FUNCTION__, tr("удалить объект %1").arg(engine->objectName()), LogDebug);
    engine->setAgent(nullptr);
    if (engine->isEvaluating())
        engine->abortEvaluation();
    engine->clearExceptions();
    // The first call cuts everything that listens to the engine, the second what the post's object
    // sends to it.
    QObject::disconnect(engine, nullptr, nullptr, nullptr);
    QObject::disconnect(&m_context.object, nullptr, engine, nullptr);
    engine->collectGarbage();
    // An invalid value answers false to isFunction() and isObject(), so jsonParse, stringifyArgs
    // and loadedScripts return empty results until a new engine fills these members again.
    m_jsonParse = QScriptValue();
    m_jsonStringify = QScriptValue();
    m_globalObjectValue = QScriptValue();
    m_serverObject = QScriptValue();
    m_scriptEngineObject = QScriptValue();
    delete engine;
}

QVariantList VornPostEngineSetup::loadedScripts() const
{
    // The map sorts by key, so the list follows the keys and not the order of loading. Without a
    // `loaded` object, as before installGlobals, it is empty.
    const QScriptValue loaded = m_scriptEngineObject.property(QStringLiteral("loaded"));
    return loaded.isObject() ? loaded.toVariant().toMap().values() : QVariantList();
}

// The arguments object is spread over the parameters of JSON.stringify, so a native call with ({a:
// 1}, null, 2) yields the text of {a: 1} indented by 2: the second and third arguments act as
// replacer and indent and are not serialised.
QString VornPostEngineSetup::stringifyArgs(QScriptEngine* engine)
{
    if (!engine || !m_jsonStringify.isFunction())
        return QString();
    // JSON.stringify reads no `this`: the engine's global stands in for it.
    return m_jsonStringify.call(QScriptValue(), engine->currentContext()->argumentsObject()).toString();
}

QString VornPostEngineSetup::bodyRefusalText()
{
    return tr("JSON вложен глубже %1 уровней").arg(VornValueNesting::kMaxDepth);
}

QScriptValue VornPostEngineSetup::jsonParse(QScriptEngine* engine, const QString& text, bool* refused)
{
    *refused = false;
    if (!engine || !m_jsonParse.isFunction())
        return QScriptValue();
    if (!VornValueNesting::jsonWithinLimit(text)) {
        *refused = true;
        return engine->currentContext()->throwError(QScriptContext::SyntaxError, bodyRefusalText());
    }
    // call() hands back the thrown error itself when the parser throws, so the comparison below
    // tells this text's error from an exception already pending. With an Error object pending, the
    // text 5 gives the number 5, which does not match, and *refused stays false.
    const QScriptValue value = m_jsonParse.call(engine->currentContext()->thisObject(), QScriptValueList{QScriptValue(text)});
    // A text that is no JSON is the client's fault as well.
    *refused = engine->hasUncaughtException() && engine->uncaughtException().strictlyEquals(value);
    return value;
}
