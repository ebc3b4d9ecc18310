// The console edition layer: the edition hooks of the server in the service
// build, which has no windows, no tray and no dialogs. Each GUI request is
// logged as needing the desktop edition and otherwise ignored.

#include "vornserver.h"
#include "vornserver_p.h"

#include <QCoreApplication>
#include <QScriptContext>
#include <QScriptEngine>
#include <QTimer>

#include "vornhaltwait.h"
#include "vornlog.h"
#include "vornprocess.h"
#include "vornversion.h"

namespace {

const char* const kProduct = VORN_PRODUCT;
const char* const kServiceProgram = "VornService";
const char* const kOrganisation = "Vorn2";
const char* const kOrganisationDomain = "vorn.localdomain";

// While posts start or scripts run, the halt waits in steps of this length.
constexpr int waitEvalStepMs = 33;
constexpr int haltDelayMs = 10;

// Repeats are folded by source line, so each hook passes its own: a refusal
// of one hook must not hide that of another.
void logDialogRefusal(int line, const char* function)
{
    logMsg(nullptr, __FILE__, line, function,
           VornServer::tr("для работы с диалогами необходимо запускать %1Gui").arg(QLatin1String(kProduct)), LogError, true);
}

} // namespace

void VornServer::setApplicationIdentity()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app)
        app->setObjectName(QLatin1String(kProduct));
    QCoreApplication::setOrganizationDomain(QLatin1String(kOrganisationDomain));
    QCoreApplication::setApplicationVersion(QLatin1String(VORN_VERSION));
    QCoreApplication::setOrganizationName(QLatin1String(kOrganisation));
    QCoreApplication::setApplicationName(QLatin1String(kServiceProgram));
}

bool VornServer::gui() const
{
    return false;
}

int VornServer::isGuiApp()
{
    return 0;
}

bool VornServer::isService() const
{
    return VornProcess::isService();
}

QString VornServer::serviceName() const
{
    return VornProcess::isService() ? VornProcess::appOrServiceName() : QString();
}

QString VornServer::serviceNameExt() const
{
    if (VornProcess::isService())
        return tr("Служба: %1").arg(VornProcess::appOrServiceName());
    return tr("Приложение: %1").arg(QLatin1String(kServiceProgram));
}

void VornServer::waitEvalFinish()
{
    // The wait for a busy post is bounded by timeout_end.
    if (!d->haltWait.isValid())
        d->haltWait.start();
    if ((!VornHaltWait::settled(statusInt()) || postsEvaluating()) && d->haltWait.elapsed() < timeout_end()) {
        QTimer::singleShot(waitEvalStepMs, this, &VornServer::waitEvalFinish);
        return;
    }
    d->haltWait.invalidate();
    QTimer::singleShot(haltDelayMs, this, &VornServer::halt);
}

void VornServer::dialogCritical(const QString&, const QString&)
{
    logDialogRefusal(__LINE__, "dialogCritical");
}

void VornServer::connectGuiSignals(VornPost*)
{
}

void VornServer::deleteTray()
{
}

QString VornServer::getExistingDirectory(const QString&, const QString&)
{
    logDialogRefusal(__LINE__, "getExistingDirectory");
    return QString();
}

QString VornServer::getOpenFileName(const QString&, const QString&, const QString&)
{
    logDialogRefusal(__LINE__, "getOpenFileName");
    return QString();
}

void VornServer::trayToolTipe(const QString&)
{
    logDialogRefusal(__LINE__, "trayToolTipe");
}

void VornServer::trayIco(const QString&)
{
    logDialogRefusal(__LINE__, "trayIco");
}

void VornServer::startTopMost(int, qlonglong)
{
    logDialogRefusal(__LINE__, "startTopMost");
}

void VornServer::stopTopMost()
{
}

QScriptValue VornServer::js_dialog(QScriptContext* context, QScriptEngine*)
{
    logDialogRefusal(__LINE__, "js_dialog");
    return context->thisObject();
}

QScriptValue VornServer::js_trayMessage(QScriptContext* context, QScriptEngine*)
{
    logDialogRefusal(__LINE__, "js_trayMessage");
    return context->thisObject();
}
