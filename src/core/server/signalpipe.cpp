/*
 * Turns SIGINT and SIGTERM into bytes on a pipe, so that ordinary code can read them outside
 * signal context. install() stores both descriptors in pipeEnds before it sets a handler, because
 * on_signal takes the write end from there. uninstall() goes the other way round: the handlers go
 * first, then the descriptors close. An end that is not open is -1.
 */
#include "signalpipe.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Read in signal context, hence an atomic signal type.
volatile sig_atomic_t pipeEnds[2] = {-1, -1};

// Signal context: only a write of one byte, errno kept for the interrupted code.
void on_signal(int signalNumber)
{
    const int savedErrno = errno;
    const int writeEnd = pipeEnds[1];
    if (writeEnd >= 0) {
        const char byte = char(signalNumber);
        const ssize_t written = ::write(writeEnd, &byte, 1);
        (void)written;
    }
    errno = savedErrno;
}

// F_SETFL and F_SETFD replace the whole set of flags, so the present ones are read first. With
// O_NONBLOCK a full pipe makes the handler's write fail instead of hanging the interrupted code.
bool addFlags(int fd)
{
    const int statusFlags = ::fcntl(fd, F_GETFL);
    const int descriptorFlags = ::fcntl(fd, F_GETFD);
    return statusFlags != -1 && descriptorFlags != -1
        && ::fcntl(fd, F_SETFL, statusFlags | O_NONBLOCK) != -1
        && ::fcntl(fd, F_SETFD, descriptorFlags | FD_CLOEXEC) != -1;
}

bool installHandler(int signalNumber)
{
    struct sigaction action = {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(signalNumber, &action, nullptr) == 0;
}

void restoreDefault(int signalNumber)
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signalNumber, &action, nullptr);
}

} // namespace

bool SignalPipe::install()
{
    int ends[2];
    if (::pipe(ends) != 0)
        return false;
    pipeEnds[0] = ends[0];
    pipeEnds[1] = ends[1];
    if (!addFlags(ends[0]) || !addFlags(ends[1]) || !installHandler(SIGINT)) {
        closeEnds();
        return false;
    }
    // SIGINT already has its handler here, so it is taken back before the pipe closes.
    if (!installHandler(SIGTERM)) {
        restoreDefault(SIGINT);
        closeEnds();
        return false;
    }
    return true;
}

void SignalPipe::uninstall()
{
    restoreDefault(SIGINT);
    restoreDefault(SIGTERM);
    closeEnds();
}

int SignalPipe::readEnd()
{
    return pipeEnds[0];
}

void SignalPipe::closeEnds()
{
    for (int i = 0; i < 2; ++i) {
        if (pipeEnds[i] >= 0)
            ::close(pipeEnds[i]);
        pipeEnds[i] = -1;
    }
}
