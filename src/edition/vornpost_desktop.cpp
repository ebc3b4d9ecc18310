// The post's edition hooks in VornGui: the script debugger window, the
// companion value types and the GUI classes installed by name.

#include "vornpost.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QIcon>
#include <QMainWindow>
#include <QScriptEngine>
#include <QScriptEngineDebugger>
#include <QThread>

#include "vornguiconstructors.h"
#include "vornlog.h"
#include "vornnamedconstructors.h"
#include "vornserver.h"
#include "vornserversettings.h"
#include "vornversion.h"

namespace {

const char* const kDebuggerSuffix = "_Debugger";
const char* const kWindowSuffix = "_window";

// While a halted script is let go, the GUI thread keeps serving in slices.
void processEventsFor(int totalMs, int sliceMs)
{
    QElapsedTimer clock;
    clock.start();
    do {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, sliceMs);
        // The sleep keeps the loop from spinning when no events are pending. The body runs before
        // the time is checked, so even a total of 0 gives one pass.
        QThread::msleep(static_cast<unsigned long>(sliceMs));
    } while (clock.elapsed() < totalMs);
}

QString debuggerTitle()
{
    // The five values go in through one arg call, so a percent sign inside one of them is not
    // taken for a placeholder. Without an application object the name part is empty.
    const QCoreApplication* app = QCoreApplication::instance();
    return QStringLiteral("%1 v.%2 (qt%3.%4.%5)")
        .arg(app ? app->objectName() : QString(), QLatin1String(VORN_VERSION), QLatin1String(VORN_QT_TAG),
             QLatin1String(VORN_COMPILER_TAG), QStringLiteral(VORN_BUILD_ARCH));
}

void installNamed(QScriptEngine* engine, std::initializer_list<const char*> names)
{
    // A name that has no installer is skipped without a log entry.
    for (const char* name : names) {
        if (const VornNamedConstructors::Installer installer = VornNamedConstructors::find(QLatin1String(name)))
            installer(engine);
    }
}

bool isGlobalFunction(QScriptEngine* engine, const QString& name)
{
    return engine->globalObject().property(name).isFunction();
}

} // namespace

// The debugger is not kept in a member but looked up by name among the post's direct children:
// post "main" owns "main_Debugger". The post must therefore keep its objectName while a debugger
// exists.
static QScriptEngineDebugger* postDebugger(const VornPost* post)
{
    return post->findChild<QScriptEngineDebugger*>(post->objectName() + QLatin1String(kDebuggerSuffix),
                                                   Qt::FindDirectChildrenOnly);
}

void VornPost::debuger(bool on)
{
    QScriptEngineDebugger* debugger = postDebugger(this);
    if (!on) {
        m_debugging = false;
        if (!debugger)
            return;
        QElapsedTimer clock;
        clock.start();
        // One Continue may not be enough, since the script can halt again at the next breakpoint.
        // It is triggered about every 50 ms until the script ends, the debugger leaves
        // RunningState or a second has passed.
        while (isEvaluating() && clock.elapsed() < 1000 && debugger->state() == QScriptEngineDebugger::RunningState) {
            debugger->action(QScriptEngineDebugger::ContinueAction)->trigger();
            processEventsFor(50, 10);
        }
        debugger->detach();
        // The signal goes out while the debugger and its window still exist. The window is reached
        // through the debugger, so its deletion is queued before the debugger is deleted.
        emit sig_debugger_rem(objectName());
        debugger->standardWindow()->deleteLater();
        delete debugger;
        return;
    }
    m_profilingLevel = 0;
    if (!debugger) {
        // The setup below runs once per debugger. A further debuger(true) finds the existing one
        // and only interrupts and shows it.
        m_debugging = true;
        debugger = new QScriptEngineDebugger(this);
        const VornServer* server = qobject_cast<VornServer*>(serverObject());
        VornServerSettings::installTranslator(debugger, QStringLiteral("qtscript"), server ? server->language() : QString());
        debugger->setAutoShowStandardWindow(true);
        QMainWindow* window = debugger->standardWindow();
        window->setParent(nullptr);
        window->setWindowIcon(QIcon(QStringLiteral(":/img/debugger.png")));
        window->setWindowTitle(debuggerTitle());
        // This name must be built exactly as postDebugger() looks it up, or the next call would
        // create a second debugger.
        debugger->setObjectName(objectName() + QLatin1String(kDebuggerSuffix));
        window->setObjectName(debugger->objectName() + QLatin1String(kWindowSuffix));
        emit sig_debugger_add(window, objectName());
        // Without an engine the debugger and its window are still created, only nothing is
        // attached.
        if (QScriptEngine* eng = scriptEngine())
            debugger->attachTo(eng);
    }
    debugger->action(QScriptEngineDebugger::InterruptAction)->trigger();
    if (debugger->standardWindow()->isHidden())
        debugger->standardWindow()->show();
}

void VornPost::detachDebugger()
{
    // Only the tie to the engine is cut here; the debugger object and its window stay until
    // debuger(false) or the end of the post.
    if (QScriptEngineDebugger* debugger = postDebugger(this))
        debugger->detach();
}

// Lets a halted script go on for up to five seconds and tells whether the post counts as busy. A
// script that ends after the first Continue still gives true, because this call had to continue
// it; the next call then gives false.
bool VornPost::resumeDebugger()
{
    QScriptEngineDebugger* debugger = postDebugger(this);
    bool continued = false;
    if (debugger && debugger->state() == QScriptEngineDebugger::RunningState) {
        QElapsedTimer clock;
        clock.start();
        while (debugger->state() == QScriptEngineDebugger::RunningState && clock.elapsed() < 5000) {
            debugger->action(QScriptEngineDebugger::ContinueAction)->trigger();
            processEventsFor(25, 8);
            continued = true;
            if (!isEvaluating())
                break;
        }
    }
    return continued || isEvaluating();
}

void VornPost::setRelatedFunc(QScriptEngine* eng)
{
    if (!eng)
        return;
    VLOG(tr("установка сопутствующих объектов в скрипт"), LogWarning);
    // The first class of each set stands for the whole set. An engine that already has QChar but
    // no QBrush gets only the second set, and a repeated call installs nothing.
    if (!isGlobalFunction(eng, QStringLiteral("QChar")))
        installNamed(eng, {"QChar", "QHostAddress", "QPoint", "QRect", "QSize", "QUrl"});
    if (!isGlobalFunction(eng, QStringLiteral("QBrush")))
        installNamed(eng, {"QBrush", "QColor", "QCursor", "QFont", "QPalette", "QPolygon", "QRegion", "QSizePolicy"});
}

bool VornPost::install_gui(QScriptValue varClassName)
{
    bool present = false;
    QScriptEngine* eng = guiInstallEngine(varClassName, present);
    if (!eng)
        return false;
    // With the flag set the call succeeds without running an installer, so asking again for the
    // same class is no error.
    if (present)
        return true;
    const QString name = varClassName.toString();
    const QVector<VornGuiConstructors::Installer> installers = VornGuiConstructors::find(name);
    if (installers.isEmpty()) {
        VLOG(tr("не найдена обертка для '%1'").arg(name), LogFailure);
        return false;
    }
    // The installers run in the order they were registered, since one name may stand for several
    // constructors.
    for (const VornGuiConstructors::Installer installer : installers)
        installer(eng);
    return true;
}

bool VornPost::installGuiClass(const QScriptValue& varClassName)
{
    return install_gui(varClassName);
}
