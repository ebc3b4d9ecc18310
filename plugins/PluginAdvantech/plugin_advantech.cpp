/*
 * Installs the Advantech constructor into a script engine and gives objects a tag that is one
 * value for the whole process. install() puts the tag accessor on the object it was called on and
 * then registers the constructor. The tag functions are static, so other classes can put the same
 * accessor on their own objects through defineTag().
 */
#include "plugin_advantech.h"

#include <QScriptEngine>

#include "funcwrapper.h"
#include "vorn_advantech.h"
#include "vornscriptobjects.h"
#include "vornvaluenesting.h"

// Kept as a QVariant because a QScriptValue belongs to one engine, while this value is read from
// several.
QVariant Plugin_Advantech::s_tag;
QMutex Plugin_Advantech::m_mutexTag;

namespace {

QScriptValue constructAdvantech(QScriptContext* context, QScriptEngine* engine)
{
    return vornConstructScriptObject<VORNAdvantech>(context, engine);
}

} // namespace

Plugin_Advantech::Plugin_Advantech(QObject* parent, QScriptEngine* engine)
    : Plugin_base(parent, engine)
{
    setObjectName(QStringLiteral("plugin_Advantech"));
    qRegisterMetaType<uchar>("quint8");
    qRegisterMetaType<int>("qint32");
    m_ctorNames << QStringLiteral("Advantech");
}

QScriptValue Plugin_Advantech::install(QObject* obj)
{
    auto* engine = qobject_cast<QScriptEngine*>(obj);
    if (!engine) {
        emit s_msg("pluginAdvantech", __LINE__, "install",
                   Plugin_base::tr("вызвать можно только как install(scriptEngine)  - отмена"), -1);
        return QScriptValue(false);
    }
    const QScriptValue self = engine->currentContext()->thisObject();
    defineTag(engine, self);
    vornRegisterConstructor(engine, QStringLiteral("Advantech"), constructAdvantech);
    return self;
}

QString Plugin_Advantech::objects() const
{
    return m_ctorNames.join(QStringLiteral(", "));
}

void Plugin_Advantech::defineTag(QScriptEngine* engine, const QScriptValue& target)
{
    // One native function serves as getter and setter; js_tag tells them apart by the argument
    // count.
    FuncWrapper::defineAccessor(engine, target, QStringLiteral("tag"), engine->newFunction(js_tag));
}

QScriptValue Plugin_Advantech::js_tag(QScriptContext* context, QScriptEngine* engine)
{
    if (!context || !engine)
        return QScriptValue(false);
    QMutexLocker lock(&m_mutexTag);
    // An assignment passes one argument, a read none. A failed conversion returns the engine's
    // exception instead of the tag.
    if (context->argumentCount() > 0 && !VornValueNesting::convertWithin(context->argument(0), &s_tag, context))
        return engine->uncaughtException();
    return engine->toScriptValue(s_tag);
}
