/*
 * Carries a signal from the handler into the event loop through a pipe, then stops the server from
 * there. install creates the pipe and sets on_signal, and must run before a VornKepSignals is
 * built, because the constructor watches the pipe's reading end. on_signal writes the number,
 * activated reads it, and handle logs it and halts the server. A fault takes the short way:
 * on_signal prints a line and ends the process.
 */
#include "vornkepsignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "vornkepstreamer.h"
#include "vornlog.h"

namespace {

constexpr int deleteDelayMs = 10;
const int handledSignals[] = {SIGINT, SIGILL, SIGFPE, SIGSEGV, SIGTERM, SIGABRT};

// A handler may read this type safely at any moment. -1 means that there is no pipe, and on_signal
// then ends the process directly.
volatile sig_atomic_t pipeEnds[2] = {-1, -1};

// SI_USER and SI_QUEUE mark a signal sent by a process, so the handler may return. After a real
// fault, returning would run the failing instruction again.
bool deferrable(int number, const siginfo_t* info)
{
    return number == SIGINT || number == SIGTERM || (info && (info->si_code == SI_USER || info->si_code == SI_QUEUE));
}

void writeText(const char* text)
{
    const ssize_t written = ::write(STDERR_FILENO, text, std::strlen(text));
    (void)written;
}

// Signal context: a write of one byte, or the last words of a fault.
void on_signal(int number, siginfo_t* info, void*)
{
    // The interrupted code may be about to read errno, so the write must not change it.
    const int savedErrno = errno;
    if (deferrable(number, info) && pipeEnds[1] >= 0) {
        const char byte = char(number);
        const ssize_t written = ::write(pipeEnds[1], &byte, 1);
        (void)written;
        errno = savedErrno;
        return;
    }
    // Plain write and _exit are allowed in a handler; stdio and the exit handlers that exit would
    // run are not.
    writeText("handle the signal '");
    writeText(VornKepSignals::text(number));
    writeText("' - stop programm\n");
    ::_exit(number);
}

// Without O_NONBLOCK a full pipe could block the handler, and the reading loop in activated would
// hang once the pipe is empty. FD_CLOEXEC keeps both ends out of programs started later.
bool setFlags(int fd)
{
    const int status = ::fcntl(fd, F_GETFL);
    const int descriptor = ::fcntl(fd, F_GETFD);
    return status != -1 && descriptor != -1 && ::fcntl(fd, F_SETFL, status | O_NONBLOCK) != -1
        && ::fcntl(fd, F_SETFD, descriptor | FD_CLOEXEC) != -1;
}

} // namespace

bool VornKepSignals::install()
{
    int ends[2];
    if (::pipe(ends) != 0)
        return false;
    if (!setFlags(ends[0]) || !setFlags(ends[1])) {
        ::close(ends[0]);
        ::close(ends[1]);
        return false;
    }
    // The ends are stored before the handlers are set, so the first signal already finds the pipe.
    pipeEnds[0] = ends[0];
    pipeEnds[1] = ends[1];
    bool all = true;
    for (const int number : handledSignals) {
        struct sigaction action = {};
        action.sa_sigaction = on_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        // The call stands before "&& all", so one failure does not keep the remaining handlers
        // from being set.
        all = ::sigaction(number, &action, nullptr) == 0 && all;
    }
    return all;
}

const char* VornKepSignals::text(int number)
{
    switch (number) {
    case SIGINT:
        return "SIGINT interrupt";
    case SIGILL:
        return "SIGILL illegal instruction";
    case SIGABRT:
        return "SIGABRT 'abnormal termination triggered by abort call'";
    case SIGFPE:
        return "SIGFPE floating point exception";
    case SIGSEGV:
        return "SIGSEGV segment violation";
    case SIGTERM:
        return "SIGTERM 'Software termination signal from kill'";
    default:
        return "";
    }
}

VornKepSignals::VornKepSignals(QObject* parent)
    : QObject(parent)
    , m_notifier(new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this))
{
    m_notifier->setEnabled(pipeEnds[0] >= 0);
    connect(m_notifier, &QSocketNotifier::activated, this, &VornKepSignals::activated);
}

void VornKepSignals::activated()
{
    char bytes[16];
    ssize_t count;
    // Several signals may be waiting, so the pipe is read until it is empty.
    while ((count = ::read(pipeEnds[0], bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < count; ++i)
            handle(static_cast<unsigned char>(bytes[i]));
    }
}

// SIGINT stops in order: halt, then the server's deletion ends the loop.
// Every other signal ends the process with its number.
void VornKepSignals::handle(int number)
{
    logMsg(nullptr, __FILE__, __LINE__, "sig_handler",
           QStringLiteral("handle the signal '%1' - stop programm").arg(QLatin1String(text(number))), LogFailure, true);
    // SIGINT counts as a regular stop with exit code 0; SIGTERM, for example, keeps its number.
    const int recorded = number == SIGINT ? 0 : number;
    QCoreApplication* app = QCoreApplication::instance();
    QObject* server = app ? app->findChild<QObject*>(QStringLiteral("server")) : nullptr;
    if (server) {
        // The number must be stored before the server dies, as VornService reads it when the
        // server is destroyed.
        VornKepStreamer::setStopSignal(recorded);
        QMetaObject::invokeMethod(server, "halt", Qt::AutoConnection);
        QTimer::singleShot(deleteDelayMs, server, &QObject::deleteLater);
    }
    if (recorded != 0)
        std::exit(recorded);
}
