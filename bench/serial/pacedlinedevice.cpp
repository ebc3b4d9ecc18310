#include "pacedlinedevice.h"

#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr int kBitsPerChar = 10;
constexpr double kFrameEndChars = 3.5;
constexpr int kPollMs = 20;

qint64 nowNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void sleepUntil(qint64 ns)
{
    const timespec t{time_t(ns / 1000000000), long(ns % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) != 0) {
    }
}

} // namespace

PacedLineDevice::PacedLineDevice(int baudRate, int requestSize, Responder responder)
    : m_charNs(qint64(kBitsPerChar) * 1000000000 / baudRate)
    , m_requestSize(requestSize)
    , m_responder(std::move(responder))
{
    setObjectName(QString::fromLatin1(kThreadName));
    start();
}

PacedLineDevice::~PacedLineDevice()
{
    m_stop = true;
    wait();
}

// The request's first byte stands for the moment the host began to send.
bool PacedLineDevice::takeRequest(QByteArray* request, qint64* firstNs)
{
    request->clear();
    while (!m_stop && request->size() < m_requestSize) {
        pollfd fd{m_pty.master(), POLLIN, 0};
        if (poll(&fd, 1, kPollMs) <= 0 || !(fd.revents & POLLIN))
            continue;
        char buffer[256];
        const ssize_t n = ::read(m_pty.master(), buffer, size_t(m_requestSize - request->size()));
        if (n <= 0)
            continue;
        if (request->isEmpty())
            *firstNs = nowNs();
        request->append(buffer, int(n));
    }
    return request->size() == m_requestSize;
}

// Bytes waiting before one of the reply's goes out, or once its last has
// left the line, came while the device was answering. Its time is taken
// after the look and the byte, so a pause between them shows as late.
bool PacedLineDevice::answer(const QByteArray& reply, qint64 startNs, bool* collided)
{
    bool onTime = true;
    const auto sendAt = [&](qint64 dueNs, const QByteArray& bytes) {
        sleepUntil(dueNs);
        const bool waiting = inputWaiting();
        m_pty.writeMaster(bytes);
        onTime = onTime && nowNs() - dueNs < qint64(kFrameEndChars * m_charNs);
        *collided = *collided || (onTime && waiting);
    };
    for (int i = 0; i < reply.size(); ++i)
        sendAt(startNs + (i + 1) * m_charNs, reply.mid(i, 1));
    sendAt(startNs + (reply.size() + 1) * m_charNs, QByteArray());
    return onTime;
}

bool PacedLineDevice::inputWaiting() const
{
    pollfd fd{m_pty.master(), POLLIN, 0};
    return poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN);
}

void PacedLineDevice::dropInput()
{
    char buffer[256];
    while (inputWaiting() && ::read(m_pty.master(), buffer, sizeof buffer) > 0) {
    }
}

// Its own processor's timing, as far as the system lets it: a device keeps
// its pace however busy the host is.
void PacedLineDevice::run()
{
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO);
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    QByteArray request;
    qint64 firstNs = 0;
    while (!m_stop) {
        if (!takeRequest(&request, &firstNs))
            continue;
        ++m_requests[quint8(request.at(0))];
        const qint64 requestEnd = firstNs + m_requestSize * m_charNs;
        bool collided = false;
        if (!answer(m_responder(request), requestEnd + qint64(kFrameEndChars * m_charNs), &collided))
            ++m_lateReplies;
        if (collided) {
            dropInput();
            ++m_collisions;
        }
    }
}
