/*
 * Runs the service process: installs the signal handlers, takes the service name from the
 * arguments or falls back to the default, and returns the exit code of the service's loop.
 */
#include <QString>
#include <QStringList>

#include <cstdio>

#include "signalpipe.h"
#include "vorncommandline.h"
#include "vornservice.h"

namespace {

const char* const defaultServiceName = "VornService";

QStringList argumentList(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

} // namespace

int main(int argc, char** argv)
{
    if (!SignalPipe::install()) {
        std::fputs("Cannot install SIGINT/SIGTERM handlers\n", stderr);
        return 1;
    }
    QString name = VornCommandLine::serviceName(argumentList(argc, argv));
    if (name.isEmpty())
        name = QLatin1String(defaultServiceName);

    // Declared outside the block so that the exit code outlives the service, which is destroyed at
    // the block's end.
    int result;
    {
        VornService service(argc, argv, name);
        result = service.exec();
        // A signal that comes after the event loop ends the process as usual.
        SignalPipe::uninstall();
    }
    return result;
}
