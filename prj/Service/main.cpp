#include <QString>

#include <cstdio>

#include "signalpipe.h"
#include "vornservice.h"

namespace {

const char* const defaultServiceName = "VornService";

// The name follows the first "-n"; the server reads it again by itself.
QString serviceNameFromArguments(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (QString::fromLocal8Bit(argv[i]).compare(QLatin1String("-n"), Qt::CaseInsensitive) != 0)
            continue;
        if (i + 1 < argc)
            return QString::fromLocal8Bit(argv[i + 1]);
        break;
    }
    return QString();
}

} // namespace

int main(int argc, char** argv)
{
    if (!SignalPipe::install()) {
        std::fputs("Cannot install SIGINT/SIGTERM handlers\n", stderr);
        return 1;
    }
    QString name = serviceNameFromArguments(argc, argv);
    if (name.isEmpty())
        name = QLatin1String(defaultServiceName);

    int result;
    {
        VornService service(argc, argv, name);
        result = service.exec();
        // A signal that comes after the event loop ends the process as usual.
        SignalPipe::uninstall();
    }
    return result;
}
