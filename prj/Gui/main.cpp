#include <QApplication>
#include <QDir>

#include <unistd.h>

#include "vorndesktopconstructors.h"
#include "vornmainwindow.h"
#include "vornprocess.h"

int main(int argc, char** argv)
{
    // The web engine's sandbox refuses to start as root; an ordinary user
    // keeps it.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Web views share one GL context with the widgets.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    app.setObjectName(QStringLiteral("Vorn"));
    const QString dir = QCoreApplication::applicationDirPath();
    QDir::setCurrent(dir);
    VornProcess::setProgramDirPath(dir);
    VornDesktopConstructors::add();
    int result;
    {
        VornMainWindow window;
        result = app.exec();
    }
    return result;
}
