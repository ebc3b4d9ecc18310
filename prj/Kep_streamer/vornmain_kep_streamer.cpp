/*
 * Prepares signals and logging, picks the service name and hands control to VornService until it
 * ends. The handlers come first, so that a signal during the rest of the start is already caught;
 * failing to set them is reported but does not stop the start.
 */
#include <QString>

#include <cstdio>

#include "vornkepsignals.h"
#include "vornlog.h"
#include "vornservice.h"

namespace {

constexpr int startThreshold = 2;

// The first "-n" names the service; the kit reads the rest of the line.
QString serviceName(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        // A "-n" at the end of the line yields an empty name, and main then takes the default
        // label.
        if (QString::fromLocal8Bit(argv[i]).compare(QLatin1String("-n"), Qt::CaseInsensitive) == 0)
            return i + 1 < argc ? QString::fromLocal8Bit(argv[i + 1]) : QString();
    }
    return QString();
}

} // namespace

int main(int argc, char** argv)
{
    if (!VornKepSignals::install())
        std::fputs("Cannot install the signal handlers\n", stderr);
    setLogCodec(QStringLiteral("UTF-8"));
    setLogThreshold(startThreshold);
    setLogQueueCapacity(0);
    setLogName(QStringLiteral("kep"));

    QString name = serviceName(argc, argv);
    if (name.isEmpty())
        name = QLatin1String(VornService::defaultLabel);
    VornService service(argc, argv, name);
    return service.exec();
}
