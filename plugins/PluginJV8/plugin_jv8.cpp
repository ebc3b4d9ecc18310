/*
 * Puts the Jv8 constructor and the host value types it needs into a script engine, and serves the
 * tag. Construction records the class name and registers the QUrl type; install() then works on
 * the calling context's this object, adds the tag accessor, registers the bridge and runs a helper
 * script for a host type still missing. The tag is one static value behind one mutex, shared by
 * the accessors of all engines.
 */
#include "plugin_jv8.h"

#include <QScriptEngine>
#include <QScriptEngineAgent>

#include "funcwrapper.h"
#include "qurlwrapper.h"
#include "vorn_jv8wrapper.h"
#include "vornsharedtag.h"
#include "vornvaluenesting.h"

QVariant Plugin_Jv8::s_tag;
QMutex Plugin_Jv8::m_mutexTag;

namespace {

// Installs the host value types the bridge hands out where the post has not
// yet, with the host's install messages kept out of the log.
const char kHelperScript[] = "(function(){\n"
                             "var s=server.logTrsh,\n"
                             " f=String('QUrl').split(','),\n"
                             " i=function(f){if(!__ROOT__[f])post.install(f)};\n"
                             " server.logTrsh=0;\n"
                             " while(f.length)i(f.shift());\n"
                             " server.logTrsh=s;\n"
                             " s=f=i=undefined;\n"
                             "})();";

} // namespace

Plugin_Jv8::Plugin_Jv8(QObject* parent, QScriptEngine* engine)
    : Plugin_base(parent, engine)
{
    setObjectName(QStringLiteral("plugin_Proc"));
    const QString className = QStringLiteral("Jv8");
    if (!m_ctorNames.contains(className))
        m_ctorNames << className;
    m_ctorNames.sort(Qt::CaseSensitive);
    // The file's own QUrl type hands out URLs in engines where the host's
    // is installed, so it knows the type before it installs anything.
    if (QUrlWrapper::m_type == 0)
        QUrlWrapper::m_type = qRegisterMetaType<QUrl>(QUrlWrapper::kName);
}

Plugin_Jv8::~Plugin_Jv8() = default;

QScriptValue Plugin_Jv8::install(const QScriptValue& obj)
{
    QScriptEngine* engine = installEngine(obj);
    if (!engine)
        return QScriptValue(false);
    const QScriptValue self = engine->currentContext()->thisObject();
    FuncWrapper::defineAccessor(engine, self, QStringLiteral("tag"), engine->newFunction(js_tag));
    VORN_Jv8Wrapper::registerWrapper(engine);
    // The agent is taken off while the helper runs, so a debugger attached to the engine gets no
    // events from it. An engine without an agent gets its null back.
    QScriptEngineAgent* debugger = engine->agent();
    engine->setAgent(nullptr);
    engine->evaluate(QLatin1String(kHelperScript),
                     QLatin1String(metaObject()->className()) + QStringLiteral("_helper.js"), 1);
    // An exception left by the helper would surface in the script that called install().
    if (engine->hasUncaughtException())
        engine->clearExceptions();
    engine->setAgent(debugger);
    return self;
}

QString Plugin_Jv8::objects() const
{
    return m_ctorNames.join(QStringLiteral(", "));
}

QScriptValue Plugin_Jv8::js_tag(QScriptContext* context, QScriptEngine* engine)
{
    if (!context || !engine)
        return QScriptValue();
    // The lock spans conversion, store and read, so a setting call returns what it has just stored
    // and not a value set meanwhile by another engine. A refused argument returns before the store
    // and leaves the old tag in place.
    QMutexLocker lock(&m_mutexTag);
    QVariant given;
    if (context->argumentCount() > 0) {
        if (!VornValueNesting::convertWithin(context->argument(0), &given, context))
            return engine->uncaughtException();
        s_tag = VornSharedTag::guarded(given);
    }
    return engine->toScriptValue(VornSharedTag::unguarded(s_tag));
}
