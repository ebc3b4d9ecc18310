/*
 * Has the evaluation aborter watch the read end of the signal pipe for as long as the bridge
 * lives. When the watch fires, activated drains the pipe, logs the signal and emits stopRequested.
 */
#include "unixsignalbridge.h"

#include <csignal>
#include <unistd.h>

#include "signalpipe.h"
#include "vornevalaborter.h"
#include "vornlog.h"

namespace {

constexpr int readChunk = 32;

} // namespace

UnixSignalBridge::UnixSignalBridge(QObject* parent)
    : QObject(parent)
{
    // The slot is given by its name as text, so renaming activated means changing this string too.
    VornEvalAborter::instance().watchReadable(SignalPipe::readEnd(), tr("сигнал останова"), this, "activated");
}

UnixSignalBridge::~UnixSignalBridge()
{
    VornEvalAborter::instance().unwatch();
}

void UnixSignalBridge::activated()
{
    char buffer[readChunk];
    // Stays 0 when nothing could be read; the log names SIGINT for that, as for each value other
    // than SIGTERM.
    int signalNumber = 0;
    bool first = true;
    ssize_t count;
    while ((count = ::read(SignalPipe::readEnd(), buffer, sizeof buffer)) > 0) {
        if (first)
            signalNumber = static_cast<unsigned char>(buffer[0]);
        first = false;
    }
    // The watch fires once: later signals only add bytes to the pipe.
    const QString name = signalNumber == SIGTERM ? QStringLiteral("SIGTERM") : QStringLiteral("SIGINT");
    logMsg(nullptr, __FILE__, __LINE__, "activated",
           QStringLiteral("handle the signal '%1' - stop program").arg(name), LogError, true);
    emit stopRequested();
}
