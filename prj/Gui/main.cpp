#include <QApplication>
#include <QDir>

#include "vorndesktopconstructors.h"
#include "vornmainwindow.h"
#include "vornprocess.h"
#include "vornwebenginesandbox.h"

int main(int argc, char** argv)
{
    VornWebEngineSandbox::offForRoot();
    // Web views share one GL context with the widgets.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    app.setObjectName(QStringLiteral("Vorn"));
    const QString dir = QCoreApplication::applicationDirPath();
    QDir::setCurrent(dir);
    VornProcess::setProgramDirPath(dir);
    VornProcess::extendLibraryPaths();
    VornDesktopConstructors::add();
    int result;
    {
        VornMainWindow window;
        result = app.exec();
    }
    return result;
}
