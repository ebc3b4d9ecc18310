// The desktop edition layer: the edition hooks of the server in VornGui. The
// tray and message calls go to the main window while it exists; the modal
// boxes and choosers open in the GUI thread only.

#include "vornserver.h"
#include "vornserver_p.h"

#include <QCoreApplication>
#include <QScriptContext>
#include <QScriptEngine>
#include <QTimer>

#include "vorndesktopdialogs.h"
#include "vorndesktopshell.h"
#include "vornhaltwait.h"
#include "vornlog.h"
#include "vornpost.h"
#include "vornprocess.h"
#include "vornversion.h"

namespace {

const char* const kProduct = VORN_PRODUCT;
const char* const kGuiProgram = "VornGui";
const char* const kApplicationName = "Gui";
const char* const kOrganisation = "Vorn2";
const char* const kOrganisationDomain = "vorn.localdomain";

// The halt polls at this interval instead of blocking, so the event loop can go on closing windows
// and finishing scripts.
constexpr int waitEvalStepMs = 33;
constexpr int haltDelayMs = 10;

} // namespace

void VornServer::setApplicationIdentity()
{
    // Only the object name needs a living application object; the setters below are static and
    // work without one.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->setObjectName(QLatin1String(kProduct));
    QCoreApplication::setOrganizationDomain(QLatin1String(kOrganisationDomain));
    QCoreApplication::setApplicationVersion(QLatin1String(VORN_VERSION));
    // Qt builds its default settings and data paths from the organisation and application names,
    // so changing either makes a default QSettings look in another place.
    QCoreApplication::setOrganizationName(QLatin1String(kOrganisation));
    QCoreApplication::setApplicationName(QLatin1String(kApplicationName));
}

bool VornServer::gui() const
{
    return true;
}

int VornServer::isGuiApp()
{
    return 1;
}

bool VornServer::isService() const
{
    return false;
}

QString VornServer::serviceName() const
{
    // A name is returned here although isService() is false in this edition.
    return VornProcess::appOrServiceName();
}

QString VornServer::serviceNameExt() const
{
    return tr("Приложение: %1").arg(QLatin1String(kGuiProgram));
}

// Message windows, halted debuggers and busy posts are waited for, but no
// longer than timeout_end: a halt always halts.
void VornServer::waitEvalFinish()
{
    // An invalid timer means that no wait is running. Only the first pass starts it, so the limit
    // counts from the first call and not from the latest poll.
    if (!d->haltWait.isValid())
        d->haltWait.start();
    VornDesktopShell* shell = VornDesktopShell::instance();
    // The windows are asked to close on every pass, which also catches those opened since the last
    // one. Without a shell no window counts as open.
    const bool windowsOpen = shell && shell->closeAllMessages() > 0;
    const bool busy = windowsOpen || !VornHaltWait::settled(statusInt()) || postsEvaluating();
    // With a limit of 1000 ms, a pass at 990 ms that finds something busy polls once more, and the
    // pass after it goes on to the halt.
    if (busy && d->haltWait.elapsed() < timeout_end()) {
        QTimer::singleShot(waitEvalStepMs, this, &VornServer::waitEvalFinish);
        return;
    }
    // Being busy at this point can only mean that the time ran out.
    if (busy)
        VLOG(tr("скрипты и окна не закончили работу за %1 мс, останов").arg(timeout_end()), LogFailure);
    // Clearing the timer gives a later halt request its full waiting time again.
    d->haltWait.invalidate();
    QTimer::singleShot(haltDelayMs, this, &VornServer::halt);
}

int VornServer::resumeDebuggers()
{
    // A post whose script ended during this very call still counts, so 0 means that nothing had to
    // be continued and nothing is evaluating.
    int busy = 0;
    // The posts are resumed one after another and each may take about five seconds, so three that
    // stay halted can hold this call for about fifteen. Events are served meanwhile, so other
    // slots may run in between.
    d->parts.posts.forEachLive(VornPostRegistry::Order::Reverse, [&busy](VornPost* post) {
        if (post->resumeDebugger())
            ++busy;
        return true;
    });
    return busy;
}

void VornServer::dialogCritical(const QString& text, const QString& title)
{
    VornDesktopDialogs::messageBox(VornDesktopDialogs::Critical, text, title);
}

void VornServer::connectGuiSignals(VornPost* post)
{
    // Each signal of the post is passed on as the server's own, so a listener connects to the
    // server once and not to every post. Call this once per post: a second call would deliver
    // every signal twice.
    connect(post, &VornPost::sig_debugger_add, this, &VornServer::sig_debugger_add);
    connect(post, &VornPost::sig_debugger_rem, this, &VornServer::sig_debugger_rem);
    connect(post, &VornPost::sig_menu_add, this, &VornServer::sig_menu_add);
    connect(post, &VornPost::sig_menu_sep, this, &VornServer::sig_menu_sep);
    connect(post, &VornPost::sig_menu_clear, this, &VornServer::sig_menu_clear);
}

void VornServer::deleteTray()
{
    // The pointer is read once, so the check and the call use the same shell even if setInstance()
    // runs in between.
    if (VornDesktopShell* shell = VornDesktopShell::instance())
        shell->deleteTray();
}

// A script thread gets the refusal as its error; other callers find it in
// the log.
void VornServer::refuseOutsideGuiThread(const char* function)
{
    if (QScriptContext* caller = context()) {
        // The returned script value is dropped because the choosers return a QString; the error
        // reaches the script through its context.
        VornDesktopDialogs::refuseOutsideGuiThread(caller, QLatin1String(function));
        return;
    }
    VLOG(tr("%1: окна открываются только в главном потоке").arg(QLatin1String(function)), LogFailure);
}

QString VornServer::getExistingDirectory(const QString& defDir, const QString& title)
{
    // The thread is checked before any widget code runs. A refused call returns a null string
    // besides the error or log entry.
    if (!VornDesktopDialogs::inGuiThread()) {
        refuseOutsideGuiThread("getExistingDirectory");
        return QString();
    }
    return VornDesktopDialogs::existingDirectory(defDir, title);
}

QString VornServer::getOpenFileName(const QString& defDir, const QString& title, const QString& mask)
{
    if (!VornDesktopDialogs::inGuiThread()) {
        refuseOutsideGuiThread("getOpenFileName");
        return QString();
    }
    return VornDesktopDialogs::openFileName(defDir, title, mask);
}

void VornServer::trayToolTipe(const QString& msg)
{
    if (VornDesktopShell* shell = VornDesktopShell::instance())
        shell->trayToolTipe(msg);
}

void VornServer::trayIco(const QString& msg)
{
    if (VornDesktopShell* shell = VornDesktopShell::instance())
        shell->trayIco(msg);
}

// Accepted silently: unlike the service build, this edition logs nothing for it.
void VornServer::startTopMost(int, qlonglong)
{
}

void VornServer::stopTopMost()
{
}

// The signature is the one QScriptEngine expects of a native function. The arguments travel in the
// context, so the engine parameter is not needed.
QScriptValue VornServer::js_dialog(QScriptContext* context, QScriptEngine*)
{
    return VornDesktopDialogs::scriptDialog(context);
}

QScriptValue VornServer::js_trayMessage(QScriptContext* context, QScriptEngine*)
{
    return VornDesktopDialogs::scriptTrayMessage(context);
}
