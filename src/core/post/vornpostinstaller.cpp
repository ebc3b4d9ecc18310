#include "vornpostinstaller.h"

#include <QScriptEngine>

#include "funcwrapper.h"
#include "vornlog.h"
#include "vornnamedconstructors.h"
#include "vornpost.h"

VornPostInstaller::VornPostInstaller(VornPost& post)
    : m_post(post)
{
}

bool VornPostInstaller::install(const QScriptValue& varClassName, bool forse)
{
    QScriptEngine* engine = m_post.engineOf(varClassName);
    if (!engine)
        return false;
    // The error reaches the script; the install goes on with the text form.
    if (!varClassName.isString())
        FuncWrapper::throwScript(engine->currentContext(), tr("ожидается строка"), QScriptContext::SyntaxError);
    const QString name = varClassName.toString();
    if (name.isEmpty()) {
        VLOG_FROM(&m_post, __FILE__, __FUNCTION__, tr("не указано имя устанавливаемого объекта"), -1);
        return false;
    }
    if (!forse && engine->globalObject().property(name).isFunction()) {
        if (logThreshold() >= 5)
            VLOG_FROM(&m_post, __FILE__, __FUNCTION__, tr("конструктор %1 уже установлен").arg(name), 4);
        return true;
    }
    if (logThreshold() >= 3)
        VLOG_FROM(&m_post, __FILE__, __FUNCTION__, tr("установка в javaScript '%1'").arg(name), 1);
    if (!name.startsWith(QLatin1Char('Q')) && name != QLatin1String("Uuid")) {
        VLOG_FROM(&m_post, __FILE__, __FUNCTION__,
                  tr("имя устанавливаемого объекта должно начинаться на символ 'Q'"), -1);
        return false;
    }
    if (const VornNamedConstructors::Installer installer = VornNamedConstructors::find(name)) {
        installer(engine);
        return true;
    }
    return m_post.installGuiClass(varClassName);
}
