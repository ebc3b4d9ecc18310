/*
 * Plays a serial device on a pseudo-terminal from its own thread. The thread collects a request,
 * records it, asks the responder for an answer and writes that chunk by chunk, until the
 * destructor stops it. The mutex guards the responder and the recorded requests, which the test's
 * thread also uses.
 */
#include "ptydevice.h"

#include <QElapsedTimer>

#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

namespace {

constexpr int kQuietMs = 4;

} // namespace

PtyDevice::PtyDevice(Responder responder, Timing timing)
    : m_timing(timing)
    , m_responder(std::move(responder))
{
    start();
}

PtyDevice::~PtyDevice()
{
    // The thread uses the members, so it must end before they are destroyed. The flag is not
    // checked while an answer is being sent, so the wait lasts until its last chunk is written.
    m_stop = true;
    wait();
}

void PtyDevice::setResponder(Responder responder)
{
    QMutexLocker lock(&m_mutex);
    m_responder = std::move(responder);
}

void PtyDevice::send(const QByteArray& bytes)
{
    // Written from the caller's thread without the lock, so these bytes can fall between two
    // chunks of an answer.
    m_pty.writeMaster(bytes);
}

QByteArrayList PtyDevice::requests()
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

QByteArrayList PtyDevice::echo(const QByteArray& request)
{
    return {request};
}

QByteArray PtyDevice::takeRequest()
{
    QByteArray request;
    while (!m_stop) {
        pollfd fd{m_pty.master(), POLLIN, 0};
        // The 20 ms limit lets an idle thread notice the stop; once bytes have come, 4 ms of quiet
        // end the request.
        const int ready = poll(&fd, 1, request.isEmpty() ? 20 : kQuietMs);
        if (ready <= 0 || !(fd.revents & POLLIN)) {
            if (!request.isEmpty())
                return request;
            // A hangup makes poll return at once, and without the pause the loop would spin.
            if (ready > 0)
                QThread::msleep(5);
            continue;
        }
        const int size = requestSize;
        char buffer[4096];
        // With a request size of 8 and 11 bytes waiting, 8 are read and 3 stay for the next
        // request.
        const ssize_t n = ::read(m_pty.master(), buffer, size > 0 ? size_t(size - request.size()) : sizeof buffer);
        if (n > 0)
            request.append(buffer, int(n));
        if (size > 0 && request.size() >= size)
            return request;
    }
    return request;
}

void PtyDevice::run()
{
    if (m_timing == Timing::Own) {
        sched_param param{};
        param.sched_priority = sched_get_priority_min(SCHED_FIFO);
        // The result is ignored: if the system refuses, the thread runs on with its ordinary
        // scheduling.
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    }
    while (!m_stop) {
        const QByteArray request = takeRequest();
        if (request.isEmpty())
            continue;
        Responder responder;
        {
            QMutexLocker lock(&m_mutex);
            m_requests << request;
            // The copy lets the responder run without the lock, so a slow one does not block
            // requests() or setResponder().
            responder = m_responder;
        }
        const QByteArrayList answer = responder ? responder(request) : QByteArrayList();
        for (int i = 0; i < answer.size(); ++i) {
            if (i > 0)
                QThread::msleep(ulong(gapMs));
            m_pty.writeMaster(answer.at(i));
        }
    }
}
