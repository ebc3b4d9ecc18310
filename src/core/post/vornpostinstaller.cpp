/*
 * Puts a named constructor into the script engine that the name's value belongs to. The checks run
 * in a fixed order: engine, string type, empty name, constructor already there, name prefix, and
 * last the table of installers. A name that passes them but has no installer in the table is
 * handed back to the caller as LeftToEdition.
 */
#include "vornpostinstaller.h"

#include <QScriptEngine>

#include "funcwrapper.h"
#include "vornlog.h"
#include "vornnamedconstructors.h"
#include "vornpostcontext.h"
#include "vornxmlextendableobject.h"

VornPostInstaller::VornPostInstaller(const VornPostContext& context)
    : m_context(context)
{
}

VornPostInstaller::Outcome VornPostInstaller::install(const QScriptValue& varClassName, bool forse)
{
    QScriptEngine* engine = m_context.engineOf(varClassName);
    if (!engine)
        return Outcome::Refused;
    // The error reaches the script; the install goes on with the text form.
    if (!varClassName.isString())
        FuncWrapper::throwScript(engine->currentContext(), tr("ожидается строка"), QScriptContext::SyntaxError);
    const QString name = varClassName.toString();
    if (name.isEmpty()) {
        VLOG_FROM(&m_context.object, __FILE__, __FUNCTION__, tr("не указано имя устанавливаемого объекта"), LogFailure);
        return Outcome::Refused;
    }
    // Comes before the prefix check, so without forse a name that is already a global function,
    // such as Array, answers Installed and not Refused.
    if (!forse && engine->globalObject().property(name).isFunction()) {
        if (logThreshold() >= 5)
            VLOG_FROM(&m_context.object, __FILE__, __FUNCTION__, tr("конструктор %1 уже установлен").arg(name), LogDetail);
        return Outcome::Installed;
    }
    if (logThreshold() >= 3)
        VLOG_FROM(&m_context.object, __FILE__, __FUNCTION__, tr("установка в javaScript '%1'").arg(name), LogWarning);
    // The prefix is case-sensitive: QDir passes, qdir and Dir are refused, and Uuid is the one
    // name accepted without it.
    if (!name.startsWith(QLatin1Char('Q')) && name != QLatin1String("Uuid")) {
        VLOG_FROM(&m_context.object, __FILE__, __FUNCTION__,
                  tr("имя устанавливаемого объекта должно начинаться на символ 'Q'"), LogFailure);
        return Outcome::Refused;
    }
    if (const VornNamedConstructors::Installer installer = VornNamedConstructors::find(name)) {
        installer(engine);
        return Outcome::Installed;
    }
    return Outcome::LeftToEdition;
}
