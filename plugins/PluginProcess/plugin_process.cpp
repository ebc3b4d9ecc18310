/*
 * Gives a script engine the VORN_Proc constructor and the plug-in object its tag accessor.
 * install() defines both, and js_tag() then serves reads and writes from whichever engine calls
 * it. The tag is a static value behind a static mutex, because those engines may run in different
 * threads.
 */
#include "plugin_process.h"

#include <QProcess>
#include <QScriptEngine>

#include "funcwrapper.h"
#include "vorn_proc.h"
#include "vornvaluenesting.h"

QVariant Plugin_Proc::s_tag;
QMutex Plugin_Proc::m_mutexTag;

Plugin_Proc::Plugin_Proc(QObject* parent, QScriptEngine* engine)
    : Plugin_base(parent, engine)
{
    setObjectName(QStringLiteral("plugin_Proc"));
    registerProcessMetaTypes();
    const QString className = QStringLiteral("VORN_Proc");
    if (!m_ctorNames.contains(className))
        m_ctorNames << className;
    m_ctorNames.sort(Qt::CaseSensitive);
}

void Plugin_Proc::registerProcessMetaTypes()
{
    qRegisterMetaType<QProcess::ExitStatus>("QProcess::ExitStatus");
    qRegisterMetaType<QProcess::ProcessError>("QProcess::ProcessError");
    qRegisterMetaType<QProcess::ProcessState>("QProcess::ProcessState");
}

QScriptValue Plugin_Proc::install(const QScriptValue& obj)
{
    QScriptEngine* engine = installEngine(obj);
    if (!engine)
        return QScriptValue(false);
    // The accessor goes onto the object the call was made on, so install() has to be called as a
    // method of the plug-in object.
    const QScriptValue self = engine->currentContext()->thisObject();
    FuncWrapper::defineAccessor(engine, self, QStringLiteral("tag"), engine->newFunction(js_tag));
    VORN_ProcWrapper::registerWrapper(engine);
    return self;
}

QString Plugin_Proc::objects() const
{
    return m_ctorNames.join(QStringLiteral(", "));
}

QScriptValue Plugin_Proc::js_tag(QScriptContext* context, QScriptEngine* engine)
{
    if (!context || !engine)
        return QScriptValue(false);
    QMutexLocker lock(&m_mutexTag);
    // An argument means a write, its absence a read. A value that cannot be converted makes the
    // accessor return the pending exception; a successful write returns the value just stored.
    if (context->argumentCount() > 0 && !VornValueNesting::convertWithin(context->argument(0), &s_tag, context))
        return engine->uncaughtException();
    return engine->toScriptValue(s_tag);
}
