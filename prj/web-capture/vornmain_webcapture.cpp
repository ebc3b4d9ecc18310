#include <QApplication>
#include <QDir>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QUrl>

#include <cstdio>

#include "framecapture.h"
#include "vorncapturesize.h"
#include "vornprogrampaths.h"
#include "vornwebenginesandbox.h"

namespace {

const char kExampleUrl[] = "https://www.debian.org/";
const char kExampleFile[] = "debian.png";

void printExample(const char* program)
{
    std::printf("Example: \n");
    std::printf("  %s %s %s\n", program, kExampleUrl, kExampleFile);
    std::printf("  or\n");
    std::printf("  %s %s %s 800x600\n", program, kExampleUrl, kExampleFile);
    std::printf("\n");
}

void printUsage(const char* program)
{
    std::printf("Capture a web page and save in images\n");
    std::printf("Usage:\n");
    std::printf("  %s <url> <outputfile> <1024x786>\n", program);
    std::printf("\n");
    std::printf("Notes:\n");
    std::printf("  'url' is the URL of the web page to be captured\n");
    std::printf("  'outputfile' is the image files to be generated\n");
    std::printf("  'size' is the size image to be generated\n");
    std::printf("\n");
    printExample(program);
    std::printf("Result:\n");
    std::printf("  %s (full page)\n", kExampleFile);
}

void prepare(QApplication& app)
{
    app.setObjectName(QStringLiteral("Vorn"));
    VornProgramPaths::enterApplicationDir();
    VornProgramPaths::addLibraryPaths();
    app.setOrganizationDomain(QStringLiteral("vorn.example"));
    app.setApplicationVersion(QStringLiteral("2.9.1.1063"));
    app.setOrganizationName(QStringLiteral("Vorn2"));
    app.setApplicationName(QStringLiteral("VornWebCapture").mid(4));
    app.setQuitOnLastWindowClosed(false);
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 3) {
        printUsage(argv[0]);
        return 0;
    }
    const QUrl url = QUrl::fromUserInput(QString::fromLatin1(argv[1]));
    const QString fileName = QString::fromLatin1(argv[2]);
    const VornCaptureSize size = VornCaptureSize::parse(argc > 3 ? QString::fromLatin1(argv[3]) : QStringLiteral("1024x786"));
    // A size that cannot be made is a failure the caller must see.
    if (!size.valid) {
        printExample(argv[0]);
        return 1;
    }
    // Start-up makes the program's folder the working one; the caller's
    // relative output name stays the caller's.
    const QString callerFolder = QDir::currentPath();
    // The web engine's frames reach a painted image only when Qt Quick
    // renders in software: under a display without GPU (Xvfb) the GL path
    // hands QWidget::render an empty view.
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    VornWebEngineSandbox::offForRoot();
    QApplication app(argc, argv);
    prepare(app);
    FrameCapture capture(callerFolder);
    QObject::connect(&capture, &FrameCapture::finished, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    capture.load(url, fileName, size.width, size.height);
    const int loop = app.exec();
    return (loop | capture.exitCode()) != 0 ? 1 : 0;
}
