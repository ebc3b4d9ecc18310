/*
 * Starts the desktop program in a fixed order: the display check, the signal handlers and the
 * settings that must precede QApplication, then the paths, then the main window and its event
 * loop. The exit code is the loop's, or 1 when the display check or the handlers fail.
 */
#include <QApplication>
#include <QDir>

#include <cstdio>

#include "signalpipe.h"
#include "unixsignalbridge.h"
#include "vorndesktopconstructors.h"
#include "vorndisplaycheck.h"
#include "vornmainwindow.h"
#include "vornprocess.h"
#include "vornwebenginesandbox.h"

int main(int argc, char** argv)
{
    const QString refusal = VornDisplayCheck::refusal(argc, argv);
    if (!refusal.isEmpty()) {
        std::fprintf(stderr, "%s\n", refusal.toUtf8().constData());
        return 1;
    }
    if (!SignalPipe::install()) {
        std::fputs("Cannot install SIGINT/SIGTERM handlers\n", stderr);
        return 1;
    }
    VornWebEngineSandbox::offForRoot();
    // Web views share one GL context with the widgets.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // Set before the window is built, which puts this name in its titles and tool tips.
    app.setObjectName(QStringLiteral("Vorn"));
    const QString dir = QCoreApplication::applicationDirPath();
    QDir::setCurrent(dir);
    VornProcess::setProgramDirPath(dir);
    VornProcess::extendLibraryPaths();
    VornDesktopConstructors::add();
    int result;
    {
        // The inner scope destroys the bridge and then the window while app still exists.
        VornMainWindow window;
        UnixSignalBridge bridge(nullptr);
        QObject::connect(&bridge, &UnixSignalBridge::stopRequested, &window, &VornMainWindow::quitWithoutAsking);
        result = app.exec();
        // A signal that comes after the event loop ends the process as usual.
        SignalPipe::uninstall();
    }
    return result;
}
