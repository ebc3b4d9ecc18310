// A stand-in program for the fixture's own test: reports where it runs and
// what it sees, then waits for SIGTERM.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <unistd.h>

static int g_pipe[2];

static void onTerm(int) { (void)!::write(g_pipe[1], "t", 1); }

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    (void)!::pipe(g_pipe);
    std::signal(SIGTERM, onTerm);
    QSocketNotifier notifier(g_pipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
        std::printf("bye\n");
        std::fflush(stdout);
        app.exit(3);
    });
    QFile config(QStringLiteral("../etc/vorn.xml"));
    const bool configured = config.exists();
    std::printf("cwd=%s user=%s config=%d\n", qPrintable(QDir::currentPath()), qgetenv("USER").constData(), configured);
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
