/*
 * Turns the first byte in the signal pipe into a stop of the service. An event filter on the
 * notifier catches its socket event and calls activated(), which empties the pipe, switches the
 * notifier off, logs the signal and stops the service.
 */
#include "unixsignalbridge.h"

#include <QEvent>
#include <QSocketNotifier>

#include <csignal>
#include <unistd.h>

#include "qtservicebase.h"
#include "signalpipe.h"
#include "vornlog.h"

namespace {

constexpr int readChunk = 32;

} // namespace

UnixSignalBridge::UnixSignalBridge(QtServiceBase* service, QObject* parent)
    : QObject(parent)
    , m_service(service)
    , m_notifier(new QSocketNotifier(SignalPipe::readEnd(), QSocketNotifier::Read, this))
{
    m_notifier->installEventFilter(this);
}

bool UnixSignalBridge::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true keeps the event from the notifier itself, so its own signal is not emitted as
    // well.
    if (watched == m_notifier && event->type() == QEvent::SockAct) {
        activated();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void UnixSignalBridge::activated()
{
    char buffer[readChunk];
    int signalNumber = 0;
    bool first = true;
    ssize_t count;
    // The loop ends when read() gives 0 or -1, so the read end has to be non-blocking: otherwise
    // the call after the last byte would wait.
    while ((count = ::read(SignalPipe::readEnd(), buffer, sizeof buffer)) > 0) {
        // With the bytes 15 and 2 the signal is 15, SIGTERM; any other first byte is logged as
        // SIGINT.
        if (first)
            signalNumber = static_cast<unsigned char>(buffer[0]);
        first = false;
    }
    // Later signals only add bytes to the pipe: the stop runs once.
    m_notifier->setEnabled(false);
    const QString name = signalNumber == SIGTERM ? QStringLiteral("SIGTERM") : QStringLiteral("SIGINT");
    logMsg(nullptr, __FILE__, __LINE__, "activated",
           QStringLiteral("handle the signal '%1' - stop program").arg(name), 0, true);
    m_service->stop();
}
