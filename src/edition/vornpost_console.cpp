// The post's edition hooks in the service build, which has no debugger
// window and no GUI classes: asking for them is logged as needing the
// desktop edition.

#include "vornpost.h"

#include <QScriptEngine>

#include "vornlog.h"
#include "vornnamedconstructors.h"

void VornPost::debuger(bool on)
{
    if (on)
        VLOG(tr("отладка доступна только в %1Gui").arg(QStringLiteral("Vorn")), LogError);
}

void VornPost::detachDebugger()
{
}

// The first companion set; the GUI set exists in the desktop edition only.
void VornPost::setRelatedFunc(QScriptEngine* eng)
{
    if (!eng)
        return;
    VLOG(tr("установка сопутствующих объектов в скрипт"), LogWarning);
    if (eng->globalObject().property(QStringLiteral("QChar")).isFunction())
        return;
    for (const char* name : {"QChar", "QHostAddress", "QPoint", "QRect", "QSize", "QUrl"}) {
        if (const VornNamedConstructors::Installer installer = VornNamedConstructors::find(QLatin1String(name)))
            installer(eng);
    }
}

bool VornPost::install_gui(QScriptValue varClassName)
{
    bool present = false;
    if (!guiInstallEngine(varClassName, present))
        return false;
    if (present)
        return true;
    VLOG(tr("для работы с конструкторами GUI необходимо запускать %1Gui").arg(QStringLiteral("Vorn")), LogError);
    return false;
}

bool VornPost::installGuiClass(const QScriptValue& varClassName)
{
    VLOG_FROM(this, __FILE__, "install", tr("не найдена обертка для '%1'").arg(varClassName.toString()), LogFailure);
    return false;
}
